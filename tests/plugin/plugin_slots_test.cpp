/*
 * Drives the functions a host calls through the plugin descriptor, with a scripted engine in place
 * of a game. Host events and commands pass through the instance, which keeps the latches for
 * pointer, buttons, wheel and axes, and end up in the runtime's input queue. Many tests never
 * start the engine, so the queue stays still and can be compared directly; the others start it and
 * tick, then read the batches that the engine thread recorded. In the other direction, events and
 * log lines arrive in a host record behind a mutex. An instance has to be created before it is
 * started, and started before a tick can move frames.
 */
#include "plugin/plugin_instance.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>

#include "core/log/log.h"
#include "plugin/plugin_fixture.h"

namespace kovra::test {
namespace {

using Kind = EngineInput::Kind;

// Holds copies of the callback's strings, so a test can read them after the callback has returned.
struct Event {
  std::string name;
  std::string json;
};

// Records the events and log lines the host receives.
struct HostRecord {
  // Guards both lists: the callbacks take it to append, and the tests take it to read.
  std::mutex mutex;
  std::vector<Event> events;
  std::vector<std::pair<int, std::string>> logs;
  // Static, because the host interface takes plain function pointers; the record itself comes back
  // through user_data, which SetUp points at it.
  static void on_event(void* user, const char* name, const char* json) {
    auto* self = static_cast<HostRecord*>(user);
    std::lock_guard<std::mutex> g(self->mutex);
    self->events.push_back({name, json});
  }
  static void on_log(void* user, std::int32_t level, const char* tag, const char* text) {
    auto* self = static_cast<HostRecord*>(user);
    std::lock_guard<std::mutex> g(self->mutex);
    // Checked inside the callback, so every log line of every test that uses this record is held
    // to the tag.
    EXPECT_STREQ(tag, "kovra");
    self->logs.emplace_back(level, text);
  }
};

std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The configuration holds bare pointers into the strings of dirs, and the callbacks point at host,
// so both must outlive the instance. TearDown sees to that, as it runs before any member is
// destroyed.
class Slots : public ::testing::Test {
 protected:
  void SetUp() override {
    // The game written here has a 640 by 400 screen, which the positions in the tests below rely
    // on: the centre is (320,200) and the last pixel (639,399).
    write_startable_game(dirs.game, GameKind::MIRELO);
    config.game_root = dirs.game_root.c_str();
    config.save_root = dirs.save_root.c_str();
    config.cache_root = dirs.cache_root.c_str();
    callbacks.user_data = &host;
    callbacks.event = HostRecord::on_event;
    callbacks.log = HostRecord::on_log;
  }
  // Null is accepted, so tests that never create an instance end here as well.
  void TearDown() override { slot_destroy_instance(instance); }

  // Hands over the scripted runner, but no frame is presented before slot_start_instance. A failed
  // ASSERT leaves only this function, not the calling test.
  void create(const char* options = nullptr) {
    config.options_json = options;
    instance = create_instance_with(&config, &callbacks, engine.runner());
    ASSERT_NE(instance, nullptr) << thread_error();
  }
  // A live reference to the runtime's own queue, taken without a lock: clearing it here drops the
  // inputs for the runtime too.
  std::vector<EngineInput>& queue() { return instance->runtime->input_queue; }
  // Sends one raw event as a host would. A NAN coordinate stands for an event without a position.
  void input(std::uint32_t kind, std::uint32_t code, std::int32_t action, float x = 0, float y = 0, float value = 0) {
    const InputEvent e{kind, code, action, x, y, value};
    slot_input_event(instance, &e);
  }
  // Returns a copy made under the lock, so callers can keep and index it freely.
  std::vector<Event> events() {
    std::lock_guard<std::mutex> g(host.mutex);
    return host.events;
  }

