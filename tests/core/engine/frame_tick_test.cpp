/*
 * Runs the engine's per-frame function against a scripted host and checks what one frame reports,
 * applies and returns. Each test queues input batches under the number of the present that
 * delivers them, calls tick(), then reads the engine state, the host's frame records or its audio
 * log. The returned flow code tells whether the caller goes on, stops or returns to the title.
 * Frame numbers start at 1 and rise with each present, so a batch queued for the wrong number is
 * not applied in the frame meant. The tests also cover the script step counter, which a frame sets
 * back.
 */
#include "core/engine/frame_tick.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "core/engine/compose.h"
#include "core/engine/script_step.h"
#include "core/games/mirelo/mirelo_hooks.h"
#include "core/games/palvane/palvane_hooks.h"
#include "engine_test_data.h"
#include "support/fake_game.h"
#include "support/fake_host.h"
#include "support/log_capture.h"

namespace kovra {
namespace {

using Kind = EngineInput::Kind;

// The fixture gives each test a new game, host and state. Members are built in the order declared,
// so host must stay above state, whose initializer uses it.
struct Tick : testing::Test {
  test::FakeGame game;
  test::FakeHost host;
  std::unique_ptr<EngineState> state = test::text_state(MIRELO_PROFILE, host);

  // Redraw is off unless a test asks for it, so most tests check the frame's bookkeeping without
  // composing a picture.
  FlowCode tick(bool redraw = false) { return frame_tick(*state, redraw); }
};

// The state stays as set here for sixty frames, so every record must equal the same expected
// value, not just the first one.
TEST_F(Tick, EachFrameReportsItsWaitRecordAndCommands) {
  EngineState& s = *state;
  s.backlog = {{1, 2, 3}, {4, 5, 6}};
  s.page().rows[0].cells[0] = {1, 0};
  s.page().rows[9].cells[25] = {4, 2};
  s.page().rows[15].cells[3] = {999, 0};
  // The fields from wait_counter to music_track get the distinct values 5 to 10, so two of them
  // swapped in the record would fail the comparison.
  s.wait_counter = 5;
  s.run_counter = 6;
  s.ending_counter = 7;
  s.scn = 8;
  s.blk = 9;
  s.music_track = 10;
  s.choice_count = 2;
  s.wait_kind = WaitKind::LINE_END;
  s.skip = true;
  s.window_hidden = true;
  s.text_shown = true;
  s.in_click_wait = true;
  for (int i = 0; i < 60; ++i) ASSERT_EQ(tick(), FLOW_GO_ON);
  ASSERT_EQ(host.presents(), 60u);

  const WaitRecord expected{2, 3, 5, 6, 7, 8, 9, 10, 2, WaitKind::LINE_END, 1, 1, 1, 1, 0};
  // The order of the commands is part of the check, because the records hold them as a list. All
  // six are listed even while disabled, with 0 as the second value.
  const std::vector<std::pair<std::string, std::uint8_t>> commands = {
      {"select", 0}, {"image", 0}, {"save", 0}, {"load", 0}, {"before", 0}, {"title", 0}};
  for (const test::FrameRecord& f : host.frames()) {
    EXPECT_EQ(f.wait, expected);
    EXPECT_EQ(f.commands, commands);
    EXPECT_EQ(f.width, 640);
    EXPECT_EQ(f.height, 400);
  }
  // Sixty steps of exactly 16 ms would end at 960. The expected 999 shows that the clock also
  // gains the fractions of a millisecond over the frames.
  EXPECT_EQ(host.frames()[0].clock_ms, 16u);
  EXPECT_EQ(host.frames().back().clock_ms, 999u);
  EXPECT_EQ(host.frames().back().page.rows[9].cells[25].attr, 2u);
  EXPECT_TRUE(s.input_batch.empty());
}

// Steps are counted by note_script_step and the count starts again in tick(), so only a run of
// opcodes with no frame in between can reach the bound.
TEST_F(Tick, ScriptOpcodesWithoutAFrameAreBoundedAndEveryFrameStartsTheCountAgain) {
  test::LogCapture logs;
  EngineState& s = *state;
  s.scn = 3;
  s.blk = 1;
  s.script_position = 0x40;
  // Ten million opcodes pass with the engine's own bound: far more than a loop of a million rounds.
  for (std::uint32_t i = 0; i < 10'000'000; ++i) note_script_step(s, 0x04);
  EXPECT_EQ(tick(), FLOW_GO_ON);
  // A state's own, smaller bound holds the same way.
  s.max_steps_without_frame = 1000;
  for (std::uint32_t i = 0; i < 1000; ++i) note_script_step(s, 0x04);
  EXPECT_EQ(tick(), FLOW_GO_ON);
  for (std::uint32_t i = 0; i < 1000; ++i) note_script_step(s, 0x04);
  // Both runs of 1000 pass silently although they add up to 2000, because the tick between them
  // cleared the count. The bound itself is still allowed: the second run stands at exactly 1000,
  // and the next step, number 1001, is the one that logs and throws.
  EXPECT_TRUE(logs.lines().empty());
  EXPECT_THROW(note_script_step(s, 0x04), EngineFault);
  EXPECT_EQ(logs.texts(),
            std::vector<std::string>{"script ran 1000 opcodes without a frame: scn=3 blk=1 offset=0x40 opcode=0x04"});
}

// A script caught in a cycle never reaches the frame where the host's stop is told: it sees the stop
// within a few thousand opcodes, whatever the bound.
TEST_F(Tick, AScriptRunningWithoutFramesSeesTheHostsStop) {
  EngineState& s = *state;
  // Only the shared stop flag is set and no frame is run, so the script step alone must notice it.
  // The exception is EngineStopped, not the EngineFault of an exceeded bound, which keeps a wanted
  // stop apart from a runaway script.
  s.progress->stop.store(true);
  EXPECT_THROW(
      {
        for (std::uint32_t i = 0; i < 5000; ++i) note_script_step(s, 0x04);
      },
      EngineStopped);
  // The count shows that the throw came before the loop had finished its 5000 rounds.
  EXPECT_LT(s.steps_without_frame, 5000u);
}

// Three frames run with different pairs of select point and save point, and the records are
// compared afterwards. "before" is enabled only if the select point holds a choice and differs
// from the save point.
TEST_F(Tick, BeforeIsOfferedOnlyWhenItLeadsBackToAChoice) {
  test::FakeHost palvane_host;
  auto palvane = test::text_state(PALVANE_PROFILE, palvane_host);
  ASSERT_EQ(frame_tick(*palvane, false), FLOW_GO_ON);
  // This profile offers four commands, without "save" and "load", so "before" stands at index 2
  // here but at index 4 in the six commands of the fixture's profile.
  EXPECT_EQ(palvane_host.frames()[0].commands,
            (std::vector<std::pair<std::string, std::uint8_t>>{{"select", 0}, {"image", 0}, {"before", 0}, {"title", 0}}));

  state->select_point.scn = 3;  // a choice was passed: "before" restores it
  ASSERT_EQ(tick(), FLOW_GO_ON);
  state->save_point = state->select_point;  // back at the choice: nothing earlier to return to
  ASSERT_EQ(tick(), FLOW_GO_ON);
  // A loaded save point while no choice was taken yet: the select point still holds its start
  // value, which is no choice to go back to.
  state->select_point = ScenePoint{};
  // The two points differ here as in the first frame, yet the command stays disabled: a difference
  // alone is not enough while the select point has its start value.
  state->save_point.scn = 12;
  ASSERT_EQ(tick(), FLOW_GO_ON);
  EXPECT_EQ(host.frames()[0].commands[4], (std::pair<std::string, std::uint8_t>{"before", 1}));
  EXPECT_EQ(host.frames()[1].commands[4], (std::pair<std::string, std::uint8_t>{"before", 0}));
  EXPECT_EQ(host.frames()[2].commands[4], (std::pair<std::string, std::uint8_t>{"before", 0}));
  // Enabling "before" must not touch its neighbours, so the first frame's other five commands are
  // still 0.
  for (const auto& [id, enabled] : host.frames()[0].commands) {
    if (id != "before") {
      EXPECT_EQ(enabled, 0) << id;
    }
  }
}

// One state and one host serve all the cases. Each case prepares the state, queues its batch for
// the next frame, runs that frame and checks the result.
TEST_F(Tick, EveryInputKindHasItsEffect) {
  EngineState& s = *state;
  struct Case {
    std::string label;
    std::vector<EngineInput> batch;  ///< applied in one frame
    std::function<void(EngineState&)> before;
    std::function<bool(const EngineState&)> check;
  };
  const auto none = [](EngineState&) {};
  // Cases that clear or need a flag set it in `before`, since otherwise they would pass on the
  // reset state: a click that ends skipping proves nothing unless skipping was on.
  const Case cases[] = {
      {"pointer", {EngineInput::pointer(-5, 700)}, none,
       [](const EngineState& e) { return e.pointer_x == -5 && e.pointer_y == 700 && e.pointer_moved; }},
      {"click ends skipping", {EngineInput::of(Kind::CLICK)}, [](EngineState& e) { e.skip = e.force_skip = true; },
       [](const EngineState& e) { return e.click && !e.skip && !e.force_skip; }},
      {"cancel ends skipping", {EngineInput::of(Kind::CANCEL)}, [](EngineState& e) { e.skip = e.force_skip = true; },
       [](const EngineState& e) { return e.cancel && !e.skip && !e.force_skip && !e.click; }},
      {"toggle window on", {EngineInput::of(Kind::TOGGLE_WINDOW)}, none,
       [](const EngineState& e) { return e.window_hidden; }},
      {"toggle window off", {EngineInput::of(Kind::TOGGLE_WINDOW)}, [](EngineState& e) { e.window_hidden = true; },
       [](const EngineState& e) { return !e.window_hidden; }},
      {"skip over read text", {EngineInput::of(Kind::SKIP_TO_CHOICE)}, [](EngineState& e) { e.read_before = true; },
       [](const EngineState& e) { return e.skip && !e.force_skip; }},
      {"no skip over unread text", {EngineInput::of(Kind::SKIP_TO_CHOICE)}, none,
       [](const EngineState& e) { return !e.skip; }},
      {"force skip", {EngineInput::of(Kind::FORCE_SKIP)}, none,
       [](const EngineState& e) { return e.skip && e.force_skip; }},
      {"up", {EngineInput::of(Kind::UP)}, none, [](const EngineState& e) { return e.up && !e.down; }},
      {"down", {EngineInput::of(Kind::DOWN)}, none, [](const EngineState& e) { return e.down && !e.up; }},
      {"choice", {EngineInput::choice(7)}, none, [](const EngineState& e) { return e.choice_number == 7; }},
      // A batch is the input of one frame: it sets the frame's state, it is not a list of events.
      {"two window toggles cancel out", {EngineInput::of(Kind::TOGGLE_WINDOW), EngineInput::of(Kind::TOGGLE_WINDOW)},
       none, [](const EngineState& e) { return !e.window_hidden; }},
      {"of two choices the later counts", {EngineInput::choice(2), EngineInput::choice(5)}, none,
       [](const EngineState& e) { return e.choice_number == 5; }},
      {"a click and a cancel arrive together", {EngineInput::of(Kind::CLICK), EngineInput::of(Kind::CANCEL)}, none,
       [](const EngineState& e) { return e.click && e.cancel; }},
  };
  std::uint64_t frame = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The state carries over between cases, so the flags of the previous one are cleared first.
    // This must come before c.before, which sets up what the case needs.
    s.pointer_moved = s.click = s.cancel = s.skip = s.force_skip = s.up = s.down = false;
    s.window_hidden = s.read_before = false;
    s.choice_number = 0;
    c.before(s);
    // The counter must advance once per tick to stay in step with the host's presents; a further
    // tick without it would shift all later batches.
    host.queue_batch(++frame, c.batch);
    test::LogCapture log;
    EXPECT_EQ(tick(), FLOW_GO_ON);
    EXPECT_TRUE(c.check(s));
    // Only the forced skip leaves a log line. The check looks at the first input of the batch, so
    // a new case with FORCE_SKIP has to put it first.
    EXPECT_EQ(log.contains("force skip"), c.batch.front().kind == Kind::FORCE_SKIP);
  }

