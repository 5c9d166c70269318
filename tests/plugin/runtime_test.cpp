/*
 * Drives the plugin runtime from creation to teardown and checks what a host sees of it: return
 * codes, status, error text, pixels, audio and the log. The RunningEngine tests pass a scripted
 * engine's runner to create_runtime; its state is shared with the engine thread under a mutex,
 * while run_tick hands steps and input batches over through the mailbox. The GameEngine tests run
 * the default engine on small game directories written on the spot. The order of calls is
 * create_runtime, start_engine, run_tick and destroy_runtime, with stop_runtime before the last
 * where a test looks at what a stop leaves behind.
 */
#include "plugin/runtime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <thread>

#include "core/log/log.h"
#include "plugin/c_string.h"
#include "plugin/plugin_fixture.h"
#include "support/scenario_writer.h"
#include "support/temp_game_dir.h"

namespace kovra::test {
namespace {

using Kind = EngineInput::Kind;

// ---- creation ----------------------------------------------------------------------------------

TEST(CreateRuntime, RefusesBadRootsInOrder) {
  TempGameDir game;
  write_startable_game(game, GameKind::MIRELO);
  const std::string file = game.write_text("plain.txt", "x").string();
  const std::string root = game.path().string();
  const std::string empty_dir = game.make_dir("nothing").string();
  // No directory can be made below a regular file, so this save root passes the checks on its text
  // and fails at the file system.
  const std::string save_under_file = file + "/saves";
  struct Case {
    const char* game_root;
    const char* save_root;
    std::string error;
  };
  // The row with two relative roots fixes the order: game_root is reported first. The byte 0xFF
  // can't occur in UTF-8, and such a path is refused with the same text as a missing one.
  const std::vector<Case> cases = {
      {"", "/tmp/s", "Missing game_root path."},
      {nullptr, "/tmp/s", "Missing game_root path."},
      {"\xff", "/tmp/s", "Missing game_root path."},
      {"rel/game", "also/rel", "The game_root path must be absolute."},
      {root.c_str(), nullptr, "Missing save_root path."},
      {root.c_str(), "saves", "The save_root path must be absolute."},
      {file.c_str(), "/tmp/s", "game_root is not a directory: " + file},
      {"/nonexistent/kovra/game", "/tmp/s", "game_root is not a directory: /nonexistent/kovra/game"},
      {empty_dir.c_str(), "/tmp/s", "no KEB_DATA.PAK, KEB2DATA.PAK or GOSR3DAT.PAK in " + empty_dir},
      {root.c_str(), save_under_file.c_str(), ""},  // filled below: the system's text follows
  };
  for (const Case& c : cases) {
    RuntimeConfig config;
    config.game_root = c.game_root;
    config.save_root = c.save_root;
    EXPECT_EQ(create_runtime(&config, {}), nullptr);
    if (c.error.empty()) {
      // rfind with position 0 is a prefix test. The rest of the message comes from the system and
      // is left open.
      EXPECT_EQ(std::string(thread_error()).rfind("save_root " + save_under_file + ": ", 0), 0u) << thread_error();
    } else {
      EXPECT_EQ(std::string(thread_error()), c.error);
    }
  }
  EXPECT_EQ(create_runtime(nullptr, {}), nullptr);
  EXPECT_STREQ(thread_error(), "Missing QVKovraConfig.");
}

TEST(CreateRuntime, ThreadErrorBelongsToTheFailingThread) {
  RuntimeConfig config;
  config.game_root = "relative";
  config.save_root = "/tmp";
  EXPECT_EQ(create_runtime(&config, {}), nullptr);
  std::string other;
  // The error text is kept per thread: a thread that made no failing call reads an empty text, and
  // its reading leaves the text of the failing thread in place.
  std::thread([&] { other = thread_error(); }).join();
  EXPECT_EQ(other, "");
  EXPECT_STREQ(thread_error(), "The game_root path must be absolute.");
}

TEST(CreateRuntime, FindsPacksInTheFirstSubdirectoryAndMakesTheSaveRoot) {
  RuntimeDirs dirs;
  // "b" is written before "a", yet "a" has to win below, so the choice follows the names and not
  // the order of creation.
  write_startable_game(dirs.game, GameKind::DRAVOLI, "b");
  write_startable_game(dirs.game, GameKind::MIRELO, "a");
  const std::string saves = (dirs.saves.path() / "deep" / "er").string();
  // "blocker" is a regular file, which makes the cache directory below it impossible to create.
  const std::string cache = (dirs.game.write_text("blocker", "") / "cache").string();
  RuntimeConfig config = dirs.config();
  config.save_root = saves.c_str();
  config.cache_root = cache.c_str();  // cannot be made: ignored
  auto rt = create_runtime(&config, {});
  ASSERT_NE(rt, nullptr);
  EXPECT_EQ(rt->data_dir, dirs.game.path() / "a");
  EXPECT_EQ(rt->game_kind, GameKind::MIRELO);
  // Two missing levels, "deep" and "er", were created on the way.
  EXPECT_TRUE(std::filesystem::is_directory(saves));
  EXPECT_EQ(rt->frame_width, 640);
  EXPECT_EQ(rt->frame_height, 400);
}

TEST(CreateRuntime, ConfiguredGameWinsOverThePacks) {
  RuntimeDirs dirs;
  write_startable_game(dirs.game, GameKind::MIRELO);
  // The packs on disk belong to MIRELO, but the number 3 in the configuration selects PALVANE, and
  // the frame size follows the configured game: 480 lines, not 400.
  RuntimeConfig config = dirs.config(3);
  // Above the upper bound: the runtime keeps 240.
  config.fps_limit = 500;
  auto rt = create_runtime(&config, {});
  ASSERT_NE(rt, nullptr);
  EXPECT_EQ(rt->game_kind, GameKind::PALVANE);
  EXPECT_EQ(rt->frame_height, 480);
  EXPECT_EQ(rt->frame_rgba.size(), 640u * 480u * 4u);
  EXPECT_EQ(rt->fps_limit, 240);
}

// ---- a running engine --------------------------------------------------------------------------

class RunningEngine : public ::testing::Test {
 protected:
  void SetUp() override { write_startable_game(dirs.game, GameKind::MIRELO); }