  RuntimeDirs dirs;
  QVKovraConfig config{};
  HostCallbacks callbacks{};
  HostRecord host;
  ScriptedEngine engine;
  PluginInstance* instance = nullptr;
};

// The descriptor is read as 35 words of 64 bits, the form in which a loader sees it. Function slot
// n is word 4 + n, so slot 0 is word 4 and slot 28 is word 32; the last two words stay zero.
TEST(Descriptor, IsStaticWithItsFixedWords) {
  const PluginDescriptor& d = plugin_descriptor();
  EXPECT_EQ(&d, &plugin_descriptor());
  EXPECT_EQ(d.version, 2u);
  EXPECT_STREQ(d.engine_id, "kovra");
  EXPECT_STREQ(d.build_tag, "kovra-android-2");
  EXPECT_EQ(d.value_a, 1u);
  EXPECT_EQ(d.value_b, 1u);
  std::uint64_t words[35];
  // Copied out because reading the struct through an integer pointer would break the aliasing
  // rules.
  std::memcpy(words, &d, sizeof words);
  // Slots without a function must be null, so that a host can test for them before calling.
  for (int slot : {10, 11, 12, 19, 20, 21, 22}) EXPECT_EQ(words[4 + slot], 0u) << slot;
  for (int slot : {0, 1, 2, 9, 13, 18, 23, 28}) EXPECT_NE(words[4 + slot], 0u) << slot;
  EXPECT_EQ(words[33], 0u);
  EXPECT_EQ(words[34], 0u);
}

// Without an instance, actions answer -1 and copying calls answer 0, and the calls without a
// result must simply return.
TEST(NullHandles, GetNeutralAnswers) {
  EXPECT_EQ(slot_start_instance(nullptr), -1);
  EXPECT_EQ(slot_tick(nullptr, 0.1), -1);
  EXPECT_EQ(slot_flush_instance(nullptr), -1);
  EXPECT_EQ(slot_send_command(nullptr, 1, 0), -1);
  EXPECT_EQ(slot_set_fps_limit(nullptr, 0, 0, 30), -1);
  EXPECT_EQ(slot_copy_state_json(nullptr, nullptr, 0), -1);
  EXPECT_EQ(slot_set_option(nullptr, "auto_speed", "fast"), -1);
  EXPECT_EQ(copy_text_layout_export(nullptr, nullptr, nullptr, 0), -1);
  FrameView view{};
  EXPECT_EQ(slot_get_frame(nullptr, &view), 0);
  EXPECT_EQ(slot_copy_page_text(nullptr, nullptr, nullptr, 0, nullptr, 0), 0);
  EXPECT_EQ(slot_copy_screenshot(nullptr, nullptr, 0, nullptr, nullptr), 0);
  // Two stereo frames are four samples, so only those are silenced; the two nines behind them show
  // that nothing is written past the end.
  std::int16_t audio[6] = {1, 1, 1, 1, 9, 9};
  slot_render_audio(nullptr, audio, 0, 2);
  EXPECT_EQ((std::vector<std::int16_t>(audio, audio + 6)), (std::vector<std::int16_t>{0, 0, 0, 0, 9, 9}));
  slot_render_audio(nullptr, audio + 4, 0, 0);
  EXPECT_EQ(audio[4], 9);
  slot_stop_instance(nullptr);
  slot_destroy_instance(nullptr);
  slot_input_event(nullptr, nullptr);
  slot_release_input(nullptr);
  slot_lifecycle_event(nullptr, 2);
  std::string fresh;
  // The error text for a null handle belongs to the calling thread. A new thread therefore starts
  // with an empty one, whatever earlier tests left on this thread.
  std::thread([&] { fresh = slot_last_error(nullptr); }).join();
  EXPECT_EQ(fresh, "");
}

// A NUL inside the text would end the C string early and hide the rest. The comparison covers four
// bytes to include the terminator.
TEST(CStrings, NulBecomesABlank) {
  const CString c(std::string_view("a\0b", 3));
  EXPECT_EQ(std::memcmp(c.c_str(), "a b", 4), 0);
  EXPECT_EQ(CString("").c_str()[0], '\0');
  EXPECT_STREQ(CString().c_str(), "");
}

// A failed creation leaves no instance to ask, so the reason is read with a null handle on the
// same thread.
TEST_F(Slots, CreationFailuresAreThreadErrors) {
  EXPECT_EQ(slot_create_instance(nullptr, nullptr), nullptr);
  EXPECT_STREQ(slot_last_error(nullptr), "Missing QVKovraConfig.");
  config.game_root = "relative";
  EXPECT_EQ(slot_create_instance(&config, &callbacks), nullptr);
  config.game_root = dirs.game_root.c_str();
  config.save_root = nullptr;
  EXPECT_EQ(slot_create_instance(&config, &callbacks), nullptr);
  EXPECT_STREQ(slot_last_error(nullptr), "Missing save_root path.");
}

// Options are stored in the instance at creation and handed to the runtime at start, so both
// stages are checked. The game id wins over the directory's contents: the archive there is
// MIRELO's, yet the kind is PALVANE and the height 480.
TEST_F(Slots, OptionsAreRememberedAndReplayedAtStart) {
  config.fps_limit = 30;
  config.start_muted = 1;
  config.game_id = "PAL VANE";
  create(R"({"auto_speed":"fast","music_volume":0.25,"sound_volume":40,"text_layout_tracking":false})");
  EXPECT_EQ(instance->runtime->game_kind, GameKind::PALVANE);
  EXPECT_FALSE(instance->runtime->layout->tracking.load());
  EXPECT_EQ(instance->auto_speed, 50);
  ASSERT_EQ(slot_start_instance(instance), 0);
  EngineRuntime& rt = *instance->runtime;
  EXPECT_EQ(rt.auto_speed, 50u);
  EXPECT_EQ(rt.music_volume, 250u);
  EXPECT_EQ(rt.sound_volume, 400u);
  EXPECT_EQ(rt.fps_limit, 30);
  EXPECT_TRUE(rt.muted);
  // The player has its own copies of mute and gain, which must follow the runtime's values.
  EXPECT_EQ(rt.player_shared->muted.load(), 1);
  EXPECT_EQ(rt.player_shared->music_gain.load(), 250u);
  StatusInfo info{};
  slot_get_video_info(instance, &info);
  EXPECT_EQ(info.size, 72u);
  EXPECT_EQ(info.flags, 8u);
  EXPECT_EQ(info.running, 1);
  EXPECT_EQ(info.height, 480);
}

// Settings are clamped instead of refused: speed 5 becomes 10, multiplier 0 becomes 1 and frame
// limit -1 becomes 0. Choices outside 1..9 and unknown codes give -1.
TEST_F(Slots, HostCommands) {
  create();
  EngineRuntime& rt = *instance->runtime;
  struct Case {
    std::int32_t code, argument, result;
  };
  for (const Case& c : {Case{6, 5, 0}, Case{21, 0, 0}, Case{15, -1, 0}, Case{18, 700, 0}, Case{17, 400, 0},
                        Case{11, 0, -1}, Case{11, 10, -1}, Case{23, 0, -1}, Case{0, 0, -1}, Case{-4, 0, -1},
                        Case{19, 0, 0}}) {
    EXPECT_EQ(apply_host_command(&rt, c.code, c.argument), c.result) << c.code;
  }
  EXPECT_EQ(apply_host_command(&rt, 999, 1), -1);  // only the slots know the instance's mute
  EXPECT_EQ(rt.auto_speed, 10u);
  EXPECT_EQ(rt.frame_multiplier, 1u);
  EXPECT_EQ(rt.fps_limit, 0);
  EXPECT_EQ(rt.music_volume, 400u);
  EXPECT_EQ(rt.sound_volume, 700u);
  // Neither a setting nor a refused command may leave an input behind, or the engine would act on
  // it.
  EXPECT_TRUE(queue().empty());
  // The upper ends of the same ranges: 5000 becomes 1000, 64 becomes 16, and below a frame limit
  // of 500 becomes 240.
  EXPECT_EQ(apply_host_command(&rt, 6, 5000), 0);
  EXPECT_EQ(apply_host_command(&rt, 21, 64), 0);
  EXPECT_EQ(rt.auto_speed, 1000u);
  EXPECT_EQ(rt.frame_multiplier, 16u);
  EXPECT_EQ(slot_set_fps_limit(instance, 0, 0, -1), 0);
  EXPECT_EQ(rt.fps_limit, 0);
  EXPECT_EQ(slot_set_fps_limit(instance, 0, 0, 500), 0);
  EXPECT_EQ(rt.fps_limit, 240);

  // These codes each queue exactly one input, in order. 8 and 9 both give UP, and 2 and 13 both
  // give CANCEL.
  for (std::int32_t code : {1, 2, 7, 8, 9, 10, 13, 22}) EXPECT_EQ(apply_host_command(&rt, code, 0), 0);
  EXPECT_EQ(apply_host_command(&rt, 11, 9), 0);
  EXPECT_EQ(queue(), (std::vector<EngineInput>{EngineInput::of(Kind::CLICK), EngineInput::of(Kind::CANCEL),
                                               EngineInput::of(Kind::TOGGLE_WINDOW), EngineInput::of(Kind::UP),
                                               EngineInput::of(Kind::UP), EngineInput::of(Kind::DOWN),
                                               EngineInput::of(Kind::CANCEL), EngineInput::of(Kind::LEAVE),
                                               EngineInput::choice(9)}));
}

// What codes 3 and 20 queue depends on the skip state in the wait record. While it is 0 they ask
// for their own kind of skipping; while it is 1 either one sends a click instead.
TEST_F(Slots, SkipCommandsActAsSwitches) {
  create();
  EngineRuntime& rt = *instance->runtime;
  EXPECT_EQ(apply_host_command(&rt, 3, 0), 0);
  rt.wait_record.skip = 1;  // the engine reported skipping
  EXPECT_EQ(apply_host_command(&rt, 3, 0), 0);
  EXPECT_EQ(apply_host_command(&rt, 20, 0), 0);
  rt.wait_record.skip = 0;
  EXPECT_EQ(apply_host_command(&rt, 20, 0), 0);
  EXPECT_EQ(queue(), (std::vector<EngineInput>{EngineInput::of(Kind::SKIP_TO_CHOICE), EngineInput::of(Kind::CLICK),
                                               EngineInput::of(Kind::CLICK), EngineInput::of(Kind::FORCE_SKIP)}));
}

// Code 12 works only while the engine's command list holds "before" and has it enabled; an absent
// entry and a disabled one are refused alike.
TEST_F(Slots, PreviousChoiceNeedsAnEnabledBefore) {
  create();
  EngineRuntime& rt = *instance->runtime;
  EXPECT_EQ(slot_send_command(instance, 12, 0), -1);
  rt.command_list = {{"select", true}, {"before", false}};
  // Called on the runtime directly, this refusal sends no notice. The two events counted below
  // come from slot_send_command and from the input event of kind 7.
  EXPECT_EQ(apply_host_command(&rt, 12, 0), -1);
  input(7, 12, 0);
  ASSERT_EQ(events().size(), 2u);
  EXPECT_EQ(events()[1].name, "notice");
  EXPECT_EQ(events()[1].json, R"({"message":"No earlier choice is available here."})");
  rt.command_list = {{"before", true}};
  EXPECT_EQ(slot_send_command(instance, 12, 0), 0);
  EXPECT_EQ(queue(), (std::vector<EngineInput>{EngineInput::command("before")}));
  EXPECT_EQ(events().size(), 2u);
}

// Mute is stored twice, as an atomic at the instance and as a field of the runtime, and every
// route has to change both. Code 999 with argument -1 toggles, whether it is sent as a command or
// as an input event; the option sets a value.
TEST_F(Slots, MuteIsKeptEqualAtTheInstanceAndTheRuntime) {
  create();
  EngineRuntime& rt = *instance->runtime;
  EXPECT_EQ(slot_send_command(instance, 999, -1), 0);
  EXPECT_TRUE(instance->muted.load());
  EXPECT_TRUE(rt.muted);
  EXPECT_EQ(slot_send_command(instance, 999, -1), 0);
  EXPECT_FALSE(instance->muted.load());
  input(7, 999, -1);
  EXPECT_TRUE(rt.muted);
  EXPECT_EQ(slot_set_option(instance, "mute_audio", " off "), 0);
  EXPECT_FALSE(instance->muted.load());
  EXPECT_FALSE(rt.muted);
  EXPECT_EQ(slot_set_option(instance, "mute_audio", "maybe"), -1);
}

// A "kovra." prefix is dropped and values are trimmed, but names are case-sensitive, so
// "AUTO_SPEED" is unknown. master_volume is accepted whatever its value.
TEST_F(Slots, SetOption) {
  create();
  EngineRuntime& rt = *instance->runtime;
  EXPECT_EQ(slot_set_option(instance, "kovra.sound_volume", "  40  "), 0);
  EXPECT_EQ(rt.sound_volume, 400u);
  EXPECT_EQ(slot_set_option(instance, "AUTO_SPEED", "fast"), -1);
  EXPECT_EQ(slot_set_option(instance, "auto_speed", "slow"), 0);
  EXPECT_EQ(rt.auto_speed, 200u);
  EXPECT_EQ(slot_set_option(instance, "music_volume", nullptr), -1);
  EXPECT_EQ(slot_set_option(instance, "master_volume", "whatever"), 0);
  EXPECT_EQ(slot_set_option(instance, "", "1"), -1);
  EXPECT_EQ(slot_set_option(instance, "\xff", "1"), -1);
  EXPECT_EQ(slot_set_option(instance, nullptr, "1"), -1);
  EXPECT_EQ(slot_set_option(instance, "text_layout_tracking", "no"), 0);
  EXPECT_FALSE(rt.layout->tracking.load());
}

// A new position replaces the last queue entry if that is a position too, so a burst of moves
// costs one input. Halves round away from zero, 3.5 to 4 and -2.5 to -3, and the result is not
// clamped to the frame.
TEST_F(Slots, PointerMovesCoalesceAtTheTail) {
  create();
  input(0, 0, 0, 1, 1);
  input(0, 0, 0, 2, 2);
  input(0, 0, 0, 3.5f, -2.5f);
  EXPECT_EQ(queue(), (std::vector<EngineInput>{EngineInput::pointer(4, -3)}));
  queue().clear();
  input(0, 0, 0, 1, 1);
  // The press brings its own position, which replaces the waiting (1,1) before the click is
  // queued. The next move follows a click and is therefore appended; the one with NAN is dropped.
  input(2, 1, 1, 5, 5);
  input(0, 0, 0, 6, 6);
  input(0, 0, 0, NAN, 6);
  EXPECT_EQ(queue(), (std::vector<EngineInput>{EngineInput::pointer(5, 5), EngineInput::of(Kind::CLICK),
                                               EngineInput::pointer(6, 6)}));
}

// A press without a position uses the last known one, or the centre of the screen if there is none
// yet. One NAN coordinate is enough: (NAN, 0) falls back to (100,50) as a whole.
TEST_F(Slots, ButtonsWithoutPositionUseTheLatchOrTheCentre) {
  create();
  input(2, 3, 1, NAN, NAN);  // right button: cancel at the centre
  input(2, 3, 0, NAN, NAN);
  input(2, 2, 1, 100, 50);  // middle button: toggle window
  input(2, 1, 1, NAN, 0);
  // The release's position at the centre is replaced by the next press's own.
  EXPECT_EQ(queue(), (std::vector<EngineInput>{EngineInput::pointer(320, 200), EngineInput::of(Kind::CANCEL),
                                               EngineInput::pointer(100, 50), EngineInput::of(Kind::TOGGLE_WINDOW),
                                               EngineInput::pointer(100, 50), EngineInput::of(Kind::CLICK)}));
  // The mask does not follow the button codes: middle, code 2, is the bit 4 and left, code 1, is
  // the bit 1. Both are still held, while right was released.
  EXPECT_EQ(instance->buttons.load(), 4u | 1u);
  queue().clear();
  input(10, 0, 0);  // leaving with buttons held: one position at the latch
  EXPECT_EQ(instance->buttons.load(), 0u);
  input(10, 0, 0);  // with none held: nothing
  EXPECT_EQ(queue(), (std::vector<EngineInput>{EngineInput::pointer(100, 50)}));
}

// A touch clicks on release if it moved at most 24 pixels on each axis. (124,76) is exactly 24
// away on both and clicks, (125,100) is 25 away on one and does not. Touch positions are not
// merged, so the start and the end both stay queued.
TEST_F(Slots, TouchesClickUnlessDragged) {
  create();
  struct Case {
    std::int32_t up_x, up_y;
    bool click;
  };
  for (const Case& c : {Case{124, 76, true}, Case{125, 100, false}}) {
    queue().clear();
    input(1, 0, 1, 100, 100);
    input(1, 0, 0, static_cast<float>(c.up_x), static_cast<float>(c.up_y));
    std::vector<EngineInput> want = {EngineInput::pointer(100, 100), EngineInput::pointer(c.up_x, c.up_y)};
    if (c.click) want.push_back(EngineInput::of(Kind::CLICK));
    EXPECT_EQ(queue(), want) << c.up_x;
  }
  queue().clear();
  input(1, 0, 1, 100, 100);
  // The cancel queues nothing and forgets the starting point. The later release is 200 pixels away
  // but has no start to be measured against, so it clicks.
  input(1, 0, 3, 0, 0);  // cancelled
  input(1, 0, 0, 300, 300);  // up without a touch down
  EXPECT_EQ(queue(), (std::vector<EngineInput>{EngineInput::pointer(100, 100), EngineInput::pointer(300, 300),
                                               EngineInput::of(Kind::CLICK)}));
}

// Fractions add up until they make a whole step: three times 0.4 is 1.2, which gives one UP. A
// single event yields at most 32 steps.
TEST_F(Slots, WheelStepsAccumulate) {
  create();
  for (int i = 0; i < 3; ++i) input(3, 0, 0, 0, 0, 0.4f);
  EXPECT_EQ(queue(), (std::vector<EngineInput>{EngineInput::of(Kind::UP)}));
  queue().clear();
  input(3, 0, 0, 0, 0, 100);
  EXPECT_EQ(queue(), std::vector<EngineInput>(32, EngineInput::of(Kind::UP)));
  queue().clear();
  input(3, 0, 0, 0, 0, -2.5f);
  EXPECT_EQ(queue(), std::vector<EngineInput>(2, EngineInput::of(Kind::DOWN)));
  // Exactly -0.5 is left of -2.5 after two steps, which also shows that the capped turn before it
  // carried nothing over.
  EXPECT_FLOAT_EQ(instance->wheel_accumulator, -0.5f);
  input(8, 0, 0);  // focus forgets the remainder
  EXPECT_FLOAT_EQ(instance->wheel_accumulator, 0.0f);
  input(3, 1, 0, 0, 0, 5);  // another wheel axis
  EXPECT_EQ(queue().size(), 2u);
}

// The Control key queues nothing but holds skipping for as long as it is down; the other listed
// keys act on the press alone.
TEST_F(Slots, KeysGamepadAndText) {
  create();
  input(4, 22, 1);
  input(4, 22, 0);
  input(4, 224, 1);
  EXPECT_TRUE(instance->runtime->skip_held);
  input(4, 224, 0);
  EXPECT_FALSE(instance->runtime->skip_held);
  input(4, 30, 1);
  input(4, 97, 1);
  input(4, 4, 1);  // unlisted usage
  input(5, 96, 1);
  input(5, 108, 1);
  // Text is read character by character: "a" means nothing, the blank toggles the window, "3" is a
  // choice and the line feed clicks.
  slot_text_input(instance, "a 3\n");
  // Invalid UTF-8 drops the whole text, so no choice 1 appears. The literal is split because
  // "\xff1" would be read as one longer hex escape.
  slot_text_input(instance, "\xff" "1");
  EXPECT_EQ(queue(), (std::vector<EngineInput>{EngineInput::of(Kind::SKIP_TO_CHOICE), EngineInput::choice(1),
                                               EngineInput::choice(9), EngineInput::of(Kind::CLICK),
                                               EngineInput::of(Kind::CANCEL), EngineInput::of(Kind::TOGGLE_WINDOW),
                                               EngineInput::choice(3), EngineInput::of(Kind::CLICK)}));
}

// Every key and button a host can pass, by the number its device reports (USB HID usages of the
// keyboard page, the gamepad key codes, the engine's own button numbers 0..9): a wrong
// number in the public header would pass a test written with the header's names.
TEST_F(Slots, EveryKeyAndButtonByTheNumberItsDeviceReports) {
  create();
  constexpr std::uint32_t KEY = 4, PAD = 5;
  const EngineInput ok = EngineInput::of(Kind::CLICK), cancel = EngineInput::of(Kind::CANCEL),
                    up = EngineInput::of(Kind::UP), down = EngineInput::of(Kind::DOWN),
                    window = EngineInput::of(Kind::TOGGLE_WINDOW), to_choice = EngineInput::of(Kind::SKIP_TO_CHOICE);
  // One row is a single press and release, with the one input it must give.
  struct Case {
    std::uint32_t kind;
    std::uint32_t code;
    std::optional<EngineInput> gives;  // none: held for skipping when `held`, else nothing
    bool held = false;
  };
  const Case cases[] = {
      // Return, keypad Enter; Escape, Backspace; Up, Page Up; Down, Page Down; Space; S; the Controls.
      {KEY, 40, ok}, {KEY, 88, ok}, {KEY, 41, cancel}, {KEY, 42, cancel}, {KEY, 82, up}, {KEY, 75, up},
      {KEY, 81, down}, {KEY, 78, down}, {KEY, 44, window}, {KEY, 22, to_choice}, {KEY, 224, std::nullopt, true},
      {KEY, 228, std::nullopt, true},
      // 1 and 9, then 0, on the main keys and the keypad.
      {KEY, 30, EngineInput::choice(1)}, {KEY, 38, EngineInput::choice(9)}, {KEY, 39, std::nullopt},
      {KEY, 89, EngineInput::choice(1)}, {KEY, 97, EngineInput::choice(9)}, {KEY, 98, std::nullopt},
      // The engine's own numbers and the pad's D-pad, A, B, X, Y, Start, L1, R1, L2, R2.
      {PAD, 0, ok}, {PAD, 23, ok}, {PAD, 96, ok}, {PAD, 1, cancel}, {PAD, 7, cancel}, {PAD, 97, cancel},
      {PAD, 108, cancel}, {PAD, 4, up}, {PAD, 8, up}, {PAD, 19, up}, {PAD, 102, up}, {PAD, 104, up},
      {PAD, 9, down}, {PAD, 20, down}, {PAD, 2, window}, {PAD, 99, window}, {PAD, 3, to_choice},
      {PAD, 100, to_choice}, {PAD, 5, std::nullopt, true}, {PAD, 103, std::nullopt, true},
      {PAD, 105, std::nullopt, true}, {PAD, 6, std::nullopt},
  };
  // The held state is checked between press and release, and the queue after both, so an input
  // added by the release would fail the row as well.
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.kind == KEY ? "key" : "gamepad", c.code));
    queue().clear();
    input(c.kind, c.code, 1);
    EXPECT_EQ(instance->runtime->skip_held, c.held);
    input(c.kind, c.code, 0);
    EXPECT_FALSE(instance->runtime->skip_held);
    EXPECT_EQ(queue(), c.gives ? std::vector<EngineInput>{*c.gives} : std::vector<EngineInput>{});
  }
}