  // Command: the text goes to the game; its code ends the frame.
  game.host_command = [](EngineState&, std::string_view text) { return text == "title" ? FLOW_TITLE : FLOW_GO_ON; };
  host.queue_batch(++frame, {EngineInput::command("save")});
  EXPECT_EQ(tick(), FLOW_GO_ON);
  host.queue_batch(++frame, {EngineInput::command("title")});
  EXPECT_EQ(tick(), FLOW_TITLE);
  EXPECT_EQ(game.calls(), (std::vector<std::string>{"host_command:save", "host_command:title"}));

  // Leave: the frame ends with 2.
  host.queue_batch(++frame, {EngineInput::of(Kind::LEAVE)});
  EXPECT_EQ(tick(), FLOW_STOP);
}

// Inputs are applied in order up to the command. Its code other than FLOW_GO_ON ends the frame at
// once, so the UP before it counts while the CLICK and the LEAVE after it are lost.
TEST_F(Tick, CommandCodeDropsTheRestOfTheBatch) {
  game.host_command = [](EngineState&, std::string_view) { return FLOW_STOP; };
  host.queue_batch(1, {EngineInput::of(Kind::UP), EngineInput::command("image"), EngineInput::of(Kind::CLICK),
                       EngineInput::of(Kind::LEAVE)});
  state->menu_slot.menu = std::make_shared<Menu>();
  EXPECT_EQ(tick(), FLOW_STOP);
  EXPECT_TRUE(state->up);
  EXPECT_FALSE(state->click);
  EXPECT_FALSE(state->menu_slot.empty());  // the leave mark is not looked at
  EXPECT_TRUE(state->input_batch.empty());
}

// In contrast to a command's code, LEAVE does not cut the batch short: the UP queued behind it is
// still applied, and only then are the menu and its overlays emptied.
TEST_F(Tick, LeaveAppliesTheWholeBatchThenEmptiesTheMenu) {
  host.queue_batch(1, {EngineInput::of(Kind::CLICK), EngineInput::of(Kind::LEAVE), EngineInput::of(Kind::UP)});
  state->menu_slot.menu = std::make_shared<Menu>();
  state->overlays.push_back({});
  EXPECT_EQ(tick(), FLOW_STOP);
  EXPECT_TRUE(state->click);
  EXPECT_TRUE(state->up);
  EXPECT_TRUE(state->menu_slot.empty());
  EXPECT_TRUE(state->overlays.empty());
}

TEST_F(Tick, HostStopEndsTheFrameWithTwo) {
  host.stop_at_present(2);
  // The click is queued for the very present that reports the stop, so the final check shows that
  // a stop wins over input arriving with it.
  host.queue_batch(2, {EngineInput::of(Kind::CLICK)});
  EXPECT_EQ(tick(), FLOW_GO_ON);
  EXPECT_EQ(tick(), FLOW_STOP);
  EXPECT_FALSE(state->click);

  // The stop can also come while the host waits, not only from a present; both ways give the same
  // code.
  test::FakeHost waiting;
  waiting.stop_in_wait(1);
  auto other = test::text_state(MIRELO_PROFILE, waiting);
  EXPECT_EQ(frame_tick(*other, false), FLOW_STOP);
}

// Both snapshots belong to frame 1 and hold 41, the counter value before the second tick. Serving
// them costs no extra present, as two ticks still make two presents, and the click of the same
// frame is not lost.
TEST_F(Tick, SnapshotRequestsAreServedAtTheFrameBoundary) {
  host.request_snapshots(1, 2);
  host.queue_batch(1, {EngineInput::of(Kind::CLICK)});
  state->wait_counter = 41;
  EXPECT_EQ(tick(), FLOW_GO_ON);
  state->wait_counter = 42;
  EXPECT_EQ(tick(), FLOW_GO_ON);
  ASSERT_EQ(host.snapshots().size(), 2u);
  for (const auto& [frame, snapshot] : host.snapshots()) {
    EXPECT_EQ(frame, 1u);
    EXPECT_EQ(snapshot.wait_counter, 41u);
  }
  EXPECT_TRUE(state->click);
  EXPECT_EQ(host.presents(), 2u);
}

TEST_F(Tick, HostCommandsMayRunFramesOfTheirOwn) {
  // The "image" command waits frames inside its handler; the outer batch must survive that.
  game.host_command = [](EngineState& s, std::string_view) { return frame_tick(s, false); };
  host.queue_batch(1, {EngineInput::command("image"), EngineInput::of(Kind::CLICK)});
  host.queue_batch(2, {EngineInput::of(Kind::UP), EngineInput::of(Kind::DOWN), EngineInput::choice(3)});
  EXPECT_EQ(tick(), FLOW_GO_ON);
  EXPECT_TRUE(state->click);
  EXPECT_TRUE(state->up);
  EXPECT_TRUE(state->down);
  EXPECT_EQ(state->choice_number, 3);
  EXPECT_EQ(host.presents(), 2u);
}

TEST_F(Tick, MusicFadesAndLoops) {
  struct Case {
    std::string label;
    std::int32_t volume;
    bool fade_in;
    bool loop;
    std::vector<std::string> log;
    std::uint32_t track_after;
  };
  // A fade moves the volume by 85 a frame and is held within 0 and 255. From 100 it goes to 15,
  // then to 0 rather than -70. Reaching 0 also halts the track and clears its number, while a
  // finished fade in keeps it.
  const Case cases[] = {
      {"fade out", 255, false, false,
       {"set_track_volume 170", "set_track_volume 85", "set_track_volume 0", "halt_track"}, 0},
      {"fade in", 0, true, false, {"set_track_volume 85", "set_track_volume 170", "set_track_volume 255"}, 5},
      {"fade out from 100", 100, false, true,
       {"set_track_volume 15", "track_stopped", "play_track 5", "set_track_volume 0", "halt_track"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::FakeHost music_host;
    auto s = test::text_state(MIRELO_PROFILE, music_host);
    s->music_track = 5;
    s->track_volume = c.volume;
    s->music_fade_running = true;
    s->music_fade_in = c.fade_in;
    s->music_loop = c.loop;
    // The longest fade takes three frames; the fourth shows that a finished fade adds nothing more
    // to the log.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(frame_tick(*s, false), FLOW_GO_ON);
    // In the looping case the first frame still asks for and replays the stopped track. The second
    // halts it, and from then on there is no track to ask about.
    EXPECT_EQ(music_host.audio_log(), c.log);
    EXPECT_EQ(s->music_track, c.track_after);
    EXPECT_FALSE(s->music_fade_running);
    // A finished fade turns the direction round.
    EXPECT_EQ(s->music_fade_in, !c.fade_in);
  }

  // Looping replays the track when it stopped; nothing while it plays.
  test::FakeHost loop_host;
  auto s = test::text_state(MIRELO_PROFILE, loop_host);
  s->music_track = 9;
  s->music_loop = true;
  loop_host.track_stopped_result = false;
  ASSERT_EQ(frame_tick(*s, false), FLOW_GO_ON);
  loop_host.track_stopped_result = true;
  ASSERT_EQ(frame_tick(*s, false), FLOW_GO_ON);
  EXPECT_EQ(loop_host.audio_log(), (std::vector<std::string>{"track_stopped", "track_stopped", "play_track 9"}));
}

TEST_F(Tick, SoundRepeats) {
  state->sound_repeat_count = 3;
  for (int i = 0; i < 4; ++i) ASSERT_EQ(tick(), FLOW_GO_ON);
  // Frames 1 and 2 find the sound silent and replay it, taking the count from 3 to 1. At 1 the
  // frames still ask but no longer play.
  EXPECT_EQ(host.audio_log(), (std::vector<std::string>{"pcm_playing", "play_pcm", "pcm_playing", "play_pcm",
                                                        "pcm_playing", "pcm_playing"}));
  EXPECT_EQ(state->sound_repeat_count, 1);

  host.clear_audio_log();
  // The count is 1 by now, which alone would give no replay. With the flag set, the sound is left
  // alone while it plays and started again once it is silent.
  state->sound_repeat_forever = true;
  host.pcm_playing_result = true;
  ASSERT_EQ(tick(), FLOW_GO_ON);
  host.pcm_playing_result = false;
  ASSERT_EQ(tick(), FLOW_GO_ON);
  EXPECT_EQ(host.audio_log(), (std::vector<std::string>{"pcm_playing", "pcm_playing", "play_pcm"}));
  EXPECT_EQ(state->sound_repeat_count, 0);
  EXPECT_TRUE(state->sound_repeat_forever);
}

// The effect's lambdas capture nothing and report through these two variables, so the test has to
// reset both before it starts.
std::int32_t updates = 0;
std::vector<std::int32_t> drawn_values;

TEST_F(Tick, FrameEffectRunsWhileBackgroundEffectsAreOn) {
  updates = 0;
  drawn_values.clear();
  // The update's result is handed to the draw function. With wave_phase at 0 the first two updates
  // give 10 and 20, so the drawn values show both the number of runs and their order.
  FrameEffect wave{"sin", [](EngineState& e) { return ++updates * 10 + e.wave_phase; },
                   [](EngineState&, std::int32_t v) { drawn_values.push_back(v); }};
  state->frame_effect = wave;
  state->background_effects = false;
  const std::uint64_t generation = state->display.generation;
  // A redraw is requested here, yet neither the effect nor a composition runs while background
  // effects are off.
  ASSERT_EQ(tick(true), FLOW_GO_ON);
  EXPECT_EQ(updates, 0);
  EXPECT_EQ(state->display.generation, generation);  // nothing composed

  state->background_effects = true;
  // Without a redraw the effect is still updated and drawn, but the display's generation stays;
  // the next tick asks for a redraw and raises it. The values 10 and 20 below confirm that the
  // effect ran in both.
  ASSERT_EQ(tick(false), FLOW_GO_ON);
  EXPECT_EQ(state->display.generation, generation);
  ASSERT_EQ(tick(true), FLOW_GO_ON);
  EXPECT_GT(state->display.generation, generation);
  EXPECT_EQ(drawn_values, (std::vector<std::int32_t>{10, 20}));

  // An update that removes its effect: the background goes back on the canvas, layers on top.
  state->frame_effect = FrameEffect{"gone", [](EngineState& e) {
                                      // The effect removes itself while its own update is running,
                                      // so the frame must look again before drawing. The -1 of its
                                      // draw function must never be recorded.
                                      e.frame_effect.reset();
                                      return 0;
                                    },
                                    [](EngineState&, std::int32_t) { drawn_values.push_back(-1); }};
  // The background gets recognisable pixels and a palette count of 9, so the canvas can match them
  // only by having been restored from it.
  state->background.pixels.assign(state->background.pixels.size(), 7);
  state->background.palette_count = 9;
  ASSERT_EQ(tick(false), FLOW_GO_ON);
  EXPECT_EQ(drawn_values.size(), 2u);
  EXPECT_EQ(state->canvas.pixels, state->background.pixels);
  EXPECT_EQ(state->canvas.palette_count, 9);
  EXPECT_EQ(game.calls(), (std::vector<std::string>{"redraw_layers"}));
  EXPECT_FALSE(state->frame_effect.has_value());
}

TEST_F(Tick, ReactiveHostAndFrameBudget) {
  // The reactive form answers each frame; here it clicks once the third frame was shown.
  host.on_frame = [](const test::FrameRecord& f) -> std::optional<std::vector<EngineInput>> {
    // The answer given for frame 3 takes effect within that same tick, so the loop ends after
    // exactly three frames. The limit of 10 keeps the test finite if the click never arrives.
    if (f.frame == 3) return std::vector<EngineInput>{EngineInput::of(Kind::CLICK)};
    return std::nullopt;
  };
  int frames = 0;
  while (!state->click && frames < 10) {
    ASSERT_EQ(tick(), FLOW_GO_ON);
    ++frames;
  }
  EXPECT_EQ(frames, 3);

  // A runaway engine fails the test and is stopped instead of hanging it.
  test::FakeHost bounded;
  bounded.set_frame_budget(2);
  auto other = test::text_state(MIRELO_PROFILE, bounded);
  EXPECT_EQ(frame_tick(*other, false), FLOW_GO_ON);
  EXPECT_EQ(frame_tick(*other, false), FLOW_GO_ON);
  // The host reports the third frame as a test failure, which this macro catches and requires. It
  // accepts exactly one failure, so the inner comparison with FLOW_STOP has to hold as well: a
  // second failure would fail the test.
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(frame_tick(*other, false), FLOW_STOP), "frame budget");
}

}  // namespace
}  // namespace kovra