  void make(RuntimeConfig config) {
    // The empty second argument means no host callback for log lines. The third replaces the
    // default engine, so that a test decides what each frame holds.
    rt = create_runtime(&config, {}, engine.runner());
    ASSERT_NE(rt, nullptr);
  }
  void start() {
    make(dirs.config());
    ASSERT_EQ(start_engine(*rt), 0);
  }
  void script(std::function<void(std::uint64_t, ScriptedFrame&)> f) {
    // The engine thread uses on_frame while it makes frames, so the function is swapped under the
    // engine's mutex.
    std::lock_guard<std::mutex> g(engine.state().mutex);
    engine.state().on_frame = std::move(f);
  }
  RuntimeStatus status() {
    RuntimeStatus s;
    EXPECT_EQ(frame_info(rt.get(), &s), 0);
    return s;
  }
  void TearDown() override {
    // rt is empty here when creation failed or when the test has already moved it into
    // destroy_runtime.
    if (rt) destroy_runtime(std::move(rt));
  }

  // Members are destroyed in reverse order, so rt has to stay last: the runtime then goes before
  // the scripted engine it runs and before the directories it works in.
  RuntimeDirs dirs;
  ScriptedEngine engine;
  std::unique_ptr<EngineRuntime> rt;
};

TEST_F(RunningEngine, StartPublishesTheFirstFrameAndFillsTheStartupRecord) {
  RuntimeConfig config = dirs.config();
  // FLAG_DEMO arrives at the engine as auto_mode and FLAG_NO_EFFECTS as transitions being off.
  // Background effects are a separate switch and stay on.
  config.flags = FLAG_NO_EFFECTS | FLAG_DEMO;
  config.start_scn = 12;
  make(config);
  // Installed before the start, because start_engine already waits for the first frame and
  // publishes it.
  script([](std::uint64_t, ScriptedFrame& f) { f.display.shown[0] = 0x123456; });
  ASSERT_EQ(start_engine(*rt), 0);
  EXPECT_EQ(start_engine(*rt), 0);  // a second start starts nothing
  const EngineStartup startup = *engine.state().startup;
  // The seed the engine gets when the test sets none. A seed other than zero is passed on as it
  // is, which SeedsOtherThanZeroPassUnchanged checks.
  EXPECT_EQ(startup.seed, 0x474F5352u);
  EXPECT_EQ(startup.dim_level, 11u);
  EXPECT_EQ(startup.start_scn, 12);
  EXPECT_TRUE(startup.auto_mode);
  EXPECT_FALSE(startup.transitions);
  EXPECT_TRUE(startup.background_effects);
  EXPECT_TRUE(startup.click_finishes_page);
  EXPECT_EQ(startup.game_root, dirs.game_root);
  const RuntimeStatus s = status();
  EXPECT_EQ(s.running, 1u);
  // Step and generation are both 1 before the first tick, so the later tests count from 1 and not
  // from 0.
  EXPECT_EQ(s.engine_step, 1u);
  EXPECT_EQ(s.frame_generation, 1u);
  EXPECT_EQ(s.fps, 60);
  std::int32_t w = 0, h = 0, stride = 0;
  const std::uint8_t* px = frame_pixels(rt.get(), &w, &h, &stride);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(stride, 640 * 4);
  // The display word 0x123456 becomes the bytes 12 34 56 with an alpha of 255 added. The untouched
  // second pixel is opaque black.
  EXPECT_EQ((std::vector<std::uint8_t>(px, px + 8)), (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0xFF, 0, 0, 0, 0xFF}));
}

TEST_F(RunningEngine, AnEngineThatEndsBeforeItsFirstFrameFailsTheStart) {
  struct Case {
    std::optional<std::string> error;
    std::string shown;
  };
  for (const Case& c : {Case{std::nullopt, "engine exited during startup"},
                        Case{"Can't open package KEB_DATA.PAK.", "Can't open package KEB_DATA.PAK."}}) {
    ScriptedEngine quick;
    // The engine ends without giving a frame. A start that waits for one must then return -1
    // instead of waiting on.
    quick.state().end_after = 0;
    quick.state().end_error = c.error;
    RuntimeConfig config = dirs.config();
    auto r = create_runtime(&config, {}, quick.runner());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(start_engine(*r), -1);
    // The engine's own error text wins; the general text stands in when the engine ended without
    // one.
    EXPECT_STREQ(last_error_text(r.get()), c.shown.c_str());
    EXPECT_EQ(run_tick(r.get(), 0.1), -1);
    destroy_runtime(std::move(r));
  }
}

TEST_F(RunningEngine, TicksGrantStepsTimesTheMultiplier) {
  start();
  struct Case {
    double seconds;
    std::int32_t multiplier;
    bool skip;
    std::uint64_t frames;
  };
  // A step is 1/60 s, so 0.25 s gives 15 steps, which is also the most one tick takes from its
  // time. Skip multiplies by 8: 15 * 8 = 120. The multiplier is held to 1..16, so 0 counts as 1
  // and 40 as 16. NaN, infinity and negative times count as no time at all; infinity is not cut to
  // a quarter second.
  const std::vector<Case> cases = {
      {0.016666666666666666, 1, false, 1},
      {0.25, 1, false, 15},
      {1.0, 1, false, 15},
      {0.26, 1, false, 15},  // time past a quarter second is dropped, not carried
      {0.25, 1, true, 120},
      {0.016666666666666666, 0, false, 1},
      {0.016666666666666666, 40, false, 16},
      {std::nan(""), 1, false, 0},
      {INFINITY, 1, false, 0},
      {-1.0, 1, false, 0},
  };
  for (const Case& c : cases) {
    // Command 21 sets the step multiplier and command 4 switches skip. Both are set for each row,
    // as they would otherwise carry over from the row before.
    ASSERT_EQ(apply_host_command(rt.get(), 21, c.multiplier), 0);
    ASSERT_EQ(apply_host_command(rt.get(), 4, c.skip ? 1 : 0), 0);
    // Leftover time would add to the next row's grant, so each row starts from zero.
    rt->step_accumulator = 0.0;
    const std::uint64_t before = status().engine_step;
    // The tick returns 1 while the engine runs, even when it granted no step.
    EXPECT_EQ(run_tick(rt.get(), c.seconds), 1);
    EXPECT_EQ(status().engine_step - before, c.frames) << c.seconds << " x" << c.multiplier;
    EXPECT_EQ(rt->step_accumulator, 0.0);
  }
}

TEST_F(RunningEngine, TimeBelowAStepIsCarried) {
  start();
  EXPECT_EQ(run_tick(rt.get(), 0.01), 1);
  EXPECT_EQ(status().engine_step, 1u);
  EXPECT_EQ(run_tick(rt.get(), 0.01), 1);
  // 0.01 + 0.01 = 0.02 s covers one step of 0.01667 s, and about 0.0033 s stays for the next tick.
  EXPECT_EQ(status().engine_step, 2u);
  EXPECT_NEAR(rt->step_accumulator, 0.02 - 1.0 / 60.0, 1e-12);
}

TEST_F(RunningEngine, InputIsCutIntoBatchesThatBorrowTime) {
  start();
  touch_input(rt.get(), 1, 1, 1);
  touch_input(rt.get(), 1, 2, 2);
  key_input(rt.get(), 1, true);
  touch_input(rt.get(), 1, 3, 3);
  key_input(rt.get(), 1, true);
  // No time has passed, yet clicks don't wait for a due step. Each of the three batches takes one
  // step on credit, which leaves the accumulator at -3/60 = -0.05 s for later ticks to pay back.
  EXPECT_EQ(run_tick(rt.get(), 0.0), 1);
  std::lock_guard<std::mutex> g(engine.state().mutex);
  const auto& b = engine.state().batches;
  ASSERT_EQ(b.size(), 3u);
  // A batch collects input until a click follows a pointer position; that click then opens the
  // next batch. The queue move 1, move 2, click, move 3, click thus splits into three, and the
  // order of events is kept.
  EXPECT_EQ(b[0], (std::vector<EngineInput>{EngineInput::pointer(1, 1), EngineInput::pointer(2, 2)}));
  EXPECT_EQ(b[1], (std::vector<EngineInput>{EngineInput::of(Kind::CLICK), EngineInput::pointer(3, 3)}));
  EXPECT_EQ(b[2], (std::vector<EngineInput>{EngineInput::of(Kind::CLICK)}));
  EXPECT_NEAR(rt->step_accumulator, -3.0 / 60.0, 1e-12);
}

// 21 batches borrow time down to a quarter second. The grant is at most 15 steps times the
// multiplier, and never less than a frame per batch.
TEST_F(RunningEngine, BorrowingStopsAtAQuarterSecond) {
  struct Case {
    std::int32_t multiplier;
    std::uint64_t frames;
  };
  for (const Case c : {Case{1, 21}, Case{2, 30}}) {
    SCOPED_TRACE(c.multiplier);
    start();
    ASSERT_EQ(apply_host_command(rt.get(), 21, c.multiplier), 0);
    for (int i = 0; i < 20; ++i) key_input(rt.get(), 1, true);  // one batch: only the first click counts
    for (int i = 0; i < 20; ++i) {
      touch_input(rt.get(), 1, i, i);
      // Each position joins the open batch and each key press after it opens a new one: 1 + 20 =
      // 21 batches.
      key_input(rt.get(), 2, true);
    }
    EXPECT_EQ(run_tick(rt.get(), 0.0), 1);
    // 21 borrowed steps would be -0.35 s, but the debt stops at -0.25 s, which is 15 steps. With
    // multiplier 1 the grant of 15 is raised to 21, one frame per batch; with multiplier 2 it is
    // 30, already enough for all batches.
    EXPECT_EQ(rt->step_accumulator, -0.25);
    EXPECT_EQ(status().engine_step, 1u + c.frames);
    destroy_runtime(std::move(rt));
  }
}

TEST_F(RunningEngine, PointerOnlyInputWaitsForADueStep) {
  start();
  pointer_action(rt.get(), 0, 5, 6, 0);
  EXPECT_EQ(run_tick(rt.get(), 0.001), 1);
  EXPECT_EQ(status().engine_step, 1u);
  // A pointer position borrows no time, unlike a click. It stays queued until 0.001 + 0.016 =
  // 0.017 s make a step due.
  ASSERT_EQ(rt->input_queue.size(), 1u);
  EXPECT_EQ(run_tick(rt.get(), 0.016), 1);
  EXPECT_EQ(engine.inputs(), (std::vector<EngineInput>{EngineInput::pointer(5, 6)}));
}

TEST_F(RunningEngine, PausedTicksDoNothing) {
  start();
  set_paused(*rt, true);
  EXPECT_EQ(run_tick(rt.get(), 0.25), 1);
  EXPECT_EQ(status().engine_step, 1u);
  // Time that passes during a pause is dropped. If it were kept, the first tick after the pause
  // would run 15 steps in a burst.
  EXPECT_EQ(rt->step_accumulator, 0.0);
  set_paused(*rt, false);
  EXPECT_EQ(run_tick(rt.get(), 1.0 / 60.0), 1);
  EXPECT_EQ(status().engine_step, 2u);
}

TEST_F(RunningEngine, AutoAdvanceClicksOncePerWait) {
  struct Case {
    std::int32_t speed;
    std::uint8_t skip;
    std::optional<std::size_t> click_batch;  // index of the batch (frame - 2) that gets the click
  };
  // The wait begins at frame 1; (4 * 10 + 90) * speed / 100 frames later the next tick clicks.
  for (const Case& c : {Case{100, 0, 130}, Case{5, 0, 13}, Case{2000, 0, 1300}, Case{100, 1, std::nullopt}}) {
    // Each case has an engine of its own, so its batch numbers start at 0.
    ScriptedEngine e;
    e.state().on_frame = [skip = c.skip](std::uint64_t, ScriptedFrame& f) {
      f.wait.in_click_wait = 1;
      f.wait.wait_kind = WaitKind::LINE_END;
      f.wait.non_empty_cells = 10;
      f.wait.skip = skip;
    };
    RuntimeConfig config = dirs.config();
    auto r = create_runtime(&config, {}, e.runner());
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(start_engine(*r), 0);
    // Command 5 turns auto advance on and command 6 sets its speed in percent.
    ASSERT_EQ(apply_host_command(r.get(), 5, 1), 0);
    // The speed is held to 10..1000: 5 counts as 10 and gives 130 * 10 / 100 = 13 frames, while
    // 2000 counts as 1000 and gives 1300.
    ASSERT_EQ(apply_host_command(r.get(), 6, c.speed), 0);
    // Ten ticks beyond the expected click would show a second click in the same wait. The skip
    // case runs 210 ticks, well past the 130 frames after which a click would come without skip.
    const std::size_t ticks = c.click_batch.value_or(200) + 10;
    for (std::size_t i = 0; i < ticks; ++i) ASSERT_EQ(run_tick(r.get(), 1.0 / 60.0), 1);
    std::vector<std::size_t> clicks;
    {
      std::lock_guard<std::mutex> g(e.state().mutex);
      for (std::size_t i = 0; i < e.state().batches.size(); ++i) {
        for (const EngineInput& in : e.state().batches[i]) {
          if (in.kind == Kind::CLICK) clicks.push_back(i);
        }
      }
    }
    if (c.click_batch) {
      // Compares the whole list, so a click that comes early, late or twice fails alike.
      EXPECT_EQ(clicks, std::vector<std::size_t>{*c.click_batch}) << c.speed;
    } else {
      EXPECT_TRUE(clicks.empty());
    }
    destroy_runtime(std::move(r));
  }
}

TEST_F(RunningEngine, FramesArePublishedOnlyWhenAPixelChanged) {
  start();
  EXPECT_EQ(status().frame_generation, 1u);
  EXPECT_EQ(run_tick(rt.get(), 1.0 / 60.0), 1);
  // The step ran, but its picture equals the published one, so a host that watches the generation
  // has nothing to upload.
  EXPECT_EQ(status().frame_generation, 1u);
  // The very last pixel: a comparison that stopped short of the end of the frame would miss it.
  script([](std::uint64_t, ScriptedFrame& f) { f.display.shown[640 * 400 - 1] = 0xFFFFFF; });
  EXPECT_EQ(run_tick(rt.get(), 1.0 / 60.0), 1);
  EXPECT_EQ(status().frame_generation, 2u);
  // One pixel in the middle of the frame: its bytes are R, G, B, 255 and its neighbours stay.
  script([](std::uint64_t, ScriptedFrame& f) { f.display.shown[100] = 0x123456; });
  EXPECT_EQ(run_tick(rt.get(), 1.0 / 60.0), 1);
  EXPECT_EQ(status().frame_generation, 3u);
  const auto bytes_at = [&](std::size_t pixel) {
    return std::vector<std::uint8_t>(rt->frame_rgba.begin() + 4 * pixel, rt->frame_rgba.begin() + 4 * pixel + 4);
  };
  EXPECT_EQ(bytes_at(100), (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0xFF}));
  EXPECT_EQ(bytes_at(99), (std::vector<std::uint8_t>{0, 0, 0, 0xFF}));
  EXPECT_EQ(bytes_at(101), (std::vector<std::uint8_t>{0, 0, 0, 0xFF}));
  // The current script no longer writes this pixel; its white is left from the earlier frame and
  // must survive an update elsewhere.
  EXPECT_EQ(bytes_at(640 * 400 - 1), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
  // A display of another size is published as a new frame, and the status takes over its height.
  script([](std::uint64_t, ScriptedFrame& f) { f.display = display_new(640, 480); });
  EXPECT_EQ(run_tick(rt.get(), 1.0 / 60.0), 1);
  EXPECT_EQ(status().frame_generation, 4u);
  EXPECT_EQ(status().height, 480);
}

TEST_F(RunningEngine, TheFpsLimitHoldsBackOnlyThePixels) {
  RuntimeConfig config = dirs.config();
  config.fps_limit = 1;  // at least 0.998 s between copies
  make(config);
  ASSERT_EQ(start_engine(*rt), 0);
  // The last copy "happens" in the future: a clock that reads earlier counts as no time passed, so
  // the next copy is held back however slowly this machine runs.
  rt->last_frame_copy = std::chrono::steady_clock::now() + std::chrono::hours(1);
  script([](std::uint64_t, ScriptedFrame& f) {
    f.display.shown[0] = 0xFFFFFF;
    f.wait.scn = 9;
  });
  EXPECT_EQ(run_tick(rt.get(), 1.0 / 60.0), 1);
  EXPECT_EQ(status().frame_generation, 1u);
  // The status fields are not held back: the new scn arrives with the same tick whose pixels were
  // withheld.
  EXPECT_EQ(status().scn, 9);
  // Command 15 with 0 lifts the limit. The withheld picture still differs from the published one,
  // so the next tick publishes it.
  ASSERT_EQ(apply_host_command(rt.get(), 15, 0), 0);
  EXPECT_EQ(run_tick(rt.get(), 1.0 / 60.0), 1);
  EXPECT_EQ(status().frame_generation, 2u);
}

TEST_F(RunningEngine, PageTextIsLatchedOncePerClickWait) {
  script([](std::uint64_t frame, ScriptedFrame& f) {
    f.page.rows[0].cells[0].glyph = 1;
    f.page.rows[0].cells[1].glyph = frame >= 3 ? 2 : 1;
    f.wait.non_empty_cells = frame >= 3 ? 3 : 2;
    if (frame >= 3) f.page.rows[1].cells[0].glyph = 2;
    f.wait.in_click_wait = 1;
    f.wait.wait_kind = WaitKind::LINE_END;
    // The counter tells one click wait from the next. Frames 1 and 2 belong to wait 1 and give one
    // latch; frame 3 carries 2 and gives the second, although in_click_wait never went back to 0
    // in between.
    f.wait.wait_counter = frame >= 3 ? 2 : 1;
  });
  start();
  EXPECT_EQ(status().text_serial, 1u);
  EXPECT_EQ(rt->latched_page_text, "はは");
  EXPECT_EQ(run_tick(rt.get(), 1.0 / 60.0), 1);
  EXPECT_EQ(status().text_serial, 1u);
  EXPECT_EQ(run_tick(rt.get(), 1.0 / 60.0), 1);
  EXPECT_EQ(status().text_serial, 2u);
  // Rows are joined by a line feed, with none after the last row.
  EXPECT_EQ(rt->latched_page_text, "はい\nい");
}

TEST_F(RunningEngine, EndOfTheGameIsReportedByTheTicks) {
  struct Case {
    std::optional<std::string> error;
    std::int32_t tick;
  };
  for (const Case& c : {Case{std::nullopt, 0}, Case{"engine panic: boom", -1}}) {
    ScriptedEngine e;
    e.state().end_after = 2;
    e.state().end_error = c.error;
    RuntimeConfig config = dirs.config();
    auto r = create_runtime(&config, {}, e.runner());
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(start_engine(*r), 0);
    // A quarter second asks for 15 steps, more than this engine makes, so the first tick already
    // meets the end: 0 for a normal end, -1 for an end with an error.
    EXPECT_EQ(run_tick(r.get(), 0.25), c.tick);
    // The result stays the same however often the host asks.
    EXPECT_EQ(run_tick(r.get(), 0.25), c.tick);
    if (c.error) {
      EXPECT_STREQ(last_error_text(r.get()), c.error->c_str());
    }
    RuntimeStatus s;
    ASSERT_EQ(frame_info(r.get(), &s), 0);
    EXPECT_EQ(s.running, 0u);
    destroy_runtime(std::move(r));
  }
}

// The first game started in scenario 3, which runs into a block that jumps to its own start: a
// script that never reaches a frame again.
TEST(GameEngine, AScriptCycleWithoutFramesEndsTheEngineWithItsFaultAndStopFindsItEnded) {
  using Block = std::vector<std::uint8_t>;
  struct Case {
    const char* name;
    Block first;  // block 1, where the run starts
    // What start_engine returns. A cycle before the first frame fails the start itself; after a
    // line wait there was a frame, so the start succeeds and the ticks find the fault.
    std::int32_t start;
  };
  const Block cycle = {0x06, 0x04, 3, 2};
  const std::vector<Case> cases = {
      {"cycle before the first frame", cycle, -1},
      // Message 0 ends in a line wait, which auto mode ends by itself; then the jump into the cycle.
      {"cycle after a line wait", {0x54, 0, 0x04, 3, 2}, 0},
  };
  for (const Case& c : cases) {
    RuntimeDirs dirs;
    const GameProfile& profile = game_profile(GameKind::MIRELO);
    const Block message = {0x80, 0x01, 'K', '$'};
    // Blocks count from 0: the first entry is block 0, the case's start block is block 1 and the
    // cycle is block 2.
    write_game_archive(dirs.game.path() / profile.main_archive,
                       {{"KNJ_ALL.KNJ", Block(72 * 4, 0)},
                        {"scn003.dat", write_scenario(build_script_section({{0x00}, c.first, cycle}),
                                                      message_section({message}))}});
    RuntimeConfig config = dirs.config();
    config.start_scn = 3;
    // Auto mode is what gets the second case past its line wait, since the test sends no click.
    config.flags = FLAG_DEMO;
    std::unique_ptr<EngineRuntime> rt = create_runtime(&config, {}, default_engine_runner());
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(start_engine(*rt), c.start) << c.name;
    // The ticks see the engine end, each within its own wait for a step.
    std::int32_t tick = 1;
    // The loop goes on while the ticks still report a running engine, and the limit of 20 keeps
    // the test from looping forever if the fault never comes.
    for (int i = 0; i < 20 && tick == 1; ++i) tick = run_tick(rt.get(), 0.5);
    EXPECT_EQ(tick, -1) << c.name;
    EXPECT_EQ(std::string(last_error_text(rt.get())).rfind("engine panic: script ran 10000000 opcodes without a frame", 0),
              0u)
        << c.name;
    // The engine has ended by itself, so the stop has no thread left to wait for and must not log
    // that one failed to stop.
    stop_runtime(*rt);
    for (const std::string& line : recent_log_lines(*rt->mailbox)) {
      EXPECT_EQ(line.find("did not stop"), std::string::npos) << c.name;
    }
    destroy_runtime(std::move(rt));
  }
}

// A script caught in a cycle long before the bound ends it: stop ends the engine at once, and as a
// stop, not as a fault. Each round loads the other scenario, so the bound lies minutes away.
TEST(GameEngine, StopEndsAScriptCaughtInACycleAtOnce) {
  using Block = std::vector<std::uint8_t>;
  RuntimeDirs dirs;
  const GameProfile& profile = game_profile(GameKind::MIRELO);
  // Scenario 3 shows one glyph (a frame), then jumps into the cycle 3:2 -> 4:1 -> 3:2.
  write_game_archive(
      dirs.game.path() / profile.main_archive,
      {{"KNJ_ALL.KNJ", Block(72 * 4, 0)},
       {"scn003.dat", write_scenario(build_script_section({{0x00}, {0x54, 0, 0x04, 3, 2}, {0x04, 4, 1}}),
                                     message_section({{0x80, 0x01, '$'}}))},
       {"scn004.dat", write_scenario(build_script_section({{0x00}, {0x04, 3, 2}}), message_section({{'$'}}))}});
  RuntimeConfig config = dirs.config();
  config.start_scn = 3;
  std::unique_ptr<EngineRuntime> rt = create_runtime(&config, {}, default_engine_runner());
  ASSERT_NE(rt, nullptr);
  ASSERT_EQ(start_engine(*rt), 0);
  // The step after the first frame leads into the cycle, which never answers the tick.
  (void)run_tick(rt.get(), 0.25);
  // The engine thread raises this counter while the test reads it without the mailbox lock.
  // Waiting until it reaches 10000 makes sure the script is still busy when the stop arrives, not
  // waiting for a step.
  const StepProgress& progress = *rt->mailbox->step_context;
  while (progress.step_counter.load() < 10000) std::this_thread::yield();
  stop_runtime(*rt);
  for (const std::string& line : recent_log_lines(*rt->mailbox)) {
    EXPECT_EQ(line.find("did not stop"), std::string::npos) << line;
    // This text belongs to the opcode bound. Its absence shows that the stop ended the script and
    // not the bound.
    EXPECT_EQ(line.find("without a frame"), std::string::npos) << line;
  }
  {
    // exited and engine_error belong to the mailbox and are read under its lock. The inner block
    // gives the lock back before the runtime is destroyed.
    PoisonMutex::Guard guard = lock_mailbox(*rt->mailbox);
    EXPECT_TRUE(rt->mailbox->exited);
    EXPECT_FALSE(rt->mailbox->engine_error.has_value());
  }
  destroy_runtime(std::move(rt));
}

// A start-up line of the engine names its file with the game root replaced, once per start.
TEST(GameEngine, AMissingFontTableIsNamedUnderTheGameRoot) {
  RuntimeDirs dirs;
  write_startable_game(dirs.game, GameKind::MIRELO);
  RuntimeConfig config = dirs.config();
  std::unique_ptr<EngineRuntime> rt = create_runtime(&config, {}, default_engine_runner());
  ASSERT_NE(rt, nullptr);
  ASSERT_EQ(start_engine(*rt), 0);
  const std::vector<std::string> lines = recent_log_lines(*rt->mailbox);
  // The comparison covers the whole line, so the real directory in place of <game> would not be
  // counted, and a second report of the same file would make the count 2.
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "can't read font table <game>/mrqfont.tbl: No such file or directory; the built-in table is used"),
            1)
      << lines.size();
  destroy_runtime(std::move(rt));
}