// A stick direction fires once when it passes the threshold and again only after returning. Of the
// values, -0.7 fires, -0.9 is still the same push, 0 rearms it, and -0.5 fires again; NAN adds
// nothing.
TEST_F(Slots, AxesLatch) {
  create();
  for (float v : {0.0f, -0.7f, -0.9f, 0.0f, -0.5f, NAN}) input(6, 1, 0, 0, 0, v);
  EXPECT_EQ(queue(), std::vector<EngineInput>(2, EngineInput::of(Kind::UP)));
  // The trigger axis works as a held button instead: 0.6 starts skipping and 0.1 ends it.
  input(6, 5, 0, 0, 0, 0.6f);
  EXPECT_TRUE(instance->runtime->skip_held);
  input(6, 5, 0, 0, 0, 0.1f);
  EXPECT_FALSE(instance->runtime->skip_held);
}

// Relative motion moves the latched position and stops at the edges, here (0,0) and (639,399). The
// button press without a position shows that the clamped value was latched.
TEST_F(Slots, RelativeMotionIsClampedToTheFrame) {
  create();
  input(9, 0, 0, -1000, -1000);
  input(2, 1, 1, NAN, NAN);
  input(9, 0, 0, 2000, 2000);
  EXPECT_EQ(queue(), (std::vector<EngineInput>{EngineInput::pointer(0, 0), EngineInput::of(Kind::CLICK),
                                               EngineInput::pointer(639, 399)}));
}

