/*
 * Runs the engine from start to exit against a temporary game directory that holds a font and one
 * scenario in a pack. A scripted player answers frames by what the engine is waiting for, and a
 * callback receives the final snapshot. One test checks that snapshot; the other repeats the run
 * and stops it at each presented frame in turn.
 */
#include <gtest/gtest.h>

#include "core/effect/game_loop.h"
#include "core/games/game_registry.h"
#include "dravoli_fixture.h"
#include "support/temp_game_dir.h"
#include "support/vuskpack_writer.h"

namespace kovra::test {
namespace {

// The whole game over a game directory: a direct start in scenario 0, one message with a click
// wait, a flag, the scenario's end, the title, and quitting from the title menu.
class DravoliGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<PackFile> files = {
        {"KNJ_ALL.KNJ", Bytes8(10 * 72, 0)},
        scenario_file(0, {{0x20}, {0x4B, 3, 7, 0x51, 0, 0x20}}, {cat({glyph(1), {0xB2, 0xAF}})}),
    };
    write_vuskpack(dir.path() / "KEB2DATA.PAK", padded_archive_files(files), random_vusk_key(11));
    startup.game_root = dir.path().string();
    startup.save_root = dir.path().string();
    startup.start_scn = 0;
    startup.transitions = false;
  }
  // Clicks at the line wait and at the title, then quits from the title menu.
  void script_player(FakeHost& host) {
    host.on_frame = [](const FrameRecord& f) -> std::optional<std::vector<EngineInput>> {
      // Tested before the run counter, which is also 1 while the title menu is open; the other
      // order would send the menu a click instead of choice 3, which quits.
      if (f.wait.wait_kind == WaitKind::MENU) return std::vector<EngineInput>{EngineInput::choice(3)};
      if (f.wait.wait_kind == WaitKind::LINE_END || f.wait.run_counter == 1) {
        return std::vector<EngineInput>{EngineInput::of(Kind::CLICK)};
      }
      return std::nullopt;
    };
  }
  EngineOutcome run(FakeHost& host, std::optional<StateSnapshot>& last, bool& faulted) {
    return run_engine(DRAVOLI_PROFILE, dravoli_game_hooks(), startup, host, nullptr, [&](StateSnapshot s, bool f) {
      last = std::move(s);
      faulted = f;
    });
  }

  TempGameDir dir;
  EngineStartup startup;
};

TEST_F(DravoliGameTest, ADirectStartPlaysTheScenarioThenTheTitleAndQuits) {
  FakeHost host;
  host.set_frame_budget(500);
  script_player(host);
  std::optional<StateSnapshot> last;
  // Starts as true so that the later check passes only if the callback ran and reported no fault.
  bool faulted = true;
  const EngineOutcome outcome = run(host, last, faulted);
  ASSERT_TRUE(outcome.ok());
  EXPECT_FALSE(outcome->fault.has_value());
  ASSERT_TRUE(last.has_value());
  EXPECT_FALSE(faulted);
  EXPECT_EQ(last->run_counter, 1u);
  EXPECT_EQ(last->scenario_file, "000.scn");
  EXPECT_EQ(last->digest.seen_count, 1u);
  // Set by the scenario's bytes 0x4B, 3, 7.
  EXPECT_EQ(last->digest.registers.at(3), 7);
  ASSERT_EQ(last->digest.named_values.size(), 4u);
  EXPECT_EQ(last->digest.named_values[1].first, "endings_seen");
  // Compares addresses: the registry must hand out this very table, not an equal copy.
  EXPECT_EQ(&game_hooks(GameKind::DRAVOLI), &dravoli_game_hooks());
}

TEST_F(DravoliGameTest, StoppingAtEveryFrameEndsCleanly) {
  FakeHost probe;
  probe.set_frame_budget(500);
  script_player(probe);
  std::optional<StateSnapshot> last;
  bool faulted = true;
  ASSERT_TRUE(run(probe, last, faulted).ok());
  const std::uint64_t total = probe.presents();
  // Keeps the loop below from passing on a run that hardly presented anything.
  ASSERT_GT(total, 3u);
  for (std::uint64_t stop = 1; stop <= total; ++stop) {
    SCOPED_TRACE(stop);
    FakeHost host;
    host.set_frame_budget(500);
    script_player(host);
    host.stop_at_present(stop);
    last.reset();
    faulted = true;
    const EngineOutcome outcome = run(host, last, faulted);
    ASSERT_TRUE(outcome.ok());
    EXPECT_FALSE(outcome->fault.has_value());
    EXPECT_FALSE(faulted);
    // No frame may be presented after the stop: stopping at 2 must leave the count at 2.
    EXPECT_EQ(host.presents(), stop);
  }
}

}  // namespace
}  // namespace kovra::test