TEST_F(RunningEngine, AnEngineThatDoesNotAnswerMarksTheInstanceHung) {
  // The first frame still comes, so the start succeeds; the next step is never answered.
  engine.state().hang_after = 1;
  start();
  const auto t0 = std::chrono::steady_clock::now();
  // A timeout is not an error for the host: the tick returns 1, and only the hung flag and the log
  // tell of it.
  EXPECT_EQ(run_tick(rt.get(), 1.0 / 60.0), 1);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));
  EXPECT_TRUE(rt->hung);
  const std::vector<std::string> lines = recent_log_lines(*rt->mailbox);
  ASSERT_EQ(lines.size(), 1u);
  // Only the beginning is compared. It holds the time limit and the place in the script the engine
  // last reported.
  EXPECT_EQ(lines[0].rfind("STEP_WAIT timeout (1500 ms): scn=0 blk=0 offset=0x0 last_opcode=0x00 steps=1", 0), 0u);
}

TEST_F(RunningEngine, StopWritesTheLogFileFirstAndEndsTheEngine) {
  start();
  // Logged with the real path, so that the file shows whether the root was replaced on the way.
  log_to_ring(*rt->mailbox, 1, "first line at " + dirs.game_root + "/x");
  stop_runtime(*rt);
  {
    std::lock_guard<std::mutex> g(engine.state().mutex);
    EXPECT_TRUE(engine.state().ended);
  }
  const std::vector<std::uint8_t> log = read_file_bytes(dirs.cache.path() / "kovra_log.log");
  // The file holds this one line and nothing from the stop itself, because it is written before
  // the engine is ended.
  EXPECT_EQ(std::string(log.begin(), log.end()), "first line at <game>/x");
  // After a stop the ticks report a normal end, 0, and not a failure.
  EXPECT_EQ(run_tick(rt.get(), 0.1), 0);
  std::int16_t samples[4] = {1, 1, 1, 1};
  // Two stereo frames are four samples. The full count is returned with silence, so the old values
  // must be overwritten.
  EXPECT_EQ(pull_audio(rt.get(), samples, 2), 2);
  EXPECT_EQ((std::vector<std::int16_t>(samples, samples + 4)), (std::vector<std::int16_t>{0, 0, 0, 0}));
}