// Release clears the queue, the held buttons, the trigger and the wheel remainder, so nothing
// stays stuck once the host stops sending. The pointer position survives, as the later press
// without one lands on (10,20).
TEST_F(Slots, ReleaseInputKeepsOnlyThePointerLatch) {
  create();
  input(0, 0, 0, 10, 20);
  input(2, 1, 1, 10, 20);
  input(3, 0, 0, 0, 0, 0.5f);
  input(6, 4, 0, 0, 0, 1.0f);
  slot_release_input(instance);
  EXPECT_TRUE(queue().empty());
  EXPECT_EQ(instance->buttons.load(), 0u);
  EXPECT_FALSE(instance->axis_trigger);
  EXPECT_EQ(instance->wheel_accumulator, 0.0f);
  input(2, 1, 1, NAN, NAN);
  EXPECT_EQ(queue().front(), EngineInput::pointer(10, 20));
}

// Host input as the engine receives it, one batch a frame, as the public header's "Input batches"
// tells it: which events queue a pointer position, which begin a batch after one, and which share
// one. Each case runs its events on a new instance and then a tick of no time, which runs a frame
// per batch.
TEST_F(Slots, HostInputReachesTheEngineInTheBatchesTheHeaderTells) {
  // A click wait from the first frame on, for the auto-advance case.
  engine.state().on_frame = [](std::uint64_t, ScriptedFrame& f) {
    f.wait.in_click_wait = 1;
    f.wait.wait_kind = WaitKind::LINE_END;
  };
  constexpr std::uint32_t MOVE = 0, TOUCH = 1, BUTTON = 2, WHEEL = 3, KEY = 4, DELTA = 9, PRESENCE = 10;
  const auto at = [](std::int32_t x, std::int32_t y) { return EngineInput::pointer(x, y); };
  const EngineInput click = EngineInput::of(Kind::CLICK), cancel = EngineInput::of(Kind::CANCEL),
                    up = EngineInput::of(Kind::UP);
  using Batches = std::vector<std::vector<EngineInput>>;
  // The events run on a started instance; the batches are those of the final tick only.
  struct Case {
    const char* label;
    std::function<void()> events;
    Batches batches;
  };
  const Case cases[] = {
      {"moves keep the newest position; a key after it begins a batch",
       [&] {
         input(MOVE, 0, 0, 1, 1);
         input(MOVE, 0, 0, 2, 2);
         input(KEY, 40, 1);
         input(KEY, 40, 0);
       },
       {{at(2, 2)}, {click}}},
      {"a button's press and release each queue a position, so each press gets a frame",
       [&] {
         // The queue becomes position, click, position, click, position, because each second press
         // replaces the position left by the release before it. Every click after a position opens
         // a batch, which gives three.
         for (int i = 0; i < 2; ++i) {
           input(BUTTON, 1, 1, 5, 5);
           input(BUTTON, 1, 0, 5, 5);
         }
       },
       {{at(5, 5)}, {click, at(5, 5)}, {click, at(5, 5)}}},
      {"leaving with a button held queues the last position",
       [&] {
         // The departure acts like a release and queues (7,7) again; that position is what pushes
         // the later Escape into a batch of its own.
         input(BUTTON, 3, 1, 7, 7);
         input(PRESENCE, 0, 0);
         input(KEY, 41, 1);
       },
       {{at(7, 7)}, {cancel, at(7, 7)}, {cancel}}},
      {"entering and relative motion queue positions",
       [&] {
         // The motion is added to the entry point, 8 + 1 giving 9, and the result replaces the
         // queued (8,8).
         input(PRESENCE, 0, 1, 8, 8);
         input(DELTA, 0, 0, 1, 1);
         input(KEY, 41, 1);
       },
       {{at(9, 9)}, {cancel}}},
      {"a touch keeps all its positions and its release clicks",
       [&] {
         // The three positions stay separate, even the two equal ones, but share one batch, since
         // only an input other than a position begins a new one.
         input(TOUCH, 0, 1, 10, 10);
         input(TOUCH, 0, 2, 12, 12);
         input(TOUCH, 0, 4, 12, 12);
       },
       {{at(10, 10), at(12, 12), at(12, 12)}, {click}}},
      {"text input: presses with no position between them share one batch",
       [&] {
         input(MOVE, 0, 0, 3, 3);
         slot_text_input(instance, "\n\n");
       },
       {{at(3, 3)}, {click, click}}},
      {"wheel steps and commands begin a batch after a position",
       [&] {
         // The steps open the second batch and the move after them joins it; the command then
         // finds a position in that batch and opens a third.
         input(MOVE, 0, 0, 4, 4);
         input(WHEEL, 0, 0, 0, 0, 2);
         input(MOVE, 0, 0, 5, 5);
         ASSERT_EQ(slot_send_command(instance, 1, 0), 0);
       },
       {{at(4, 4)}, {up, up, at(5, 5)}, {click}}},
      {"the click that auto-advance adds begins a batch after a position",
       [&] {
         ASSERT_EQ(slot_send_command(instance, 5, 1), 0);
         ASSERT_EQ(slot_send_command(instance, 6, 10), 0);  // clicks 9 frames into the wait
         // This tick takes the wait up to the point where auto-advance is due; the batches it
         // produces are not part of the comparison.
         ASSERT_EQ(slot_tick(instance, 0.25), 1);
         input(MOVE, 0, 0, 6, 6);
       },
       {{at(6, 6)}, {click}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new instance starts with empty latches, so no case inherits a position or button from the
    // one before. On the first pass there is none to destroy, which the slot accepts.
    slot_destroy_instance(instance);
    create();
    ASSERT_EQ(slot_start_instance(instance), 0);
    c.events();
    // The recorded batches belong to the shared scripted engine and grow from case to case, so the
    // comparison starts at this count. The lambda gives the lock back before the tick, as the
    // engine thread takes the same mutex in every frame and the tick would wait for it in vain.
    const std::size_t before = [&] {
      std::lock_guard<std::mutex> g(engine.state().mutex);
      return engine.state().batches.size();
    }();
    ASSERT_EQ(slot_tick(instance, 0.0), 1);
    std::lock_guard<std::mutex> g(engine.state().mutex);
    const Batches& all = engine.state().batches;
    EXPECT_EQ(Batches(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.batches);
  }
}

// The start already presents the first frame, so the first two ticks bring frames two and three
// and the third finds the game ended. Two screenshot requests before one tick give one event, and
// the exit is announced once although later ticks keep returning 0.
TEST_F(Slots, TickReportsScreenshotsAndTheEndOnce) {
  engine.state().end_after = 3;
  create();
  ASSERT_EQ(slot_start_instance(instance), 0);
  EXPECT_EQ(slot_send_command(instance, 16, 0), 0);
  EXPECT_EQ(slot_send_command(instance, 16, 0), 0);
  EXPECT_EQ(slot_tick(instance, 1.0 / 60.0), 1);
  EXPECT_EQ(slot_tick(instance, 1.0 / 60.0), 1);
  EXPECT_EQ(slot_tick(instance, 1.0 / 60.0), 0);
  EXPECT_EQ(slot_tick(instance, 1.0 / 60.0), 0);
  const std::vector<Event> e = events();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].name, "screenshot_ready");
  EXPECT_EQ(e[0].json, R"({"generation":2})");
  EXPECT_EQ(e[1].name, "request_exit");
  EXPECT_EQ(e[1].json, "{}");
}

// The callback paints the second pixel green and puts glyph 2, "い", into the first cell of a
// finished page, so that both the picture and the text have a known value.
TEST_F(Slots, FramesScreenshotsAndPageText) {
  engine.state().on_frame = [](std::uint64_t, ScriptedFrame& f) {
    f.display.shown[1] = 0x00FF00;
    f.page.rows[0].cells[0].glyph = 2;
    f.wait = WaitRecord{};
    f.wait.non_empty_cells = 1;
    f.wait.in_click_wait = 1;
    f.wait.wait_kind = WaitKind::PAGE_END;
    f.wait.wait_counter = 1;
  };
  create();
  std::int32_t w = 0, h = 0;
  // Before the first frame the answer is 0, but the size is already filled in, so a host can
  // allocate its buffer early.
  EXPECT_EQ(slot_copy_screenshot(instance, nullptr, 0, &w, &h), 0);  // nothing published yet
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 400);
  std::uint64_t serial = 99;
  char text[8] = "zzzzzzz";
  char second[4] = "xyz";
  EXPECT_EQ(slot_copy_page_text(instance, &serial, second, sizeof second, text, sizeof text), 0);
  // With no page to give, the serial keeps its old value while the text buffer is still emptied.
  EXPECT_EQ(serial, 99u);
  EXPECT_EQ(second[0], '\0');
  ASSERT_EQ(slot_start_instance(instance), 0);

  FrameView view{};
  ASSERT_EQ(slot_get_frame(instance, &view), 1);
  EXPECT_EQ(view.width, 640);
  EXPECT_EQ(view.stride, 2560);
  EXPECT_EQ(view.format, 1);
  EXPECT_EQ(view.generation, 1u);
  // Pixel 1 takes the bytes 4 to 7, in the order red, green, blue, alpha; the stride is 640 times
  // 4.
  EXPECT_EQ((std::vector<std::uint8_t>(view.pixels + 4, view.pixels + 8)), (std::vector<std::uint8_t>{0, 0xFF, 0, 0xFF}));
  std::vector<std::uint8_t> shot(640 * 400 * 4);
  EXPECT_EQ(slot_copy_screenshot(instance, shot.data(), shot.size() - 1, nullptr, nullptr), -2);
  EXPECT_EQ(slot_copy_screenshot(instance, shot.data(), shot.size(), &w, &h), 1);
  EXPECT_EQ(std::memcmp(shot.data(), view.pixels, shot.size()), 0);

  // The character takes three bytes in UTF-8 and the terminator one more. The serial is written
  // even when the text does not fit.
  EXPECT_EQ(slot_copy_page_text(instance, &serial, nullptr, 0, text, 3), -2);  // "い" needs 4 bytes
  EXPECT_EQ(serial, 1u);
  EXPECT_EQ(slot_copy_page_text(instance, nullptr, nullptr, 0, text, 4), 1);
  EXPECT_STREQ(text, "い");
}

