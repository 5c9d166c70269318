/*
 * Drives run_engine from start-up to the final snapshot with a game whose hooks the tests script,
 * and checks which hooks run, in what order, and how the end is reported. A test assigns hooks on
 * game, calls run and then reads three records: game.calls() for the hook order, host for
 * lifecycle, audio and presents, and finals for what the end handler received. The codes returned
 * by the hooks steer the sequence: 255 goes on to the next stage, 0 starts a run, 1 goes to the
 * title and 2 ends the game. These records build up over several runs, so such tests reset or skip
 * the earlier entries.
 */
#include "core/effect/game_loop.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include "core/engine/resources.h"
#include "core/games/dravoli/dravoli_hooks.h"
#include "core/games/mirelo/mirelo_hooks.h"
#include "core/games/palvane/palvane_hooks.h"
#include "support/engine_state_builder.h"
#include "support/fake_game.h"
#include "support/fake_host.h"
#include "support/log_capture.h"
#include "support/temp_game_dir.h"
#include "support/vuskpack_writer.h"

namespace kovra::test {
namespace {

// One call of the end handler. The size of finals therefore tells how often the handler ran, and
// faulted whether the end was a fault.
struct Final {
  StateSnapshot snapshot;
  bool faulted;
};

class GameLoopTest : public ::testing::Test {
 protected:
  // A game directory with the profile's archives, the glyph set in the main one.
  void write_game(const GameProfile& profile) {
    // The glyph set is the one file the tests name themselves; its bytes are all zero because no
    // test here looks at drawn text.
    const std::vector<PackFile> main = padded_archive_files({{"KNJ_ALL.KNJ", std::vector<std::uint8_t>(72 * 4, 0)}});
    write_vuskpack(dir.path() / profile.main_archive, main, random_vusk_key(3));
    // Not every profile names a second archive; an empty name means there is none to write.
    if (!profile.second_archive.empty()) {
      write_vuskpack(dir.path() / profile.second_archive, padded_archive_files({}), random_vusk_key(4));
    }
  }

  // Writes the archives again on each call, so one test can run different profiles in the same
  // directory. Any game_root already in startup is replaced, and FakeGame's hooks are used unless
  // others are given.
  EngineOutcome run(const GameProfile& profile, EngineStartup startup = {}, const GameHooks* hooks = nullptr) {
    write_game(profile);
    startup.game_root = dir.path().string();
    return run_engine(profile, hooks ? *hooks : FakeGame::hooks(), startup, host, nullptr,
                           [this](StateSnapshot s, bool faulted) { finals.push_back({std::move(s), faulted}); });
  }

  // A hook that returns the given codes in turn (2 when they run out).
  static std::function<FlowCode(EngineState&)> codes(std::deque<std::uint8_t> list) {
    // The lambda owns its copy of the list and shortens it on each call, hence mutable. Copying
    // the returned function copies the remaining codes too. Stopping on an empty list keeps a
    // script that is too short from looping forever.
    return [list](EngineState&) mutable {
      if (list.empty()) return FLOW_STOP;
      const FlowCode code(list.front());
      list.pop_front();
      return code;
    };
  }

  // The sequence hooks called, without the digest the final snapshot asks for.
  std::vector<std::string> hook_calls(std::size_t from = 0) const {
    std::vector<std::string> out;
    for (std::size_t i = from; i < game.calls().size(); ++i) {
      // The digest is requested while the final snapshot is built, not as a step of the game, so
      // it would only add noise to the expected sequences.
      if (game.calls()[i] != "state_digest") out.push_back(game.calls()[i]);
    }
    return out;
  }

