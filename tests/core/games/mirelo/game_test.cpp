/*
 * Runs the engine from packed game files to its normal end, with a frame callback playing the
 * user. The callback chooses its input by the wait kind and the run counter: a click for the line
 * wait, a click for the title, then the menu's third choice. The last snapshot is kept by the
 * callback given to run_engine and is checked after the run, together with the order of the host's
 * lifecycle calls.
 */
#include <gtest/gtest.h>

#include "core/effect/game_loop.h"
#include "core/games/game_registry.h"
#include "mirelo_fixture.h"
#include "support/temp_game_dir.h"
#include "support/vuskpack_writer.h"

namespace kovra::test {
namespace {

using Kind = EngineInput::Kind;

// The whole game over a game directory: a direct start in scenario 0, one message, the scenario's
// end, the title, and quitting from the title menu.
TEST(MireloGameTest, ADirectStartPlaysTheScenarioThenTheTitleAndQuits) {
  TempGameDir dir;
  // Block 0 only ends; the start is in block 1, which shows message 0. Its K waits for a click and
  // its $ ends the message.
  const std::vector<PackFile> files = {
      {"KNJ_ALL.KNJ", Bytes8(10 * 72, 0)},
      scenario_file(0, {{0x00}, {0x54, 0, 0xFF}}, {cat({glyph(1), ascii("K$")})}),
  };
  write_vuskpack(dir.path() / "KEB_DATA.PAK", padded_archive_files(files), random_vusk_key(7));
  EngineStartup startup;
  startup.game_root = dir.path().string();
  startup.save_root = dir.path().string();
  startup.start_scn = 0;
  startup.transitions = false;
  FakeHost host;
  host.set_frame_budget(500);
  std::uint64_t line_waits = 0;
  bool menu_seen = false;
  host.on_frame = [&](const FrameRecord& f) -> std::optional<std::vector<EngineInput>> {
    // The count goes up on each line-end frame, and this branch answers just the first of them.
    if (f.wait.wait_kind == WaitKind::LINE_END && line_waits++ == 0) {
      return std::vector<EngineInput>{press(Kind::CLICK)};
    }
    if (f.wait.wait_kind == WaitKind::MENU) {
      menu_seen = true;
      return std::vector<EngineInput>{EngineInput::choice(3)};
    }
    // The title's click wait.
    if (f.wait.run_counter == 1 && !menu_seen) return std::vector<EngineInput>{press(Kind::CLICK)};
    return std::nullopt;
  };
  std::optional<StateSnapshot> last;
  // Starts as true, so the check below holds only if the callback ran and reported no fault.
  bool faulted = true;
  const EngineOutcome outcome =
      run_engine(MIRELO_PROFILE, mirelo_game_hooks(), startup, host, nullptr, [&](StateSnapshot s, bool f) {
        last = std::move(s);
        faulted = f;
      });
  ASSERT_TRUE(outcome.ok());
  EXPECT_FALSE(outcome->fault.has_value());
  ASSERT_TRUE(last.has_value());
  EXPECT_FALSE(faulted);
  EXPECT_EQ(last->run_counter, 1u);
  EXPECT_EQ(last->scenario_file, "scn000.dat");
  EXPECT_EQ(last->digest.seen_count, 1u);  // message 0 of scenario 0 was shown
  ASSERT_EQ(last->digest.named_values.size(), 1u);
  EXPECT_EQ(last->digest.named_values[0].first, "siori_no");
  EXPECT_TRUE(menu_seen);
  EXPECT_EQ(host.lifecycle_log(),
            (std::vector<std::string>{"game_started", "loop_started", "loop_ended", "game_ended"}));
  EXPECT_EQ(&game_hooks(GameKind::MIRELO), &mirelo_game_hooks());
}

}  // namespace
}  // namespace kovra::test