// Event 6 suspends the sound and 7 resumes it. The buffer starts with fives, so the zeros prove
// that silence is written and the buffer not just left alone.
TEST_F(Slots, AudioIsSilencedWhileSuspended) {
  create();
  ASSERT_EQ(slot_start_instance(instance), 0);
  std::int16_t audio[4] = {5, 5, 5, 5};
  slot_lifecycle_event(instance, 6);
  slot_render_audio(instance, audio, 0, 2);
  EXPECT_EQ((std::vector<std::int16_t>(audio, audio + 4)), (std::vector<std::int16_t>{0, 0, 0, 0}));
  slot_lifecycle_event(instance, 7);
  EXPECT_FALSE(instance->audio_suspended.load());
}

// Event 2 pauses, drops the queued input and writes the log file; event 4 resumes. A tick while
// paused still returns 1, but the engine step stays at 1, the frame presented by the start.
TEST_F(Slots, LifecyclePauseWithFlushWritesTheLog) {
  create();
  ASSERT_EQ(slot_start_instance(instance), 0);
  input(0, 0, 0, 1, 1);
  slot_lifecycle_event(instance, 2);
  EXPECT_TRUE(instance->runtime->paused);
  EXPECT_TRUE(queue().empty());
  EXPECT_TRUE(std::filesystem::exists(dirs.cache.path() / "kovra_log.log"));
  EXPECT_EQ(slot_tick(instance, 0.25), 1);
  RuntimeStatus s;
  ASSERT_EQ(frame_info(instance->runtime.get(), &s), 0);
  EXPECT_EQ(s.engine_step, 1u);
  slot_lifecycle_event(instance, 4);
  EXPECT_FALSE(instance->runtime->paused);
}