TEST_F(RunningEngine, AnEngineThatDoesNotStopIsDetachedAfterFiveSeconds) {
  // Shared ownership, because the engine thread outlives the runtime here and its script still
  // uses these values after the detach.
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto forwarded = std::make_shared<std::atomic<int>>(0);
  script([release](std::uint64_t frame, ScriptedFrame&) {
    while (frame == 2 && !release->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (frame == 2) log_message(1, "late line");
  });
  RuntimeConfig config = dirs.config();
  rt = create_runtime(&config, [forwarded](std::uint8_t, std::string_view) { forwarded->fetch_add(1); }, engine.runner());
  ASSERT_NE(rt, nullptr);
  ASSERT_EQ(start_engine(*rt), 0);
  EXPECT_EQ(run_tick(rt.get(), 1.0 / 60.0), 1);  // frame 2 never comes: the tick times out
  // The engine is still inside frame 2 and can't see the request, so this call takes the full five
  // seconds.
  stop_runtime(*rt);
  const std::vector<std::string> lines = recent_log_lines(*rt->mailbox);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "engine thread did not stop within 5 s; detached");
  const std::vector<std::uint8_t> log = read_file_bytes(dirs.cache.path() / "kovra_log.log");
  // The log file was written before the wait for the thread, so it has the timeout line but not
  // the line about the detach.
  EXPECT_EQ(std::string(log.begin(), log.end()), lines[0]);
  const int before = forwarded->load();
  // Both lines, the timeout and the detach, went to the host's callback.
  EXPECT_EQ(before, 2);
  destroy_runtime(std::move(rt));
  // Released only after the runtime is gone, so the late line is logged when the host may no
  // longer be called.
  release->store(true);
  std::unique_lock<std::mutex> g(engine.state().mutex);
  // Waits until the detached thread has really finished. Without this the count could be compared
  // before the late line was logged.
  ASSERT_TRUE(engine.state().changed.wait_for(g, std::chrono::seconds(10), [&] { return engine.state().ended; }));
  EXPECT_EQ(forwarded->load(), before);  // the detached thread no longer reaches the host
}

