/*
 * Checks what the engine reports about itself. Most tests build an EngineState with the builder
 * and a fake host, change it through the engine's own functions, then read it back with
 * build_state_snapshot. The snapshot is a copy taken at the call, so a test has to make its
 * changes first and take a new snapshot after a later change. The remaining tests need no engine
 * state: they cover the step progress record, the reading of save files by name and length, and
 * the menu captions.
 */
#include "core/engine/snapshot.h"

#include <gtest/gtest.h>

#include "core/engine/resources.h"
#include "core/games/game_registry.h"
#include "core/games/mirelo/mirelo_hooks.h"
#include "core/games/palvane/palvane_hooks.h"
#include "support/engine_state_builder.h"
#include "support/fake_game.h"
#include "support/fake_host.h"

namespace kovra {
namespace {

// FNV-1a 64 over bytes, as its definition states it.
std::uint64_t fnv(const std::vector<std::uint8_t>& bytes) {
  // The XOR comes before the multiplication, which is what sets FNV-1a apart from FNV-1. The
  // product wraps modulo 2^64, so the type has to stay unsigned and 64 bits wide.
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

// A state built in a test body is a local there, so it is gone before the host that it was built
// with.
struct Snapshot : testing::Test {
  test::FakeGame game;
  test::FakeHost host;
};

TEST_F(Snapshot, BeforeAnyOpcode) {
  auto s = test::EngineStateBuilder(MIRELO_PROFILE).archive({{"A.DAT", {1}}}).build(host);
  const StateSnapshot snap = build_state_snapshot(*s);
  EXPECT_EQ(snap.scenario_file, "scn000.dat");
  EXPECT_TRUE(snap.recent_ops.empty());
  EXPECT_TRUE(snap.unhandled_opcodes.empty());
  EXPECT_TRUE(snap.missing_resources.empty());
  EXPECT_EQ(snap.progress_step_counter, 0u);
  EXPECT_EQ(snap.progress_offset, 0u);
  EXPECT_EQ(snap.wait_counter + snap.run_counter + snap.ending_counter + snap.backlog_length, 0u);
  EXPECT_EQ(snap.main_archive, "KEB_DATA.PAK");
  EXPECT_EQ(snap.main_archive_entries, 12u);  // padded to 12 entries
  EXPECT_FALSE(snap.second_archive.has_value());
  EXPECT_EQ(snap.second_archive_entries, 0u);
  EXPECT_EQ(snap.character_no, (std::array<std::int32_t, 3>{255, 255, 255}));
  EXPECT_EQ(snap.save_point, ScenePoint{});
  EXPECT_EQ(snap.wait_kind, WaitKind::NONE);
  EXPECT_EQ(snap.bg_type, 2);
}

TEST_F(Snapshot, RecentOpsOldestFirst) {
  struct Case {
    int pushes;
    std::size_t size;
    std::uint64_t first;
  };
  // The list keeps the newest 64 entries. With 70 pushes 1 to 6 drop out and 7 is the oldest; with
  // 129, more than two full rounds, the oldest is 129 - 64 + 1 = 66. Exactly 64 pushes lose
  // nothing.
  for (const Case c : {Case{3, 3, 1}, Case{64, 64, 1}, Case{70, 64, 7}, Case{129, 64, 66}}) {
    SCOPED_TRACE(c.pushes);
    auto s = test::EngineStateBuilder(MIRELO_PROFILE).build(host);
    // push_recent_op is given just an offset and an opcode, so the scene and block of each entry
    // have to come from the state. The negative block shows that its sign is kept.
    s->scn = 4;
    s->blk = -2;
    for (int i = 1; i <= c.pushes; ++i) push_recent_op(*s, static_cast<std::uint64_t>(i), static_cast<std::uint8_t>(i));
    const auto ops = build_state_snapshot(*s).recent_ops;
    ASSERT_EQ(ops.size(), c.size);
    for (std::size_t i = 0; i < ops.size(); ++i) {
      EXPECT_EQ(ops[i].offset, c.first + i);
      EXPECT_EQ(ops[i].opcode, static_cast<std::uint8_t>(c.first + i));
      EXPECT_EQ(ops[i].scn, 4);
      EXPECT_EQ(ops[i].blk, -2);
    }
  }
}

TEST_F(Snapshot, CopiesStoresProgressAndDigest) {
  auto s = test::EngineStateBuilder(PALVANE_PROFILE).archive({{"A.DAT", {1}}}).second_archive({}).build(host);
  s->game.get<test::FakeGamePart>().registers = {1, 2};
  // The higher opcode is noted first and twice, so the expected list shows both the counting and
  // the order by opcode, not by first sight.
  note_unknown_opcode(*s, 0x30);
  note_unknown_opcode(*s, 0x05);
  note_unknown_opcode(*s, 0x30);
  log_missing_resource(*s, "pak:A");
  log_missing_resource(*s, "scn:B");
  // The progress record, the state and the select point get different scene numbers (7, 26 and 9),
  // so a snapshot field filled from the wrong source fails.
  note_step_progress(*s->progress, 7, 3, 0x1234, 0x42);
  // The palvane name holds the scene number as four lower-case hex digits: 26 is 0x1a, which gives
  // 001a.SCN.
  s->scn = 26;
  s->select_point.scn = 9;
  s->backlog.resize(4);
  const StateSnapshot snap = build_state_snapshot(*s);
  EXPECT_EQ(snap.scenario_file, "001a.SCN");
  EXPECT_EQ(snap.unhandled_opcodes,
            (std::vector<std::pair<std::uint8_t, std::uint64_t>>{{0x05, 1}, {0x30, 2}}));
  EXPECT_EQ(snap.missing_resources, (std::vector<std::string>{"pak:A", "scn:B"}));
  EXPECT_EQ(snap.progress_step_counter, 1u);
  EXPECT_EQ(snap.progress_scn, 7);
  EXPECT_EQ(snap.progress_blk, 3);
  EXPECT_EQ(snap.progress_offset, 0x1234u);
  EXPECT_EQ(snap.progress_opcode, 0x42);
  EXPECT_EQ(snap.select_point.scn, 9);
  EXPECT_EQ(snap.backlog_length, 4u);
  EXPECT_EQ(snap.second_archive, std::optional<std::string>("GOSR3SCN.PAK"));
  EXPECT_EQ(snap.second_archive_entries, 12u);
  EXPECT_EQ(snap.digest.registers, (std::vector<std::int32_t>{1, 2}));
  // The digest runs over the registers as 32-bit little-endian values, so 1 becomes the bytes 1,
  // 0, 0, 0.
  EXPECT_EQ(snap.digest.registers_digest, fnv({1, 0, 0, 0, 2, 0, 0, 0}));

  // A negative scene number has no scenario file, and the name is then left blank.
  s->scn = -1;
  EXPECT_EQ(build_state_snapshot(*s).scenario_file, "");
}

TEST(StepProgress, OffsetSaturatesAndNegativePositionsHaveNoOpcode) {
  struct Case {
    std::int64_t position;
    std::uint8_t opcode;
    std::uint32_t offset;
    std::uint8_t stored_opcode;
  };
  // 0xFFFFFFFE still fits and is stored as it is, while a position above 32 bits ends at
  // 0xFFFFFFFF. A position of -1 gives that same offset, but its opcode is stored as 0 although 9
  // is passed.
  const Case cases[] = {{0, 9, 0, 9}, {0xFFFFFFFEll, 9, 0xFFFFFFFEu, 9}, {0x1FFFFFFFFll, 9, 0xFFFFFFFFu, 9},
                        {-1, 9, 0xFFFFFFFFu, 0}};
  // One record serves all the cases. The counter must therefore rise for the negative position
  // too, and the 0 expected there has to overwrite the 9 left by the case before.
  StepProgress progress;
  std::uint64_t steps = 0;
  for (const Case c : cases) {
    note_step_progress(progress, 1, 2, c.position, c.opcode);
    EXPECT_EQ(progress.offset.load(), c.offset);
    EXPECT_EQ(progress.last_opcode.load(), c.stored_opcode);
    EXPECT_EQ(progress.step_counter.load(), ++steps);
  }
}

TEST(InspectSave, DescribesBookmarksByNameAndLength) {
  struct Case {
    std::string name;
    std::size_t length;
    bool recognised;
    std::optional<std::int32_t> slot;
    bool has_point;
    bool complete;
    GameKind game;
  };
  // The name decides the game and the slot, the length decides completeness. A dravoli file of 287
  // bytes is one too long and so not complete, while a short mirelo file is still recognised and
  // has a point. The name palvane99.dat has neither slot nor point and needs 341 bytes, not the
  // 274 of palvane2.dat. A length that fits mirelo does not help notes.txt.
  const Case cases[] = {
      {"palvane99.dat", 341, true, std::nullopt, false, true, GameKind::PALVANE},
      {"palvane99.dat", 274, true, std::nullopt, false, false, GameKind::PALVANE},
      {"palvane2.dat", 274, true, 2, true, true, GameKind::PALVANE},
      {"mirelo3.dat", 100, true, 3, true, false, GameKind::MIRELO},
      {"mirelo3.dat", 232, true, 3, true, true, GameKind::MIRELO},
      {"dravoli0.dat", 286, true, 0, true, true, GameKind::DRAVOLI},
      {"dravoli0.dat", 287, true, 0, true, false, GameKind::DRAVOLI},
      {"notes.txt", 232, false, std::nullopt, false, false, GameKind::MIRELO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + std::to_string(c.length));
    // The same filler goes into each file, so differences between the results come from name and
    // length alone.
    const std::vector<std::uint8_t> bytes(c.length, 0xAB);
    const auto info = inspect_save(game_list(), c.name, bytes);
    ASSERT_EQ(info.has_value(), c.recognised);
    if (!info) continue;
    EXPECT_EQ(info->slot, c.slot);
    EXPECT_EQ(info->point.has_value(), c.has_point);
    EXPECT_EQ(info->complete, c.complete);
    EXPECT_EQ(info->game, c.game);
  }
}

TEST(MenuCaption, ExactIdsOnly) {
  // An id that is not matched exactly comes back as its own caption: a capital or a trailing blank
  // is enough to miss the entry for load.
  const std::pair<std::string, std::string> cases[] = {
      {"end", "End GAME"},       {"load", "Load Data"},          {"save", "Save Data"},
      {"image", "View Image"},   {"title", "Go To Title"},       {"select", "Skip till Choice"},
      {"before", "Previous Choice"}, {"screen", "Full Screen Mode"}, {"window", "Window Mode"},
      {"Load", "Load"},          {"load ", "load "},             {"", ""},
  };
  for (const auto& [id, caption] : cases) EXPECT_EQ(menu_caption(id), caption) << id;
}

}  // namespace
}  // namespace kovra
