/*
 * Runs short byte scripts through mirelo_run_block and checks where they go, what they change and
 * which frames and sounds they cause. with_block packs the bytes as block 1 of scenario 3 and
 * points the save point at it; the run takes its place, flags, picture and music from there. A
 * test therefore changes the save point after with_block, since each build makes a new state, and
 * reads the flags, executed() or the host's records afterwards. Where input is needed,
 * host.on_frame plays the user; resetting the host drops it, so it has to be set again.
 */
#include "core/games/mirelo/mirelo_script.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <limits>

#include "core/engine/resources.h"
#include "core/games/mirelo/mirelo_bookmark.h"
#include "core/games/mirelo/mirelo_commands.h"
#include "core/games/mirelo/mirelo_text.h"
#include "mirelo_fixture.h"
#include "support/choice_detours.h"
#include "support/temp_game_dir.h"

namespace kovra::test {
namespace {

using Kind = EngineInput::Kind;

// Block 1 of scenario 3 is the script under test; block 0 only ends.
class ScriptTest : public MireloTest {
 protected:
  // The three 255s mean no sprite, and with bg_no left at 0 the run shows no restored picture
  // first, so the frames counted are those the script itself causes.
  EngineState& with_block(const Bytes8& block, const std::vector<Bytes8>& messages = {ascii("$")},
                          EngineStartup startup = quick_startup()) {
    EngineState& s = build({scenario_file(3, {{0x00}, block}, messages)}, std::move(startup));
    s.save_point.scn = 3;
    s.save_point.blk = 1;
    s.save_point.character_no = {255, 255, 255};
    return s;
  }
  // Offsets from the block start of every executed opcode, oldest first.
  std::vector<std::uint64_t> executed() const {
    std::vector<std::uint64_t> out;
    // Recorded offsets are absolute, and block_start belongs to the block loaded last. After a
    // jump to another block the earlier differences mean nothing, so such a test looks at the
    // number of entries instead.
    for (const RecentOp& op : state_->recent_ops.in_order()) out.push_back(op.offset - state_->block_start);
    return out;
  }
};

// Numbers 0 and 1 are their own slots, and the upper pairs fit n - 62: 64 gives 2, 70 gives 8 and
// 75 gives 13. The bad numbers 2, 63 and 76 lie just outside these two ranges.
TEST_F(ScriptTest, FlagNumbersMapOntoTheFourteenSlots) {
  EngineState& s = build({});
  const std::vector<std::pair<std::uint8_t, std::size_t>> good = {{0, 0}, {1, 1}, {64, 2}, {70, 8}, {75, 13}};
  for (auto [n, slot] : good) {
    const auto r = mirelo_map_flag_number(s, n);
    ASSERT_TRUE(r.ok()) << int{n};
    EXPECT_EQ(*r, slot) << int{n};
  }
  for (std::uint8_t n : {2, 63, 76, 255}) {
    const auto r = mirelo_map_flag_number(s, n);
    ASSERT_FALSE(r.ok()) << int{n};
    EXPECT_EQ(r.error(), FlowCode(2));
    EXPECT_TRUE(logs.contains("bad flag no:" + std::to_string(n)));
  }
}

// One script with its flags and its path. Flags go into the save point but are checked in the live
// set, because a run starts by copying the former into the latter.
struct OpCase {
  const char* name;
  Bytes8 block;
  std::vector<std::pair<std::size_t, std::int32_t>> flags_before;  // save-point flag slots
  std::vector<std::uint64_t> executed;
  std::vector<std::pair<std::size_t, std::int32_t>> flags_after;  // live flag slots
};

TEST_F(ScriptTest, OpcodesStepAndBranchByTheirLengths) {
  // The jump d counts from the end of the 4-byte compare: 0x3D at 0 with d 2 goes to 4 + 2 = 6,
  // and 0x3E with d 10 goes to 14. The 0x06 bytes in between are one-byte steps that would appear
  // in executed if the jump fell short. In the wrapping case the maximum plus 1 is the minimum,
  // and the other 254 of the 255 come on top.
  const std::vector<OpCase> cases = {
      {"0x3D equal jumps d", {0x3D, 64, 5, 2, 0x06, 0x06, 0x06, 0xFF}, {{2, 5}}, {0, 6, 7}, {}},
      {"0x3D different goes on", {0x3D, 64, 5, 2, 0x06, 0x06, 0xFF}, {{2, 4}}, {0, 4, 5, 6}, {}},
      {"0x3D d 0 advances 4", {0x3D, 0, 0, 0, 0xFF}, {}, {0, 4}, {}},
      {"0x3E equal goes on", {0x3E, 75, 1, 10, 0xFF}, {{13, 1}}, {0, 4}, {}},
      {"0x3E different jumps d",
       {0x3E, 75, 1, 10, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0xFF},
       {{13, 2}},
       {0, 14},
       {}},
      {"0x47 sets, 0x48 adds", {0x47, 1, 200, 0x48, 1, 100, 0xFF}, {}, {0, 3, 6}, {{1, 300}}},
      {"0x48 wraps", {0x48, 65, 255, 0xFF}, {{3, std::numeric_limits<std::int32_t>::max()}}, {0, 3},
       {{3, std::numeric_limits<std::int32_t>::min() + 254}}},
      {"ignored operands",
       {0x03, 9, 0x5C, 9, 0x62, 9, 0x61, 9, 9, 0x06, 0x28, 0x5A, 0x60, 0x63, 0x64, 0x65, 0x66, 0x6F, 0x73, 0x7C, 0xFF},
       {},
       {0, 2, 4, 6, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
       {}},
      {"0x7E with slot 8 at 1", {0x7E, 0, 0xFF}, {{8, 1}, {0, 7}}, {0, 2}, {{0, 3}}},
      {"0x7E with slot 0 at 0", {0x7E, 0, 0xFF}, {}, {0, 2}, {{0, 2}}},
      {"0x7E otherwise", {0x7E, 0, 0xFF}, {{0, 7}}, {0, 2}, {{0, 1}}},
      {"script end reads 0x00", {0x06}, {}, {0, 1}, {}},
  };
  // 0x7E writes into the flag its operand names, here slot 0, and the value 3, 2 or 1 depends on
  // what slots 8 and 0 held before. A script without an end opcode reads 0x00 past its last byte
  // and stops there.
  for (const OpCase& c : cases) {
    SCOPED_TRACE(c.name);
    host = FakeHost{};
    with_block(c.block);
    // Has to follow with_block, which has just built a new game state.
    for (auto [slot, v] : c.flags_before) game().savepoint_flags[slot] = v;
    EXPECT_EQ(mirelo_run_block(*state_), FLOW_GO_ON);
    EXPECT_EQ(executed(), c.executed);
    for (auto [slot, v] : c.flags_after) EXPECT_EQ(game().flags[slot], v) << slot;
  }
}

// The opcodes that wait, show, play or branch: the position after each, with its operands. A click
// answers every wait (the ending's roll is skipped by it) and the choice takes its second line.
TEST_F(ScriptTest, EveryOpcodeGoesOnAfterItsOperands) {
  struct Case {
    const char* name;
    Bytes8 op;
    std::uint64_t next;  // offset of the opcode that runs next
  };
  // For 0x05, three bytes and two pairs end at 7, and the second pair's jump of 1 leads to 8. The
  // archive holds no pictures, so the picture opcodes also show that a missing image does not stop
  // a script.
  const std::vector<Case> cases = {
      {"0x01 ripple around a message", {0x01, 1, 0}, 3},
      {"0x01 message in the ripple", {0x01, 2, 0}, 3},
      {"0x01 animation A", {0x01, 3, 0}, 3},
      {"0x01 animation B", {0x01, 3, 1}, 3},
      {"0x01 message", {0x01, 4, 0}, 3},
      {"0x05 choice of two, second jumps 1", {0x05, 0, 2, 1, 0, 2, 1, 0x06}, 8},
      {"0x07 select point", {0x07}, 1},
      {"0x0A background", {0x0A, 7}, 2},
      {"0x14 show and erase", {0x14, 3}, 2},
      {"0x16 event picture", {0x16, 5}, 2},
      {"0x22 sprite at a position", {0x22, 0x21, 'r'}, 3},
      {"0x24 sprite in the centre", {0x24, 0x21, 'l'}, 3},
      {"0x38 show", {0x38, 1}, 2},
      {"0x54 message", {0x54, 1}, 2},
      {"0x6E music", {0x6E, 3}, 2},
      {"0x7D ending", {0x7D, 3}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host = FakeHost{};
    host.track_stopped_result = false;
    host.on_frame = [](const FrameRecord& f) -> std::optional<std::vector<EngineInput>> {
      if (f.wait.wait_kind == WaitKind::LINE_CHOICE) return std::vector<EngineInput>{EngineInput::choice(2)};
      return std::vector<EngineInput>{press(Kind::CLICK)};
    };
    Bytes8 block = c.op;
    block.push_back(0xFF);
    with_block(block, {ascii("$"), cat({glyph(1), ascii("$")}), cat({glyph(2), ascii("$")})});
    EXPECT_EQ(mirelo_run_block(*state_), FLOW_GO_ON);
    // Exactly two opcodes ran: the one under test and the 0xFF behind its operands. A wrong length
    // would run an operand as an opcode or step over the end.
    EXPECT_EQ(executed(), (std::vector<std::uint64_t>{0, c.next}));
  }
}

// 0x00 is stepped over, so the position ends at 2, one past the opcode, while 0xFF leaves the
// position on itself at 1.
TEST_F(ScriptTest, EndOpcodesLeaveThePositionAsTheyShould) {
  with_block({0x06, 0x00, 0x06});
  EXPECT_EQ(mirelo_run_block(*state_), FLOW_GO_ON);
  EXPECT_EQ(state_->script_position - state_->block_start, 2u);
  host = FakeHost{};
  with_block({0x06, 0xFF, 0x06});
  EXPECT_EQ(mirelo_run_block(*state_), FLOW_GO_ON);
  EXPECT_EQ(state_->script_position - state_->block_start, 1u);
  EXPECT_EQ(state_->progress->step_counter.load(), 2u);
  EXPECT_EQ(state_->progress->last_opcode.load(), 0xFF);
  EXPECT_EQ(state_->progress->scn.load(), 3);
  EXPECT_EQ(state_->progress->blk.load(), 1);
  // The progress record holds the absolute offset, not the one counted from the block start.
  EXPECT_EQ(state_->progress->offset.load(), state_->block_start + 1);
}

// An unknown opcode ends the script, not the game: the run still returns FLOW_GO_ON, and the 0x06
// after it is not executed.
TEST_F(ScriptTest, UnknownOpcodesAndSubcommandsEndTheRunWithAMessage) {
  with_block({0x06, 0x02, 0x06});
  EXPECT_EQ(mirelo_run_block(*state_), FLOW_GO_ON);
  const std::uint64_t at = state_->block_start + 1;
  EXPECT_TRUE(logs.contains(fmt::format("mirelo: unknown scenario opcode 0x02 at scn=3 blk=1 offset=0x{:x}", at)));
  EXPECT_EQ(state_->unhandled_opcodes.count(0x02), 1u);
  EXPECT_EQ(executed(), (std::vector<std::uint64_t>{0, 1}));

  host = FakeHost{};
  // The log capture outlives the rebuilt state, so it is emptied before the second message is
  // looked for.
  logs.clear();
  with_block({0x01, 0x05, 0x00, 0x06});
  EXPECT_EQ(mirelo_run_block(*state_), FLOW_GO_ON);
  EXPECT_TRUE(logs.contains(fmt::format("mirelo: unknown 0x01 subcommand 0x05 at scn=3 blk=1 offset=0x{:x}",
                                        state_->block_start)));
  // An unknown subcommand is filed under its opcode 0x01. Under 0x05 it would be mistaken for the
  // choice opcode.
  EXPECT_EQ(state_->unhandled_opcodes.count(0x01), 1u);
  EXPECT_EQ(state_->unhandled_opcodes.count(0x05), 0u);
}

TEST_F(ScriptTest, ABadFlagNumberEndsTheGameWithCodeTwo) {
  // Flag 63 is just below the upper range, and 76 further down is just above it. Both the setting
  // and the comparing opcode refuse a bad number, and unlike an unknown opcode this gives
  // FLOW_STOP.
  with_block({0x47, 63, 1, 0xFF});
  EXPECT_EQ(mirelo_run_block(*state_), FLOW_STOP);
  EXPECT_TRUE(logs.contains("bad flag no:63"));
  host = FakeHost{};
  with_block({0x3D, 76, 0, 0, 0xFF});
  EXPECT_EQ(mirelo_run_block(*state_), FLOW_STOP);
  EXPECT_TRUE(logs.contains("bad flag no:76"));
}

TEST_F(ScriptTest, NumberMaps) {
  // At 0 and 13 the map adds 2, at 14 it falls back to 2, and at 17 and 255 it adds 1. The 256 no
  // longer fits in a byte, so the result must not be narrowed.
  const std::vector<std::pair<std::int32_t, std::uint32_t>> tracks = {
      {0, 2}, {13, 15}, {14, 2}, {15, 17}, {16, 17}, {17, 18}, {255, 256}};
  for (auto [n, t] : tracks) EXPECT_EQ(mirelo_track_map(n), t) << n;
  // These pairs follow no simple formula, so 0 to 12 are listed one by one; 13 and 255 check that
  // larger numbers give 2.
  const std::vector<std::pair<std::int32_t, int>> effects = {{0, 6},  {1, 12}, {2, 11}, {3, 8},   {4, 9},
                                                             {5, 3},  {6, 4},  {7, 5},  {8, 7},   {9, 13},
                                                             {10, 10}, {11, 2}, {12, 3}, {13, 2}, {255, 2}};
  for (auto [e, k] : effects) EXPECT_EQ(mirelo_effect_map(e), k) << e;
}

TEST_F(ScriptTest, ReadMarksAreHighWaterMarksPerScenario) {
  // Message 1 has two glyphs: unread it waits a frame after each, read it is written at once.
  with_block({0x00}, {ascii("$"), cat({glyphs(1, 2), ascii("$")})});
  EngineState& s = *state_;
  // Loads the block without running it, so that mirelo_run_message can be called on its own.
  load_scenario_block(s, 3, 1);
  // The mark is one more than the highest message read: 1 means message 0 was read, so message 1
  // is still new and raises the mark to 2.
  game().seen_flag[3] = 1;
  EXPECT_EQ(mirelo_run_message(s, 1), FLOW_GO_ON);
  EXPECT_FALSE(s.read_before);
  EXPECT_EQ(game().seen_flag[3], 2);
  EXPECT_EQ(host.presents(), 3u);  // the dimming frame and one per glyph

  s.skip = true;  // a read message keeps skip mode on
  EXPECT_EQ(mirelo_run_message(s, 1), FLOW_GO_ON);
  EXPECT_TRUE(s.read_before);
  EXPECT_TRUE(s.skip);
  EXPECT_EQ(game().seen_flag[3], 2);
  // Still 3: the read message was written without presenting a frame.
  EXPECT_EQ(host.presents(), 3u);

  game().seen_flag[3] = 0;
  EXPECT_EQ(mirelo_run_message(s, 1), FLOW_GO_ON);
  EXPECT_FALSE(s.skip);  // an unread message ends it
  // Each of the three calls added an entry, whether the message had been read before or not.
  ASSERT_EQ(s.backlog.size(), 3u);
  EXPECT_EQ(s.backlog[2].scn, 3);
  EXPECT_EQ(s.backlog[2].blk, 1);
  EXPECT_EQ(s.backlog[2].message, 1);
}

TEST_F(ScriptTest, AChoiceDrawsItsOptionsAsLinksAndJumpsByTheChosenOffset) {
  // 05 q n (m1 j1) (m2 j2) (m3 j3): option 2 continues at 9 + j2 = 11.
  const Bytes8 block = {0x05, 0, 3, 1, 0, 2, 2, 3, 4, 0x06, 0x06, 0x06, 0xFF};
  std::vector<Bytes8> messages;
  for (std::uint32_t m = 0; m < 4; ++m) messages.push_back(cat({glyph(10 + m), ascii("r$")}));
  with_block(block, messages);
  TextPage during;
  host.on_frame = [&](const FrameRecord& f) -> std::optional<std::vector<EngineInput>> {
    if (f.wait.wait_kind != WaitKind::LINE_CHOICE) return std::nullopt;
    during = f.page;
    return std::vector<EngineInput>{EngineInput::choice(2)};
  };
  EXPECT_EQ(mirelo_run_block(*state_), FLOW_GO_ON);
  // Message m starts with glyph 10 + m, so row 0 holds the question and rows 1 to 3 the options.
  // The attribute is the link number, and 0 leaves the question as plain text.
  for (std::uint32_t row = 0; row < 4; ++row) {
    EXPECT_EQ(during.rows[row].cells[0].glyph, 10 + row);
    EXPECT_EQ(during.rows[row].cells[0].attr, row);
  }
  EXPECT_EQ(executed(), (std::vector<std::uint64_t>{0, 11, 12}));
  ASSERT_EQ(state_->backlog.size(), 2u);
  EXPECT_EQ(state_->backlog[0].message, 0);
  // Of the options just the taken one is logged, after the question; options 1 and 3 leave no
  // entry.
  EXPECT_EQ(state_->backlog[1].message, 2);
  EXPECT_EQ(state_->link_id, 0);
  EXPECT_EQ(state_->wait_counter, 1u);
}

// Input given to the in-game menu, its boxes or the backlog during a choice must not fall through
// to the choice's own lines. Each case names the line that must be taken in the end, and it is
// recognised by the last message in the backlog.
TEST_F(ScriptTest, AChoiceTakesNothingThatTheMenuItsBoxesOrTheBacklogTook) {
  TempGameDir dir;
  std::vector<Bytes8> messages;
  for (std::uint32_t m = 0; m < 3; ++m) messages.push_back(cat({glyph(10 + m), ascii("r$")}));
  for (const DetourCase& c : DETOUR_CASES) {
    with_block(choice_block(0x05, c.lines, 0xFF), messages);
    // Together with siori_no this points a save or load from the in-game menu at mirelo1.dat in
    // the temporary directory. Both belong to the new state and so are set again in each round.
    state_->save_root = dir.path().string();
    game().siori_no = 1;
    host.on_frame = play_detour(c, *state_->hooks->ingame_menu());
    EXPECT_EQ(mirelo_run_block(*state_), FLOW_GO_ON) << c.name;
    EXPECT_EQ(state_->backlog.back().message, c.taken) << c.name;
  }
}

TEST_F(ScriptTest, AfterEveryDetourTheLitLineIsTheOneReturnTakes) {
  TempGameDir dir;
  std::vector<Bytes8> messages;
  for (std::uint32_t m = 0; m < 4; ++m) messages.push_back(cat({glyph(10 + m), ascii("r$")}));
  for (const LitCase& c : LIT_CASES) {
    SCOPED_TRACE(c.name);
    host = FakeHost{};
    // Resetting the host drops this setting, so it is made again for each case.
    host.set_keep_pixels(true);
    with_block(choice_block(0x05, c.lines, 0xFF), messages);
    show_lit_lines(*state_);
    state_->save_root = dir.path().string();
    game().siori_no = 1;
    host.on_frame = play_lit_probe(c, *state_->hooks->ingame_menu(), 1, *state_);
    EXPECT_EQ(mirelo_run_block(*state_), FLOW_GO_ON);
    // The expected message is worked out from the line lit after the detour, so the line drawn as
    // lit and the line Return takes are held to the same answer.
    EXPECT_EQ(state_->backlog.back().message, lit_probe(c.lines, c.lit_after).second);
  }
}

TEST_F(ScriptTest, AJumpCycleWithoutFramesEndsTheGameWithAnEngineFault) {
  // The block jumps to its own start: no step ever reaches a frame.
  with_block({0x06, 0x04, 3, 1});
  // A low bound keeps the test short. 0x06 has the odd steps and 0x04 the even ones, so after 1000
  // steps the next opcode is 0x06 at the block start, which is what the message names.
  state_->max_steps_without_frame = 1000;
  EXPECT_THROW((void)mirelo_run_block(*state_), EngineFault);
  // The whole log is compared, so the fault must leave exactly one line.
  EXPECT_EQ(logs.texts(), std::vector<std::string>{"script ran 1000 opcodes without a frame: scn=3 blk=1 offset=0x" +
                                                   fmt::format("{:x}", state_->block_start) + " opcode=0x06"});
}

// Skip mode presents no frame over any stretch of text: only the script's opcodes count toward the
// frameless bound, never the characters of the messages.
TEST_F(ScriptTest, ForceSkipOverThousandsOfLongMessagesRunsOn) {
  const std::vector<Bytes8> messages(10, cat({glyphs(1, 100), ascii("p$")}));
  Bytes8 block;
  // With 100 glyphs to a message this makes 300,000 glyphs, against 3001 opcodes counting the
  // final 0xFF.
  for (int i = 0; i < 3000; ++i) block.insert(block.end(), {0x54, static_cast<std::uint8_t>(i % 10)});
  block.push_back(0xFF);
  with_block(block, messages);
  state_->skip = true;
  // Skip mode alone ends at an unread message, and the ten messages are unread at first.
  state_->force_skip = true;
  EXPECT_EQ(mirelo_run_block(*state_), FLOW_GO_ON);
  // The 0xFF lies at 3000 * 2 = 6000, so reaching it shows that the whole block was run.
  EXPECT_EQ(executed().back(), block.size() - 1);
  EXPECT_LE(state_->steps_without_frame, 3001u);
}

TEST_F(ScriptTest, SavePointFollowsBlockStartsAndPageBreaksAndBeforeGoesBackToTheSelectPoint) {
  // 0: flag 64 = 9; 3: select point; 4: flag 64 = 8; 7: message 0 with a page break; 9: flag 64 = 7.
  with_block({0x47, 64, 9, 0x07, 0x47, 64, 8, 0x54, 0, 0x47, 64, 7, 0xFF}, {cat({glyph(5), ascii("p$")})});
  host.on_frame = [](const FrameRecord& f) -> std::optional<std::vector<EngineInput>> {
    if (f.wait.wait_kind == WaitKind::PAGE_END) return std::vector<EngineInput>{press(Kind::CLICK)};
    return std::nullopt;
  };
  EXPECT_EQ(mirelo_run_block(*state_), FLOW_GO_ON);
  EngineState& s = *state_;
  // The select point is the offset of 0x07 itself, not of the opcode after it, and its flags are
  // those of that moment, with flag 64 in slot 2 still at 9.
  EXPECT_EQ(s.select_point.scn_offset, 3);
  EXPECT_EQ(game().selectpoint_flags[2], 9);
  // The page break moves the save point past the message opcode, 7 + 2 = 9, and copies the flags
  // as they stand, with slot 2 at 8. The later set to 7 reaches the live flags alone, as no
  // further page break follows.
  EXPECT_EQ(s.save_point.scn_offset, 9);
  EXPECT_EQ(s.save_point.scn, 3);
  EXPECT_EQ(s.save_point.blk, 1);
  EXPECT_EQ(game().savepoint_flags[2], 8);
  EXPECT_EQ(game().flags[2], 7);

  // The scene point and its flags must be copied together; with one alone the script would resume
  // with flags from another moment.
  EXPECT_EQ(mirelo_host_command(s, "before"), FLOW_GO_ON);
  EXPECT_EQ(s.save_point, s.select_point);
  EXPECT_EQ(game().savepoint_flags, game().selectpoint_flags);
}

TEST_F(ScriptTest, ARunRestoresTheSavedPictureAndQueuesItsMusicForTheScriptsFirstShow) {
  with_block({0x38, 11, 0xFF});
  EngineState& s = *state_;
  s.save_point.bg_no = 7;
  s.save_point.bg_type = 2;
  s.save_point.character_no = {0x21, 255, 255};
  // This is already a track number: it is played as 5, whereas mirelo_track_map would turn 5 into
  // 7.
  s.save_point.current_music = 5;
  host.track_stopped_result = false;  // the track keeps playing, so the loop never restarts it
  EXPECT_EQ(mirelo_run_block(s), FLOW_GO_ON);
  EXPECT_TRUE(logs.contains("can't find image:KEB_S07.QKG"));
  EXPECT_TRUE(logs.contains("can't find image:KEB_C21.QKG"));
  EXPECT_EQ(s.character_no, (std::array<std::int32_t, 3>{0x21, 255, 255}));
  // The restoring show (1 + 30 frames) comes before the music, the script's show starts it.
  const auto& audio = host.audio_log();
  EXPECT_EQ(std::count(audio.begin(), audio.end(), "play_track 5"), 1);
  EXPECT_EQ(s.music_track, 5u);
  EXPECT_TRUE(s.music_loop);
  // Two shows of 31 frames each, one for the restored picture and one for the script's 0x38.
  EXPECT_EQ(host.presents(), 62u);

  host = FakeHost{};
  with_block({0xFF});
  state_->save_point.current_music = 5;
  EXPECT_EQ(mirelo_run_block(*state_), FLOW_GO_ON);
  EXPECT_EQ(host.presents(), 0u);  // bg_no 0: nothing is shown
  EXPECT_TRUE(host.audio_log().empty());
  // Without a show the track is left waiting in the queue, and no sound call is made for it.
  EXPECT_EQ(state_->queued_track, 5u);
}

TEST_F(ScriptTest, TheEndingPlaysTheStaffRollAndWritesTheFreshSavePoint) {
  TempGameDir dir;
  EngineStartup startup = quick_startup();
  startup.save_root = dir.path().string();
  with_block({0x7D, 3, 0xFF}, {ascii("$")}, startup);
  // Distinct values, so that those found in the file tell which slots were kept.
  for (std::size_t i = 0; i < MIRELO_FLAG_SLOTS; ++i) game().savepoint_flags[i] = static_cast<std::int32_t>(i + 1);
  game().siori_no = 2;
  std::uint8_t in_ending = 0;
  host.on_frame = [&](const FrameRecord& f) -> std::optional<std::vector<EngineInput>> {
    // Collected over the frames, because the flag is off again by the time the run returns.
    in_ending |= f.wait.in_ending;
    if (f.frame == 1) return std::vector<EngineInput>{press(Kind::CLICK)};
    return std::nullopt;
  };
  host.set_frame_budget(200);
  EXPECT_EQ(mirelo_run_block(*state_), FLOW_GO_ON);
  EXPECT_EQ(in_ending, 1);
  EXPECT_FALSE(state_->in_ending);
  EXPECT_EQ(state_->ending_counter, 1u);
  // Operand 3 goes through the track map, 3 + 2 = 5, as with 0x6E, but the ending plays its track
  // without looping.
  EXPECT_EQ(state_->music_track, 5u);
  EXPECT_FALSE(state_->music_loop);
  EXPECT_EQ(state_->save_point, mirelo_fresh_save_point());

  const Bytes8 file = read_file_bytes(dir.path() / "mirelo2.dat");
  // The scene's 12 bytes, 205 read marks and 14 flags make 231, and one more byte follows them.
  ASSERT_EQ(file.size(), 232u);
  // Flag slots at 217: 0, 1, 7, 8 keep the live values 1, 2, 8, 9; the others are 0.
  const Bytes8 flags(file.begin() + 217, file.begin() + 231);
  EXPECT_EQ(flags, (Bytes8{1, 2, 0, 0, 0, 0, 0, 8, 9, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Bytes8(file.begin(), file.begin() + 12), (Bytes8{0, 1, 0, 0, 0, 0, 2, 0, 0, 255, 255, 255}));
}

TEST_F(ScriptTest, SceneOpcodesPrepareAndShowTheStage) {
  struct Case {
    const char* name;
    Bytes8 block;
    // Called after the block has run and before the next round replaces the host and the state it
    // reads.
    std::function<void(EngineState&)> check;
  };
  // The sprite cases show how character_no is indexed: position r is entry 1 and the centre is
  // entry 2. 0x24 uses the centre even though its second operand is l.
  const std::vector<Case> cases = {
      {"0x0A loads a background without showing it", {0x0A, 7, 0xFF},
       [this](EngineState& s) {
         EXPECT_EQ(s.bg_no, 7);
         EXPECT_EQ(s.bg_type, 2);
         // The archive has no pictures, so the missing key is the proof that the load was tried.
         EXPECT_EQ(s.missing.keys().back(), "pak:KEB_S07.QKG");
         EXPECT_EQ(host.presents(), 0u);
       }},
      {"0x16 shows an event picture of the second series", {0x16, 5, 0xFF},
       [this](EngineState& s) {
         EXPECT_EQ(s.bg_type, 1);
         EXPECT_EQ(s.bg_no, 5);
         // The transition counts one frame because transitions are off in these states; the hold
         // keeps its 30.
         EXPECT_EQ(host.presents(), 1u + 1u + 30u);  // show step, transition, hold
       }},
      {"0x22 puts a sprite at a position", {0x22, 0x21, 'r', 0xFF},
       [](EngineState& s) { EXPECT_EQ(s.character_no, (std::array<std::int32_t, 3>{255, 0x21, 255})); }},
      {"0x24 puts a sprite in the centre", {0x24, 0x21, 'l', 0xFF},
       [](EngineState& s) { EXPECT_EQ(s.character_no, (std::array<std::int32_t, 3>{255, 255, 0x21})); }},
      {"0x6E plays looping music by the track map", {0x6E, 3, 0xFF},
       [this](EngineState& s) {
         EXPECT_EQ(host.audio_log(), (std::vector<std::string>{"set_track_volume 255", "play_track 5"}));
         EXPECT_TRUE(s.music_loop);
       }},
      {"0x14 shows then erases", {0x14, 0, 0xFF},
       [this](EngineState& s) {
         EXPECT_EQ(host.presents(), 2u);  // the show step's frame and the one-frame erase
         EXPECT_EQ(s.canvas.palette_count, 0);
       }},
      {"0x04 continues in another scenario's block", {0x04, 4, 2},
       [this](EngineState& s) {
         EXPECT_EQ(s.scn, 4);
         EXPECT_EQ(s.blk, 2);
         EXPECT_EQ(executed().size(), 3u);  // the jump, 0x06 and the end in block 2 of scenario 4
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host = FakeHost{};
    host.track_stopped_result = false;
    build({scenario_file(3, {{0x00}, c.block}, {ascii("$")}), scenario_file(4, {{0x00}, {0x00}, {0x06, 0xFF}}, {})});
    // The fresh save point already names block 1, so just the scenario number has to be changed.
    state_->save_point = mirelo_fresh_save_point();
    state_->save_point.scn = 3;
    EXPECT_EQ(mirelo_run_block(*state_), FLOW_GO_ON);
    c.check(*state_);
  }
}

TEST_F(ScriptTest, PictureEffectsRunTheRippleAndTheAnimations) {
  with_block({0x01, 1, 0, 0xFF}, {cat({glyph(1), ascii("$")})});
  bool rippled = false;
  host.on_frame = [&](const FrameRecord&) -> std::optional<std::vector<EngineInput>> {
    // The effect is in place only while the script runs, so it is sampled on each frame; after the
    // run both it and the wave phase must be reset.
    rippled |= state_->frame_effect.has_value() && state_->frame_effect->name == "sin";
    return std::nullopt;
  };
  EXPECT_EQ(mirelo_run_block(*state_), FLOW_GO_ON);
  EXPECT_TRUE(rippled);
  EXPECT_FALSE(state_->frame_effect.has_value());
  EXPECT_EQ(state_->wave_phase, 0);

  // List A holds the sound step twice, list B once.
  for (auto [x, sounds] : std::vector<std::pair<std::uint8_t, long>>{{0, 2}, {1, 1}}) {
    host = FakeHost{};
    with_block({0x01, 3, x, 0xFF});
    EXPECT_EQ(mirelo_run_block(*state_), FLOW_GO_ON);
    const auto& audio = host.audio_log();
    EXPECT_EQ(std::count(audio.begin(), audio.end(), "play_pcm"), sounds) << int{x};
  }
}

TEST_F(ScriptTest, AnAutoModeChoiceTakesARandomLineAfterItsIdleFrames) {
  EngineStartup startup = quick_startup();
  startup.auto_mode = true;
  startup.seed = 99;
  // The engine's generator written out: the first draw picks the line.
  std::uint64_t x = (startup.seed & ~std::uint64_t{1}) ^ 0x9E3779B97F4A7C15ull;
  // This is one xorshift64* step. The seed's lowest bit was masked off above, so 99 and 98 would
  // give the same line, and the final shift by 33 leaves 31 bits.
  x ^= x >> 12;
  x ^= x << 25;
  x ^= x >> 27;
  const std::uint64_t r = (x * 0x2545F4914F6CDD1Dull) >> 33;
  const auto line = static_cast<std::uint64_t>(static_cast<double>(r) / 2147483648.0 * 3) + 1;
  // Option k jumps by 2(k - 1), landing on the message opcode of line k.
  const Bytes8 block = {0x05, 0, 3, 1, 0, 2, 2, 3, 4, 0x54, 1, 0x54, 2, 0x54, 3, 0xFF};
  with_block(block, {ascii("$"), ascii("$"), ascii("$"), ascii("$")}, startup);
  EXPECT_EQ(mirelo_run_block(*state_), FLOW_GO_ON);
  EXPECT_EQ(executed()[1], 9 + 2 * (line - 1));
  // Entry 0 is the question, and the taken option is logged right after it. Message k belongs to
  // option k, so the number is the line.
  EXPECT_EQ(state_->backlog[1].message, static_cast<std::int32_t>(line));
}

TEST_F(ScriptTest, AutoModeTakingWithNothingHighlightedTakesTheFirstOption) {
  // 0x05 q=0 n=2 (1,0) (2,3): option 1 goes on at 7 (flag 1 = 9), option 2 at 10 (the end).
  const Bytes8 block = {0x05, 0, 2, 1, 0, 2, 3, 0x47, 1, 9, 0xFF};
  with_block(block, {cat({glyph(10), ascii("r$")}), cat({glyph(11), ascii("r$")}), cat({glyph(12), ascii("$")})});
  state_->auto_mode = true;
  int choice_frames = 0;
  // After the random highlight, the pointer moves onto the question's plain text and removes it.
  host.on_frame = [&](const FrameRecord& f) -> std::optional<std::vector<EngineInput>> {
    // Only choice frames are counted, since the first half of the condition decides for the others
    // and leaves the counter alone.
    if (f.wait.wait_kind != WaitKind::LINE_CHOICE || ++choice_frames != 40) return std::nullopt;
    return std::vector<EngineInput>{EngineInput::pointer(20, 10)};
  };
  EXPECT_EQ(mirelo_run_block(*state_), FLOW_GO_ON);
  EXPECT_EQ(executed(), (std::vector<std::uint64_t>{0, 7, 10}));
  // Option 2 would have jumped straight to the end at 10 and left this flag unset.
  EXPECT_EQ(game().flags[1], 9);
  EXPECT_EQ(state_->backlog.back().message, 1);
}

TEST_F(ScriptTest, TheBacklogOpenedFromALineWaitReplaysAndRefreshesTheSavePoint) {
  with_block({0x54, 0, 0x54, 1, 0xFF}, {cat({glyph(7), ascii("$")}), cat({glyph(8), ascii("K$")})});
  TextPage backlog_page;
  int step = 0;
  host.on_frame = [&](const FrameRecord& f) -> std::optional<std::vector<EngineInput>> {
    if (f.wait.wait_kind != WaitKind::LINE_END) return std::nullopt;
    // The open backlog waits with the same kind as the line itself, so a step counter tells the
    // two apart: UP opens it, CANCEL closes it, and the click then ends the line wait.
    switch (step++) {
      case 0:
        return std::vector<EngineInput>{press(Kind::UP)};
      case 1:
        backlog_page = f.page;
        return std::vector<EngineInput>{press(Kind::CANCEL)};
      default:
        return std::vector<EngineInput>{press(Kind::CLICK)};
    }
  };
  EXPECT_EQ(mirelo_run_block(*state_), FLOW_GO_ON);
  // Glyph 7 is message 0, the one before the message that was waiting. Glyphs 3 and 4 are the
  // arrows ↑ and ↓ of MIRELO_FONT, in column 25 of rows 0 and 11.
  EXPECT_EQ(backlog_page.rows[0].cells[0].glyph, 7u);
  EXPECT_EQ(backlog_page.rows[0].cells[25].glyph, 3u);
  EXPECT_EQ(backlog_page.rows[11].cells[25].glyph, 4u);
  // The block was reloaded when the backlog closed: the save point moved to the step after.
  EXPECT_EQ(state_->save_point.scn_offset, 4);
}

TEST_F(ScriptTest, StoppingAtAnyFrameEndsTheRunWithCodeTwo) {
  // A message with a line wait and a page break, a choice of two, a sprite show.
  const Bytes8 block = {0x54, 0, 0x05, 1, 2, 2, 0, 2, 0, 0x22, 0x10, 'l', 0xFF};
  const std::vector<Bytes8> messages = {cat({glyphs(1, 3), ascii("K"), glyphs(4, 2), ascii("p$")}),
                                        cat({glyph(9), ascii("r$")}), cat({glyph(10), ascii("r$")})};
  const auto answer = [](const FrameRecord& f) -> std::optional<std::vector<EngineInput>> {
    if (f.wait.wait_kind == WaitKind::LINE_CHOICE) return std::vector<EngineInput>{EngineInput::choice(1)};
    if (f.wait.in_click_wait != 0) return std::vector<EngineInput>{press(Kind::CLICK)};
    return std::nullopt;
  };
  with_block(block, messages);
  host.on_frame = answer;
  ASSERT_EQ(mirelo_run_block(*state_), FLOW_GO_ON);
  // The first pass runs to the end to count its frames. The loop then repeats the same script with
  // the same answers, so frame k is the same frame in each pass, and stops it there.
  const std::uint64_t total = host.presents();
  // Makes sure the run was long enough to pass through its waits and the show, or the loop would
  // prove little.
  ASSERT_GT(total, 40u);
  for (std::uint64_t k = 1; k <= total; ++k) {
    host = FakeHost{};
    with_block(block, messages);
    host.on_frame = answer;
    host.stop_at_present(k);
    EXPECT_EQ(mirelo_run_block(*state_), FLOW_STOP) << k;
    // Nothing more may be presented once the host has stopped, whichever wait or show was running
    // at that frame.
    EXPECT_EQ(host.presents(), k);
  }
}

}  // namespace
}  // namespace kovra::test
