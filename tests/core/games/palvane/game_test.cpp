// The whole game through the engine's own loop, from a configured start scenario.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <tuple>

#include "core/effect/game_loop.h"
#include "core/engine/snapshot.h"
#include "palvane_fixture.h"
#include "support/temp_game_dir.h"
#include "support/vuskpack_writer.h"

namespace kovra::test {
namespace {

using Kind = EngineInput::Kind;

// A scenario that walks through messages, a choice, the calendar, the time of day, weather, a
// scene change and the ending before it ends the run.
const Bytes8 SCRIPT = {
    0x61, 5,   1,              // var 5 = 1
    0x34, 171, 2,              // story day + 2
    0xB6, 1,                   // one frame a character
    0x6A, 0,                   // message 0
    0xB3,                      // page wait
    0x24, 1,   2, 2, 0, 3, 0,  // question 1, options 2 and 3
    0xF5, 7,                   // calendar to day 7
    0x33, 2,                   // time of day slot 2
    0xF7, 4,                   // petals at the next scene
    0x45, 0,                   // show the scene
    0x21, 3,                   // the ending
    0x20,
};

class PalvaneGameTest : public PalvaneTest {
 protected:
  void SetUp() override {
    PalvaneTest::SetUp();
    std::vector<PackFile> data;
    for (const char* name :
         {"CBAK.QK2", "CBAK_00.QK2", "CBAK_01.QK2", "CBAK_02.QK2", "CBAK_03.QK2", "CBAK_04.QK2", "CBAK_05.QK2"}) {
      data.push_back(picture_file(name, 8, 8));
    }
    data.push_back(picture_file("OC_02.QK2", 8, 8));
    data.push_back(PackFile{"CHR_PAL.DAT", Bytes8(720, 1)});
    data.push_back(PackFile{"KNJ_ALL.KNJ", Bytes8(72 * 10, 0)});
    write_vuskpack(dir_.path() / "GOSR3DAT.PAK", padded_archive_files(data), random_vusk_key(3));
    const PackFile scenario =
        scenario_file(0x12, {{0x20}, SCRIPT}, {glyphs(0x101, 3), glyph(0x102), glyph(0x103), glyph(0x104)});
    write_vuskpack(dir_.path() / "GOSR3SCN.PAK", padded_archive_files({scenario}), random_vusk_key(4));
    // The executable is looked for in the working directory.
    Bytes8 exe(400, 0xEE);
    const char* name = "data";
    for (std::size_t i = 0; i < 4; ++i) exe[100 + i] = static_cast<std::uint8_t>(name[i]);
    exe[104] = 0;
    exe[110] = 200;
    exe[111] = exe[112] = exe[113] = 0;
    for (std::size_t i = 0; i < PETAL_SIGNATURE.size(); ++i) exe[202 + i] = PETAL_SIGNATURE[i];
    std::ofstream("gosr3.exe", std::ios::binary)
        .write(reinterpret_cast<const char*>(exe.data()), static_cast<std::streamsize>(exe.size()));
  }
  void TearDown() override { std::filesystem::remove("gosr3.exe"); }

  // Runs the game on `h`, answering menus with "終了する" and everything else with clicks.
  std::optional<StateSnapshot> play(FakeHost& h) {
    EngineStartup startup = quick_startup();
    startup.game_root = dir_.path().string();
    startup.start_scn = 0x12;
    h.on_frame = [](const FrameRecord& r) -> std::optional<std::vector<EngineInput>> {
      if (r.wait.wait_kind == WaitKind::MENU) return std::vector<EngineInput>{EngineInput::choice(3)};
      if (r.wait.wait_kind == WaitKind::LINE_CHOICE) return std::vector<EngineInput>{EngineInput::choice(2)};
      return std::vector<EngineInput>{EngineInput::of(Kind::CLICK)};
    };
    h.set_frame_budget(5000);
    std::optional<StateSnapshot> final_snapshot;
    const EngineOutcome outcome =
        run_engine(PALVANE_PROFILE, palvane_game_hooks(), startup, h, nullptr, [&](StateSnapshot snapshot, bool faulted) {
          EXPECT_FALSE(faulted);
          final_snapshot = std::move(snapshot);
        });
    EXPECT_TRUE(outcome.ok());
    if (outcome.ok()) {
      EXPECT_FALSE(outcome->fault.has_value()) << *outcome->fault;
    }
    return final_snapshot;
  }

  TempGameDir dir_;
};

TEST_F(PalvaneGameTest, AGameRunsFromItsStartScenarioToTheTitle) {
  const std::optional<StateSnapshot> snapshot = play(host);
  ASSERT_TRUE(snapshot.has_value());
  const StateDigest& d = snapshot->digest;
  EXPECT_EQ(d.registers[5], 1);
  EXPECT_EQ(d.named_values[0], (std::pair<std::string, std::int32_t>{"date", 7}));
  EXPECT_EQ(d.named_values[1], (std::pair<std::string, std::int32_t>{"weekday", 5}));
  EXPECT_EQ(d.named_values[2], (std::pair<std::string, std::int32_t>{"time", 2}));
  EXPECT_EQ(d.named_values[3], (std::pair<std::string, std::int32_t>{"calendar_day", 7}));
  // The ending scattered 40 petals; the title screen after the run keeps 30.
  EXPECT_EQ(d.named_values[4], (std::pair<std::string, std::int32_t>{"sakura_num", 30}));
  EXPECT_EQ(snapshot->scenario_file, "0012.SCN");
  EXPECT_TRUE(snapshot->unhandled_opcodes.empty());
  EXPECT_EQ(snapshot->select_point.scn_offset, 11);
}

// The host may stop the engine at any frame: every wait passes the stop up and the game ends
// normally with its final snapshot.
TEST_F(PalvaneGameTest, StoppingAtEveryFrameEndsTheGameCleanly) {
  FakeHost full;
  ASSERT_TRUE(play(full).has_value());
  const std::vector<FrameRecord>& records = full.frames();
  ASSERT_GT(records.size(), 20u);
  // Each stop replays the run up to it, so not every frame is tried: every frame of the start, the
  // first two frames of each new wait (its kind, scenario, block or window changes) and every ninth.
  const auto wait_of = [](const FrameRecord& r) {
    return std::tuple{r.wait.wait_kind, r.wait.scn, r.wait.blk, r.wait.choice_count, r.wait.window_hidden};
  };
  std::set<std::uint64_t> stops;
  for (std::uint64_t k = 1; k <= records.size(); ++k) {
    const bool new_wait = k > 1 && wait_of(records[k - 1]) != wait_of(records[k - 2]);
    if (k <= 30 || k % 9 == 0 || new_wait) {
      stops.insert(k);
      if (new_wait && k < records.size()) stops.insert(k + 1);
    }
  }
  for (const std::uint64_t k : stops) {
    FakeHost h;
    h.stop_at_present(k);
    ASSERT_TRUE(play(h).has_value()) << k;
    EXPECT_EQ(h.presents(), k) << k;
  }
}

}  // namespace
}  // namespace kovra::test