TEST_F(RunningEngine, TrackingCanBeTurnedOnLater) {
  script([](std::uint64_t, ScriptedFrame& f) {
    f.page.rows[0].cells[0].glyph = 1;
    f.wait.text_shown = 1;
  });
  make(dirs.config());
  // Turned off before the start, so the first frame shows text but stores no layout.
  ASSERT_EQ(set_text_layout_tracking(rt.get(), false), 0);
  ASSERT_EQ(start_engine(*rt), 0);
  EXPECT_EQ(copy_text_layout(rt->layout->store, nullptr, nullptr, 0), 0);
  ASSERT_EQ(set_text_layout_tracking(rt.get(), true), 0);
  // No tick lies between the call and this check: turning tracking on takes the layout from the
  // current frame. With no buffer given, the copy serves to ask how much there is.
  EXPECT_GT(copy_text_layout(rt->layout->store, nullptr, nullptr, 0), 0);
  ASSERT_EQ(set_text_layout_tracking(rt.get(), false), 0);
  // Turning tracking off also empties the store, so a host can't read an outdated layout.
  EXPECT_EQ(copy_text_layout(rt->layout->store, nullptr, nullptr, 0), 0);
  EXPECT_EQ(set_text_layout_tracking(nullptr, true), -1);
}

TEST_F(RunningEngine, SeedsOtherThanZeroPassUnchanged) {
  RuntimeConfig config = dirs.config();
  config.seed = 5;
  make(config);
  ASSERT_EQ(start_engine(*rt), 0);
  EXPECT_EQ(engine.state().startup->seed, 5u);
}