  TempGameDir dir;
  FakeHost host;
  FakeGame game;
  std::vector<Final> finals;
};

const std::vector<std::string> FULL_LIFECYCLE = {"game_started", "loop_started", "loop_ended", "game_ended"};

TEST_F(GameLoopTest, RunsAndTitlesFollowEachRunsCode) {
  game.logo = codes({255});
  game.opening_and_title = codes({255});
  // 255 finishes a run (counted), 0 starts a new one, 1 goes to the title without counting.
  auto runs = codes({255, 0, 1, 255});
  // Captures runs by reference so that the four calls work through one list. The values set below
  // are dirt for the next start: the checks at the top prove that the loop resets them between
  // runs.
  game.run_block = [&runs](EngineState& s) {
    EXPECT_EQ(s.backlog_position, 0);
    EXPECT_EQ(s.fade_level, 16);
    s.backlog_position = 5;
    s.fade_level = 3;
    s.pages[0].rows[0].cells[0] = {3, 0};
    s.current_page = 1;
    s.music_track = 9;
    return runs(s);
  };
  std::vector<bool> title_sees_page_cleared;
  game.title = [&](EngineState& s) {
    title_sees_page_cleared.push_back(s.pages[0].rows[0].cells[0].glyph == 0 && s.current_page == 0);
    EXPECT_EQ(s.fade_level, 16);
    // The first two titles start another run with 255; the third ends the game with 2.
    return FlowCode(title_sees_page_cleared.size() < 3 ? 255 : 2);
  };
  const EngineOutcome outcome = run(MIRELO_PROFILE);
  ASSERT_TRUE(outcome.ok());
  EXPECT_FALSE(outcome->fault.has_value());
  // Run 1 returns 255 and leads to the title, run 2 returns 0 and goes straight into run 3, run 3
  // returns 1 and goes to the title, and run 4 returns 255 and leads to the last title.
  EXPECT_EQ(hook_calls(), (std::vector<std::string>{"prepare", "logo", "opening_and_title", "run_block", "title",
                                                   "run_block", "run_block", "title", "run_block", "title"}));
  // Only a finished run clears the page. The second title follows the run that returned 1, so it
  // still sees that run's glyph and page.
  EXPECT_EQ(title_sees_page_cleared, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(host.lifecycle_log(), FULL_LIFECYCLE);
  // Each finished run stops the music and the sound and sweeps the screen out (41 frames at 400 rows).
  EXPECT_EQ(host.audio_log(), (std::vector<std::string>{"stop_track", "stop_pcm", "stop_track", "stop_pcm"}));
  // Two of the four runs finished, with one sweep of 41 frames each; the other hooks present
  // nothing.
  EXPECT_EQ(host.presents(), 2u * 41u);
  ASSERT_EQ(finals.size(), 1u);
  EXPECT_FALSE(finals[0].faulted);
  EXPECT_EQ(finals[0].snapshot.run_counter, 2u);
  // The runs set the track to 9, so 0 shows that finishing a run resets it.
  EXPECT_EQ(finals[0].snapshot.music_track, 0u);
  EXPECT_EQ(finals[0].snapshot.wait_kind, WaitKind::SCRIPT);
}

TEST_F(GameLoopTest, SkippingClearsTheCanvasInsteadOfTheTransition) {
  game.logo = codes({255});
  game.opening_and_title = codes({255});
  game.run_block = [](EngineState& s) {
    // Still set when the run finishes, which is what selects the direct clear in place of the
    // frame-by-frame sweep.
    s.skip = true;
    s.frame_effect = FrameEffect{"sin", nullptr, nullptr};
    s.wave_phase = 40;
    s.canvas.pixels.assign(s.canvas.pixels.size(), 9);
    s.canvas.palette_count = 20;
    return FLOW_GO_ON;
  };
  game.title = [](EngineState& s) {
    EXPECT_EQ(s.canvas.pixels[77], s.canvas.fill);
    EXPECT_EQ(s.canvas.palette_count, 0);
    EXPECT_FALSE(s.frame_effect.has_value());
    EXPECT_EQ(s.wave_phase, 0);
    EXPECT_EQ(s.run_counter, 1u);
    return FLOW_STOP;
  };
  ASSERT_TRUE(run(DRAVOLI_PROFILE).ok());
  // No sweep was shown, yet the title above already found the canvas filled, the palette emptied,
  // the effect removed and the run counted.
  EXPECT_EQ(host.presents(), 0u);
  EXPECT_EQ(hook_calls().back(), "title");
}

TEST_F(GameLoopTest, AbortCodesSteerTheSequence) {
  struct Case {
    const char* name;
    std::deque<std::uint8_t> logo, opening, runs, titles;
    std::vector<std::string> calls;
  };
  // Each row gives the codes for logo, opening, runs and titles, then the expected calls. An empty
  // list belongs to a hook that should not be reached. For example, opening 1 goes to the title,
  // title 0 starts a run, and run 2 ends the game.
  const Case cases[] = {
      {"logo ends the game", {5}, {}, {}, {}, {"prepare", "logo"}},
      {"logo asks for the title", {1}, {}, {2}, {2}, {"prepare", "logo", "title"}},
      {"opening starts a run", {255}, {0}, {2}, {}, {"prepare", "logo", "opening_and_title", "run_block"}},
      {"title 0 starts a run", {255}, {1}, {2}, {0}, {"prepare", "logo", "opening_and_title", "title", "run_block"}},
      {"run 1 goes to the title", {255}, {255}, {1}, {2}, {"prepare", "logo", "opening_and_title", "run_block", "title"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost fresh;
    host = fresh;
    finals.clear();
    game.logo = codes(c.logo);
    game.opening_and_title = codes(c.opening);
    game.run_block = codes(c.runs);
    game.title = codes(c.titles);
    // game keeps its call list across cases, so only the calls from this index on belong to the
    // current one.
    const std::size_t before = game.calls().size();
    ASSERT_TRUE(run(MIRELO_PROFILE).ok());
    EXPECT_EQ(hook_calls(before), c.calls);
    EXPECT_EQ(host.lifecycle_log(), FULL_LIFECYCLE);
    ASSERT_EQ(finals.size(), 1u);
    EXPECT_FALSE(finals[0].faulted);
    // No case lets a run return 255, the code that counts a run as finished.
    EXPECT_EQ(finals[0].snapshot.run_counter, 0u);
  }
}

TEST_F(GameLoopTest, DirectStartSkipsTheIntro) {
  ScenePoint seen;
  game.run_block = [&seen](EngineState& s) {
    // Copied out here because the engine's state is not available to the test once run_engine
    // returns.
    seen = s.save_point;
    return FLOW_STOP;
  };
  EngineStartup startup;
  // Scenario 0 is a real starting point: the option counts as given even when its value is zero.
  startup.start_scn = 0;
  ASSERT_TRUE(run(MIRELO_PROFILE, startup).ok());
  EXPECT_EQ(hook_calls(), (std::vector<std::string>{"prepare", "run_block"}));
  ScenePoint expected;
  // With no intro to set up a scene, the run starts from these defaults: the three character slots
  // at 255, block 1 and background type 2.
  expected.character_no = {255, 255, 255};
  expected.scn = 0;
  expected.blk = 1;
  expected.bg_type = 2;
  EXPECT_EQ(seen, expected);
}

TEST_F(GameLoopTest, OnlyAFailedPalvanePreparationEndsTheGame) {
  // The same code 3 is used for both games, so the difference in outcome comes from the profile
  // alone.
  game.prepare = codes({3});
  ASSERT_TRUE(run(PALVANE_PROFILE).ok());
  EXPECT_EQ(hook_calls(), std::vector<std::string>{"prepare"});
  EXPECT_EQ(host.lifecycle_log(), FULL_LIFECYCLE);
  ASSERT_EQ(finals.size(), 1u);
  // Ending here is a normal end: the whole lifecycle is logged and the handler is told of no
  // fault.
  EXPECT_FALSE(finals[0].faulted);

  FakeHost fresh;
  host = fresh;
  game.prepare = codes({3});
  game.logo = codes({2});
  ASSERT_TRUE(run(DRAVOLI_PROFILE).ok());
  // Dravoli ignores the failed preparation and reaches the logo, whose code 2 then ends the game.
  EXPECT_EQ(hook_calls().back(), "logo");
}

TEST_F(GameLoopTest, FaultsInTheGameGoToTheHandlerOnce) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    std::string message;
  };
  // A thrown value that is not an exception object has no text to report, so it gets the fixed
  // message "unknown fault".
  const Case cases[] = {
      {"engine fault", [] { throw EngineFault("broken block"); }, "broken block"},
      {"library error", [] { throw std::out_of_range("vector index"); }, "vector index"},
      {"anything else", [] { throw 42; }, "unknown fault"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost fresh;
    host = fresh;
    finals.clear();
    game.logo = codes({255});
    game.opening_and_title = codes({255});
    game.run_block = [&c](EngineState& s) {
      // Marks the state just before the throw, so the snapshot can be shown to hold these values
      // and not ones reset on the way out.
      s.scn = 7;
      s.wait_kind = WaitKind::PAGE_END;
      c.raise();
      // Not reached, since each raise throws; it gives the lambda its return type.
      return FLOW_GO_ON;
    };
    const EngineOutcome outcome = run(MIRELO_PROFILE);
    // The outcome is still ok: errors are kept for start-up failures, while a fault in the running
    // game is carried inside the result.
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(outcome->fault, c.message);
    // After a fault the closing notices loop_ended and game_ended are not sent.
    EXPECT_EQ(host.lifecycle_log(), (std::vector<std::string>{"game_started", "loop_started"}));
    ASSERT_EQ(finals.size(), 1u);
    EXPECT_TRUE(finals[0].faulted);
    EXPECT_EQ(finals[0].snapshot.scn, 7);  // the moment of the fault
    EXPECT_EQ(finals[0].snapshot.wait_kind, WaitKind::PAGE_END);
  }
}

TEST_F(GameLoopTest, AScenarioFileThatCannotBeLoadedEndsTheGameThroughTheHandler) {
  game.logo = codes({255});
  game.opening_and_title = codes({255});
  game.run_block = [](EngineState& s) {
    // Asks for scenario 5, which becomes the file name scn005.dat, and throws because the archives
    // written for the test do not hold it.
    load_scenario_block(s, 5, 1);
    return FLOW_GO_ON;
  };
  LogCapture log;
  const EngineOutcome outcome = run(MIRELO_PROFILE);
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(outcome->fault, "can't load scenario:scn005.dat");
  ASSERT_EQ(finals.size(), 1u);
  EXPECT_TRUE(finals[0].faulted);
  // The failed load is also recorded under its kind and name, and the snapshot carries that list
  // to the handler.
  EXPECT_EQ(finals[0].snapshot.missing_resources, std::vector<std::string>{"scn:scn005.dat"});
}

TEST_F(GameLoopTest, StartUpFailureReturnsBeforeAnyHostCall) {
  EngineStartup startup;
  startup.game_root = dir.path().string();
  // Calls run_engine directly because run would write the archives first; the empty directory is
  // what makes start-up fail.
  const EngineOutcome outcome = run_engine(MIRELO_PROFILE, FakeGame::hooks(), startup, host, nullptr,
                                                [this](StateSnapshot s, bool f) { finals.push_back({s, f}); });
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().kind, StartupError::Kind::ARCHIVE_NOT_FOUND);
  EXPECT_EQ(outcome.error().name, "KEB_DATA.PAK");
  EXPECT_TRUE(host.lifecycle_log().empty());
  EXPECT_TRUE(finals.empty());
  EXPECT_TRUE(game.calls().empty());
}

// Stands in for the digest hook so that building the final snapshot fails after the game itself
// has ended.
StateDigest throwing_digest(const EngineState&) { throw EngineFault("digest"); }

TEST_F(GameLoopTest, FaultsWhileHandingOverTheEndAreDropped) {
  // A snapshot that cannot be built: no handler call, the outcome as it would have been.
  GameHooks hooks = FakeGame::hooks();
  hooks.state_digest = throwing_digest;
  game.logo = codes({2});
  LogCapture log;
  EngineOutcome outcome = run(MIRELO_PROFILE, {}, &hooks);
  ASSERT_TRUE(outcome.ok());
  // The game ended normally through the logo's code 2, so the failed snapshot is only logged and
  // does not become a fault.
  EXPECT_FALSE(outcome->fault.has_value());
  EXPECT_TRUE(finals.empty());
  EXPECT_TRUE(log.contains("final snapshot failed: digest"));

  game.logo = [](EngineState&) -> FlowCode { throw EngineFault("logo"); };
  outcome = run(MIRELO_PROFILE, {}, &hooks);
  ASSERT_TRUE(outcome.ok());
  // Both the logo and the digest throw here. The first fault is the one reported; the later one
  // must not replace it.
  EXPECT_EQ(outcome->fault, "logo");
  EXPECT_TRUE(finals.empty());

  // A handler that throws is called once and does not turn a normal end into a fault.
  write_game(MIRELO_PROFILE);
  EngineStartup startup;
  startup.game_root = dir.path().string();
  int handler_calls = 0;
  game.logo = codes({2});
  outcome = run_engine(MIRELO_PROFILE, FakeGame::hooks(), startup, host, nullptr, [&](StateSnapshot, bool) {
    ++handler_calls;
    // If this were treated as a fault of the game, the handler would be called a second time and
    // the counter below would show 2.
    throw std::runtime_error("handler");
  });
  ASSERT_TRUE(outcome.ok());
  EXPECT_FALSE(outcome->fault.has_value());
  EXPECT_EQ(handler_calls, 1);
  EXPECT_TRUE(log.contains("fault handler failed: handler"));
}

TEST_F(GameLoopTest, AStopDuringTheClosingTransitionEndsTheGame) {
  game.logo = codes({255});
  game.opening_and_title = codes({255});
  game.run_block = codes({255});
  // The closing sweep takes 41 frames, so a stop at present 10 falls in the middle of it.
  host.stop_at_present(10);
  ASSERT_TRUE(run(MIRELO_PROFILE).ok());
  EXPECT_EQ(host.presents(), 10u);
  // The title is not reached: the stop ends the game from inside the transition.
  EXPECT_EQ(hook_calls().back(), "run_block");
  EXPECT_EQ(host.lifecycle_log(), FULL_LIFECYCLE);
  ASSERT_EQ(finals.size(), 1u);
  // The run is counted before the sweep begins, so interrupting the sweep does not lose it.
  EXPECT_EQ(finals[0].snapshot.run_counter, 1u);
}

}  // namespace
}  // namespace kovra::test