// Engine levels 0, 1 and 5 reach the host as 1, 2 and 3. No tick is needed, so the lines are
// handed over during the logging call itself, and the exact comparison shows that creation logs
// nothing to the host.
TEST_F(Slots, LogLinesReachTheHostWithItsLevels) {
  create();
  log_to_ring(*instance->runtime->mailbox, 0, "info");
  log_to_ring(*instance->runtime->mailbox, 1, "warn");
  log_to_ring(*instance->runtime->mailbox, 5, "bad");
  // A NUL inside a line reaches the host as a blank, the line whole.
  log_to_ring(*instance->runtime->mailbox, 1, std::string_view("a\0b", 3));
  std::lock_guard<std::mutex> g(host.mutex);
  EXPECT_EQ(host.logs,
            (std::vector<std::pair<int, std::string>>{{1, "info"}, {2, "warn"}, {3, "bad"}, {2, "a b"}}));
}

TEST_F(Slots, EventPayloadsHaveNoNul) {
  create();
  // The length is given because a view made from the literal alone would end at the NUL.
  emit_event(*instance, "notice", std::string_view("{\"a\":\"x\0y\"}", 11));
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0].json, "{\"a\":\"x y\"}");
}

// Puts a path under each root into an error text and a log line, then looks for the roots in
// everything the host can read. The expected text has each root replaced by its placeholder and
// the rest of the path kept.
TEST_F(Slots, NoRootPathReachesTheHost) {
  const std::vector<std::pair<std::string, std::string>> roots = {
      {dirs.game_root, "<game>"}, {dirs.save_root, "<save>"}, {dirs.cache_root, "<cache>"}};
  std::string named;  // one file under each root
  for (const auto& [root, placeholder] : roots) named += " " + root + "/f";
  engine.state().end_after = 3;
  engine.state().end_error = "engine panic: lost" + named;
  engine.state().on_frame = [&](std::uint64_t frame, ScriptedFrame&) {
    if (frame == 1) log_message(1, "cannot read" + named);
  };
  create();
  ASSERT_EQ(slot_start_instance(instance), 0);
  ASSERT_EQ(slot_send_command(instance, KOVRA_COMMAND_SCREENSHOT, 0), 0);
  // Refused on purpose, so that its notice is among the events searched below.
  EXPECT_EQ(slot_send_command(instance, KOVRA_COMMAND_PREVIOUS_CHOICE, 0), -1);
  // Runs until the scripted engine ends after its third frame, which is when the error text
  // becomes the instance's last error.
  while (slot_tick(instance, 1.0 / 60.0) == 1) {
  }
  std::vector<char> doc(1 << 20);
  ASSERT_EQ(slot_copy_state_json(instance, doc.data(), doc.size()), 1);
  // Writes the log file that is read back below.
  ASSERT_EQ(slot_flush_instance(instance), 0);

  std::vector<std::pair<std::string, std::string>> seen = {{"last error", slot_last_error(instance)},
                                                           {"state document", doc.data()},
                                                           {"log file", text_of(read_file_bytes(dirs.cache.path() / "kovra_log.log"))}};
  for (const Event& e : events()) seen.emplace_back("event " + e.name, e.json);
  {
    // The inner block limits the lock to copying the log lines.
    std::lock_guard<std::mutex> g(host.mutex);
    for (const auto& [level, text] : host.logs) seen.emplace_back("log line", text);
  }
  std::string redacted;
  for (const auto& [root, placeholder] : roots) redacted += " " + placeholder + "/f";
  // The first three entries are checked for the redacted text as well; without that, a message
  // lost altogether would pass the search for roots.
  EXPECT_EQ(seen[0].second, "engine panic: lost" + redacted);
  EXPECT_NE(seen[1].second.find("cannot read" + redacted), std::string::npos);
  EXPECT_NE(seen[2].second.find("cannot read" + redacted), std::string::npos);
  // Each collected text is searched for all three roots, and the label tells which outlet let one
  // through.
  for (const auto& [where, text] : seen) {
    for (const auto& [root, placeholder] : roots) EXPECT_EQ(text.find(root), std::string::npos) << where << ": " << text;
  }
}

}  // namespace
}  // namespace kovra::test