TEST(LogFile, RewrittenWholeOnEveryFlush) {
  RuntimeDirs dirs;
  write_startable_game(dirs.game, GameKind::MIRELO);
  dirs.saves.write_text("mirelo1.dat", "x");
  RuntimeConfig config = dirs.config();
  // Flushing needs no running engine: neither runtime in this test is started.
  auto rt = create_runtime(&config, {});
  ASSERT_NE(rt, nullptr);
  const std::filesystem::path file = dirs.cache.path() / "kovra_log.log";
  EXPECT_EQ(flush_runtime(*rt), 0);
  EXPECT_TRUE(read_file_bytes(file).empty());
  EXPECT_EQ(rt->save_files.size(), 1u);
  log_to_ring(*rt->mailbox, 1, "one");
  log_to_ring(*rt->mailbox, 2, "two");
  EXPECT_EQ(flush_runtime(*rt), 0);
  const std::vector<std::uint8_t> text = read_file_bytes(file);
  // The second flush has both lines, joined by a line feed and with none at the end.
  EXPECT_EQ(std::string(text.begin(), text.end()), "one\ntwo");

  RuntimeConfig no_cache = dirs.config();
  no_cache.cache_root = nullptr;
  auto plain = create_runtime(&no_cache, {});
  ASSERT_NE(plain, nullptr);
  // Removed first, so that a file found after the flush could only come from the runtime without a
  // cache root.
  std::filesystem::remove(file);
  EXPECT_EQ(flush_runtime(*plain), 0);
  EXPECT_FALSE(std::filesystem::exists(file));
  // Without a cache root the log file is left out, but the list of save files is still there.
  EXPECT_EQ(plain->save_files.size(), 1u);
}

TEST_F(RunningEngine, ReleaseDropsQueuedInputAndPendingBatches) {
  start();
  // Key 8 is the held skip key and key 1 queues a click, so the release has both a held state and
  // a queued event to clear.
  key_input(rt.get(), 8, true);
  key_input(rt.get(), 1, true);
  {
    // A batch handed to the mailbox that the engine has not taken yet.
    PoisonMutex::Guard g = rt->mailbox->mailbox_lock.lock();
    rt->mailbox->batches.push_back({EngineInput::of(Kind::CLICK)});
  }
  release_all_input(*rt);
  EXPECT_TRUE(rt->input_queue.empty());
  EXPECT_FALSE(rt->skip_held);
  EXPECT_EQ(run_tick(rt.get(), 1.0 / 60.0), 1);
  // The tick grants a step, so a batch left in the mailbox would have reached the engine here.
  EXPECT_TRUE(engine.inputs().empty());
}

TEST_F(RunningEngine, LastErrorKeepsItsTextWhenTheStatusIsEmptyOrUnchanged) {
  start();
  EXPECT_STREQ(last_error_text(rt.get()), "");
  // Level 2 is an error and sets the last error; the level 1 line further down is a warning and
  // leaves it alone.
  log_to_ring(*rt->mailbox, 2, "bad thing");
  // A host may keep the first pointer while it asks again: the same text stays where it was.
  const char* first = last_error_text(rt.get());
  EXPECT_STREQ(first, "bad thing");
  EXPECT_EQ(last_error_text(rt.get()), first);
  EXPECT_STREQ(first, "bad thing");
  log_to_ring(*rt->mailbox, 1, "only a warning");
  EXPECT_EQ(last_error_text(rt.get()), first);
  // A new error replaces the text. The old pointer is not read after this point.
  log_to_ring(*rt->mailbox, 2, "worse thing");
  EXPECT_STREQ(last_error_text(rt.get()), "worse thing");
}

// A fault's text may name a file under a root: the host reads it with the root replaced, whether a
// runtime operation or the engine's own end reported it.
TEST_F(RunningEngine, FaultTextsNameNoRootPath) {
  struct Case {
    std::string root;
    std::string placeholder;
  };
  for (const Case& c : {Case{dirs.game_root, "<game>"}, Case{dirs.save_root, "<save>"}, Case{dirs.cache_root, "<cache>"}}) {
    SCOPED_TRACE(c.placeholder);
    const std::string cause = "can't write " + c.root + "/a.sav";
    const std::string shown = "can't write " + c.placeholder + "/a.sav";

    start();
    {
      PoisonMutex::Guard state = rt->state_lock.lock();
      // guarded turns the exception into -1 and records its text; the caller holds state_lock, as
      // here. The inner block releases that lock before the texts are read.
      EXPECT_EQ(guarded(*rt, [&]() -> std::int32_t { throw std::runtime_error(cause); }), -1);
    }
    EXPECT_STREQ(last_error_text(rt.get()), ("Vusk runtime fault: " + shown).c_str());
    // The log ring holds the replaced text as well, so the real path can't reach the host through
    // the log.
    EXPECT_EQ(ring_last_error(*rt->mailbox), "Vusk runtime fault: " + shown);
    destroy_runtime(std::move(rt));

    ScriptedEngine ending;
    // One frame, then the end: the start succeeds and it is the tick that reports the fault.
    ending.state().end_after = 1;
    ending.state().end_error = "engine panic: " + cause;
    RuntimeConfig config = dirs.config();
    rt = create_runtime(&config, {}, ending.runner());
    ASSERT_NE(rt, nullptr);
    ASSERT_EQ(start_engine(*rt), 0);
    EXPECT_EQ(run_tick(rt.get(), 0.25), -1);
    EXPECT_STREQ(last_error_text(rt.get()), ("engine panic: " + shown).c_str());
    destroy_runtime(std::move(rt));
  }
}

// Whichever thread finds the poisoned mailbox first, the host reads one text: the engine thread
// tells it as the runtime fault that a tick reports, in its end and in the log.
TEST_F(RunningEngine, APoisonedMailboxIsOneRuntimeFaultWhicheverThreadFindsItFirst) {
  const std::string fault = "Vusk runtime fault: mailbox lock poisoned";
  for (const bool engine_first : {true, false}) {
    SCOPED_TRACE(engine_first ? "the engine finds it first" : "a tick finds it first");
    start();
    EngineMailbox& mb = *rt->mailbox;
    try {
      // A guard that is destroyed by an exception poisons its mutex. The throw must therefore
      // leave the guard's scope before it is caught.
      PoisonMutex::Guard g = mb.mailbox_lock.lock();
      throw std::runtime_error("inside");
    } catch (const std::runtime_error&) {
    }
    auto engine_meets_it = [&] {
      // Locking this way still works on a poisoned mutex, which lets the test wait for the
      // engine's end and read its error.
      PoisonMutex::Guard g = mb.mailbox_lock.lock();
      mb.wakeup.notify_all();  // the engine waits for a step: wake it to look again
      mb.wakeup.wait(g.unique(), [&] { return mb.exited; });
      EXPECT_EQ(mb.engine_error, fault);
    };
    if (engine_first) {
      engine_meets_it();
      // Checked before the first tick, so the text can only come from the engine's end.
      EXPECT_STREQ(last_error_text(rt.get()), fault.c_str());
    }
    ASSERT_EQ(run_tick(rt.get(), 1.0 / 60.0), -1);
    if (!engine_first) engine_meets_it();
    EXPECT_STREQ(last_error_text(rt.get()), fault.c_str());
    EXPECT_EQ(ring_last_error(mb), fault);
    // The number of lines is left open, as both threads may log, but neither may word the fault
    // differently.
    for (const std::string& line : recent_log_lines(mb)) EXPECT_EQ(line, fault);
    // The poisoning doesn't wear off: later ticks keep failing.
    EXPECT_EQ(run_tick(rt.get(), 1.0 / 60.0), -1);
    destroy_runtime(std::move(rt));
  }
}

TEST(AudioPull, ConvertsWithTruncationAndSilenceWithoutAPlayer) {
  std::int16_t out[4] = {7, 7, 7, 7};
  // Zero frames leave the buffer untouched, as the 7 shows.
  EXPECT_EQ(pull_audio(nullptr, out, 0), 0);
  EXPECT_EQ(out[0], 7);
  // Without a buffer nothing can be written, so 0 comes back although 2 frames were asked for.
  EXPECT_EQ(pull_audio(nullptr, nullptr, 2), 0);
  // With no runtime the host still gets the full count and zeroed samples, two for each frame.
  EXPECT_EQ(pull_audio(nullptr, out, 2), 2);
  EXPECT_EQ((std::vector<std::int16_t>(out, out + 4)), (std::vector<std::int16_t>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace kovra::test
