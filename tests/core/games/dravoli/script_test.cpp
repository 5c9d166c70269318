#include "core/games/dravoli/dravoli_script.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>

#include "core/games/dravoli/dravoli_bookmark.h"
#include "core/games/dravoli/dravoli_stage.h"
#include "dravoli_fixture.h"
#include "support/choice_detours.h"
#include "support/temp_game_dir.h"

namespace kovra::test {
namespace {

// Block 1 of scenario 3 is the script under test; block 0 only ends.
class DravoliScriptTest : public DravoliTest {
 protected:
  EngineState& with_block(const Bytes8& block, const std::vector<Bytes8>& messages = {{0xAF}},
                          std::vector<PackFile> files = {}) {
    files.push_back(scenario_file(3, {{0x20}, block}, messages));
    EngineState& s = build(files);
    s.save_point = dravoli_fresh_save_point();
    s.save_point.scn = 3;
    return s;
  }
  // Offsets from the block start of every executed opcode, oldest first.
  std::vector<std::uint64_t> executed() const {
    std::vector<std::uint64_t> out;
    for (const RecentOp& op : state_->recent_ops.in_order()) out.push_back(op.offset - state_->block_start);
    return out;
  }
};

struct OpCase {
  const char* name;
  Bytes8 block;
  std::vector<std::pair<std::size_t, std::int32_t>> savepoint_flags;  // flag number, value
  std::vector<std::uint64_t> executed;
  std::vector<std::pair<std::size_t, std::int32_t>> words_after;
};

TEST_F(DravoliScriptTest, OpcodesStepAndBranchByTheirLengths) {
  const std::vector<OpCase> cases = {
      {"'A' equal jumps d", {0x41, 3, 5, 2, 0x52, 0x52, 0x52, 0x20}, {{3, 5}}, {0, 6, 7}, {}},
      {"'A' different goes on", {0x41, 3, 5, 2, 0x52, 0x52, 0x20}, {{3, 4}}, {0, 4, 5, 6}, {}},
      {"'A' distance 0", {0x41, 3, 5, 0, 0x20}, {{3, 5}}, {0, 4}, {}},
      {"'A' on operand 90 reads 0", {0x41, 90, 0, 1, 0x52, 0x20}, {}, {0, 5}, {}},
      {"'B' different jumps d", {0x42, 's', 1, 1, 0x52, 0x20}, {}, {0, 5}, {}},
      {"'B' equal goes on", {0x42, 's', 1, 1, 0x52, 0x20}, {{27, 1}}, {0, 4, 5}, {}},
      {"'K' on 's' and 86", {0x4B, 's', 5, 0x4B, 86, 7, 0x20}, {}, {0, 3, 6}, {{221, 5}, {280, 7}}},
      {"'K' on 90 writes nothing", {0x4B, 90, 7, 0x20}, {}, {0, 3}, {{280, 0}, {279, 0}}},
      {"'R' and 0x94", {0x52, 0x94, 0x20}, {}, {0, 1, 2}, {}},
      {"0x27 select point", {0x27, 0x20}, {}, {0, 1}, {}},
      {"'Q' message", {0x51, 0, 0x20}, {}, {0, 2}, {}},
      {"0x96 marks ending 3", {0x96, 3, 0x20}, {}, {0, 2}, {{180, 1}, {221, 0}}},
      {"0x96 marks ending 103 in word 280", {0x96, 103, 0x20}, {{5, 1}}, {0, 2}, {{280, 1}, {221, 0}}},
      {"0x96 with e 200 marks nothing", {0x96, 200, 0x20}, {{5, 1}}, {0, 2}, {{221, 0}}},
      {"command bytes run too", {0x64, 0x31, 9, 0x20}, {}, {0, 1, 3}, {}},
      {"script end reads 0 and stops", {0x52}, {}, {0, 1}, {}},
  };
  for (const OpCase& c : cases) {
    SCOPED_TRACE(c.name);
    host = FakeHost{};
    with_block(c.block);
    for (auto [f, v] : c.savepoint_flags) vars()[SAVEPOINT_FLAGS + f] = v;
    EXPECT_EQ(dravoli_run_block(*state_), FLOW_GO_ON);
    EXPECT_EQ(executed(), c.executed);
    for (auto [w, v] : c.words_after) EXPECT_EQ(vars()[w], v) << w;
  }
}

TEST_F(DravoliScriptTest, EndingFlagWithEverythingClearRaisesFlagS) {
  // Ending 200 marks nothing, so the 68 words from the first ending flag stay 0.
  with_block({0x96, 200, 0x20});
  EXPECT_EQ(dravoli_run_block(*state_), FLOW_GO_ON);
  EXPECT_EQ(vars()[221], 1);
  for (std::size_t w = 177; w < 194; ++w) EXPECT_EQ(vars()[w], 0) << w;
}

TEST_F(DravoliScriptTest, StepsRecordProgressAndTheSavePoint) {
  with_block({0x52, 0x52, 0x20});
  EXPECT_EQ(dravoli_run_block(*state_), FLOW_GO_ON);
  EXPECT_EQ(state_->progress->step_counter.load(), 3u);
  EXPECT_EQ(state_->progress->last_opcode.load(), 0x20);
  EXPECT_EQ(state_->progress->offset.load(), state_->block_start + 2);
  EXPECT_EQ(state_->script_position - state_->block_start, 3u);
  // Refreshed at the first step only: the block load asked for it.
  EXPECT_EQ(state_->save_point.scn_offset, 0);
  EXPECT_EQ(state_->save_point.scn, 3);
  EXPECT_EQ(state_->wait_kind, WaitKind::SCRIPT);
}

TEST_F(DravoliScriptTest, JumpToTheLoadedBlockStillRefreshesTheSavePoint) {
  // Block 1 jumps to block 2 of the same scenario, which is already loaded.
  EngineState& s = build({scenario_file(3, {{0x20}, {0x52, 0x24, 3, 2}, {0x52, 0x27, 0x20}}, {{0xAF}})});
  s.save_point = dravoli_fresh_save_point();
  s.save_point.scn = 3;
  EXPECT_EQ(dravoli_run_block(s), FLOW_GO_ON);
  EXPECT_EQ(s.blk, 2);
  EXPECT_EQ(s.save_point.blk, 2);
  EXPECT_EQ(s.save_point.scn_offset, 0);
  // 0x27 captured the select point at its own position.
  EXPECT_EQ(s.select_point.blk, 2);
  EXPECT_EQ(s.select_point.scn_offset, 1);
}

TEST_F(DravoliScriptTest, ASavePointAtScenario0Block0IsResumed) {
  // The engine starts with scenario 0, block 0 as its numbers but nothing loaded: the run must
  // still read the file and play block 0.
  EngineState& s = build({scenario_file(0, {{0x4B, 's', 5, 0x20}}, {{0xAF}})});
  s.save_point = dravoli_fresh_save_point();
  s.save_point.scn = 0;
  s.save_point.blk = 0;
  EXPECT_EQ(dravoli_run_block(s), FLOW_GO_ON);
  EXPECT_EQ(executed(), (std::vector<std::uint64_t>{0, 3}));
  EXPECT_EQ(vars()[221], 5);
}

TEST_F(DravoliScriptTest, RunStartWithoutAPictureShowsNothing) {
  with_block({0x20});
  state_->save_point.current_music = 7;
  vars()[CHANGE_PALETTE_VAR] = 2;
  vars()[SAVEPOINT_FLAGS + 4] = 9;
  state_->bg_no = 30;
  EXPECT_EQ(dravoli_run_block(*state_), FLOW_GO_ON);
  EXPECT_EQ(host.presents(), 0u);
  EXPECT_EQ(state_->bg_no, 0);
  EXPECT_EQ(state_->bg_type, 2);
  EXPECT_EQ(vars()[CHANGE_PALETTE_VAR], 0);
  EXPECT_EQ(state_->background.palette_count, 16);
  EXPECT_EQ(state_->background.palette[1], (Rgb{0x33, 0x44, 0x33}));
  EXPECT_EQ(state_->queued_track, 7u);
  EXPECT_TRUE(state_->queued_track_loop);
  EXPECT_EQ(vars()[FLAG_BASE + 4], 9);
  EXPECT_EQ(vars()[SELECTPOINT_FLAGS + 4], 9);
}

TEST_F(DravoliScriptTest, RunStartRestoresThePictureAndSprites) {
  with_block({0x20}, {{0xAF}}, {qkg_file("S07.QKG", 16, 2, 3), qkg_file("C0a.QKG", 8, 1, 5, 0, 1)});
  state_->save_point.bg_no = 57;
  state_->save_point.character_no = {255, 10, 255};
  EXPECT_EQ(dravoli_run_block(*state_), FLOW_GO_ON);
  EXPECT_EQ(state_->bg_no, 57);
  EXPECT_EQ(state_->character_no, (std::array<std::int32_t, 3>{255, 10, 255}));
  // Preset 1 on background 57; the sprite at slot 1 (x 320) plus its own x0 8.
  EXPECT_EQ(state_->canvas.palette[1], (Rgb{0x66, 0x33, 0x22}));
  EXPECT_EQ(state_->canvas.pixels[328], 5);
  EXPECT_EQ(state_->canvas.pixels[0], 3);
  EXPECT_GT(host.presents(), 0u);
}

TEST_F(DravoliScriptTest, ChoiceTakesTheNumberKeyAndJumpsFromTheOpcodeEnd) {
  // 0x25 q=0 n=3 (1,0) (2,1) (3,0), then 'R' at 9 and the end at 10.
  const Bytes8 block = {0x25, 0, 3, 1, 0, 2, 1, 3, 0, 0x52, 0x20};
  const std::vector<Bytes8> messages = {cat({glyph(1), {0xAF}}), cat({glyph(1), {0xB0, 0xAF}}),
                                        cat({glyph(2), {0xB0, 0xAF}}), cat({glyph(3), {0xAF}})};
  with_block(block, messages);
  host.on_frame = [](const FrameRecord& f) -> std::optional<std::vector<EngineInput>> {
    if (f.wait.wait_kind != WaitKind::LINE_CHOICE) return std::nullopt;
    // A number above n is ignored; 2 takes the second option at once.
    static int calls = 0;
    return std::vector<EngineInput>{EngineInput::choice(++calls == 1 ? 4 : 2)};
  };
  EXPECT_EQ(dravoli_run_block(*state_), FLOW_GO_ON);
  EXPECT_EQ(executed(), (std::vector<std::uint64_t>{0, 10}));
  ASSERT_EQ(state_->backlog.size(), 2u);
  EXPECT_EQ(state_->backlog[0].message, 0);
  EXPECT_EQ(state_->backlog[1].message, 2);
  EXPECT_EQ(state_->link_id, 0);
  // The option texts were read-marked: scenario 3's mark is 1 + the highest message, 3.
  EXPECT_EQ(vars()[3], 4);
  EXPECT_EQ(state_->page().rows[0].cells[0].glyph, 0u);  // the page was cleared
  EXPECT_FALSE(state_->text_shown);                      // and the text window closed with it
}

TEST_F(DravoliScriptTest, AChoiceTakesNothingThatTheMenuItsBoxesOrTheBacklogTook) {
  TempGameDir dir;
  std::vector<Bytes8> messages;
  for (std::uint32_t m = 0; m < 3; ++m) messages.push_back(cat({glyph(1 + m), {0xB0, 0xAF}}));
  for (const DetourCase& c : DETOUR_CASES) {
    with_block(choice_block(0x25, c.lines, 0x20), messages);
    state_->save_root = dir.path().string();
    game().siori_no = 1;
    host.on_frame = play_detour(c, *state_->hooks->ingame_menu());
    EXPECT_EQ(dravoli_run_block(*state_), FLOW_GO_ON) << c.name;
    EXPECT_EQ(state_->backlog.back().message, c.taken) << c.name;
  }
}

TEST_F(DravoliScriptTest, AfterEveryDetourTheLitLineIsTheOneReturnTakes) {
  TempGameDir dir;
  std::vector<Bytes8> messages;
  for (std::uint32_t m = 0; m < 4; ++m) messages.push_back(cat({glyph(1 + m), {0xB0, 0xAF}}));
  for (const LitCase& c : LIT_CASES) {
    SCOPED_TRACE(c.name);
    host = FakeHost{};
    host.set_keep_pixels(true);
    with_block(choice_block(0x25, c.lines, 0x20), messages);
    show_lit_lines(*state_);
    state_->save_root = dir.path().string();
    game().siori_no = 1;
    host.on_frame = play_lit_probe(c, *state_->hooks->ingame_menu(), 1, *state_);
    EXPECT_EQ(dravoli_run_block(*state_), FLOW_GO_ON);
    EXPECT_EQ(state_->backlog.back().message, lit_probe(c.lines, c.lit_after).second);
  }
}

TEST_F(DravoliScriptTest, AJumpToItsOwnBlockWithoutFramesEndsTheGameWithAnEngineFault) {
  with_block({0x24, 3, 1});
  state_->max_steps_without_frame = 1000;
  EXPECT_THROW((void)dravoli_run_block(*state_), EngineFault);
  EXPECT_EQ(logs.texts(), std::vector<std::string>{"script ran 1000 opcodes without a frame: scn=3 blk=1 offset=0x" +
                                                   fmt::format("{:x}", state_->block_start) + " opcode=0x24"});
}

// Skip mode presents no frame over any stretch of text: only the script's opcodes count toward the
// frameless bound, never the glyphs and commands of the messages.
TEST_F(DravoliScriptTest, ForceSkipOverThousandsOfLongMessagesRunsOn) {
  std::vector<Bytes8> messages;
  Bytes8 text;
  for (std::uint32_t g = 1; g <= 100; ++g) text = cat({text, glyph(g)});
  for (int m = 0; m < 10; ++m) messages.push_back(cat({text, {0xB3, 0xAF}}));
  Bytes8 block;
  for (int i = 0; i < 3000; ++i) block.insert(block.end(), {0x51, static_cast<std::uint8_t>(i % 10)});
  block.push_back(0x20);
  with_block(block, messages);
  state_->skip = true;
  state_->force_skip = true;
  EXPECT_EQ(dravoli_run_block(*state_), FLOW_GO_ON);
  EXPECT_EQ(state_->script_position - state_->block_start, block.size());
  EXPECT_LE(state_->steps_without_frame, 3001u);
}

TEST_F(DravoliScriptTest, AutoModeTakingWithNothingHighlightedTakesTheFirstOption) {
  // 0x25 q=0 n=2 (1,0) (2,1): option 1 goes on at 7 ('R'), option 2 at 8 (the end).
  const Bytes8 block = {0x25, 0, 2, 1, 0, 2, 1, 0x52, 0x20};
  const std::vector<Bytes8> messages = {cat({glyph(1), {0xB0, 0xAF}}), cat({glyph(1), {0xB0, 0xAF}}),
                                        cat({glyph(1), {0xAF}})};
  with_block(block, messages);
  state_->auto_mode = true;
  int choice_frames = 0;
  // After the random highlight, the pointer moves onto the question's plain text and removes it.
  host.on_frame = [&](const FrameRecord& f) -> std::optional<std::vector<EngineInput>> {
    if (f.wait.wait_kind != WaitKind::LINE_CHOICE || ++choice_frames != 40) return std::nullopt;
    return std::vector<EngineInput>{EngineInput::pointer(20, 10)};
  };
  EXPECT_EQ(dravoli_run_block(*state_), FLOW_GO_ON);
  EXPECT_EQ(executed(), (std::vector<std::uint64_t>{0, 7, 8}));
  ASSERT_EQ(state_->backlog.size(), 2u);
  EXPECT_EQ(state_->backlog[1].message, 1);
}

// Auto mode without input: the 30th idle frame highlights floor(u * n) + 1, u the generator's next
// output's top 31 bits over 2^31, and the 241st takes it.
TEST_F(DravoliScriptTest, AutoModeHighlightsOnTheThirtiethIdleFrameAndTakesOnTheTwoHundredFortyFirst) {
  // Option k jumps by 2(k - 1), landing on the message opcode of line k.
  const Bytes8 block = {0x25, 0, 3, 1, 0, 2, 2, 3, 4, 0x51, 1, 0x51, 2, 0x51, 3, 0x20};
  const std::vector<Bytes8> messages = {cat({glyph(1), {0xB0, 0xAF}}), cat({glyph(1), {0xB0, 0xAF}}),
                                        cat({glyph(1), {0xB0, 0xAF}}), cat({glyph(1), {0xAF}})};
  with_block(block, messages);
  state_->auto_mode = true;
  const std::uint64_t seed = quick_startup().seed;
  std::uint64_t x = (seed & ~std::uint64_t{1}) ^ 0x9E3779B97F4A7C15ull;
  x ^= x >> 12;
  x ^= x << 25;
  x ^= x >> 27;
  const std::uint64_t u = (x * 0x2545F4914F6CDD1Dull) >> 33;
  const auto line = static_cast<std::int32_t>(static_cast<double>(u) / 2147483648.0 * 3) + 1;

  int choice_frames = 0;
  int highlighted_from = 0;  // the first choice frame that shows a highlight
  host.on_frame = [&](const FrameRecord& f) -> std::optional<std::vector<EngineInput>> {
    if (f.wait.wait_kind != WaitKind::LINE_CHOICE) return std::nullopt;
    ++choice_frames;
    if (highlighted_from == 0 && state_->selection != 0) {
      highlighted_from = choice_frames;
      EXPECT_EQ(state_->selection, line);
    }
    return std::nullopt;
  };
  EXPECT_EQ(dravoli_run_block(*state_), FLOW_GO_ON);
  // Shown on the frame after the 30th pass; taken after the 241st.
  EXPECT_EQ(highlighted_from, 31);
  EXPECT_EQ(choice_frames, 241);
  EXPECT_EQ(executed()[1], static_cast<std::uint64_t>(9 + 2 * (line - 1)));
}

TEST_F(DravoliScriptTest, EndingPlaysTheRollAndWritesTheBookmark) {
  TempGameDir dir;
  with_block({0x95, 1, 0x20});
  state_->save_root = dir.path().string();
  game().siori_no = 2;
  vars()[SAVEPOINT_FLAGS + 3] = 6;  // live from the run start on
  vars()[SAVEPOINT_FLAGS + 12] = 8;
  // A click during the roll skips to its closing fade.
  host.queue_batch(3, {press(Kind::CLICK)});
  EXPECT_EQ(dravoli_run_block(*state_), FLOW_GO_ON);
  EXPECT_EQ(state_->ending_counter, 1u);
  EXPECT_FALSE(state_->in_ending);
  EXPECT_EQ(host.audio_log().at(1), "play_track 3");
  EXPECT_EQ(state_->save_point, dravoli_fresh_save_point());
  EXPECT_EQ(vars()[SAVEPOINT_FLAGS + 3], 0);
  EXPECT_EQ(vars()[SAVEPOINT_FLAGS + 12], 8);
  const auto bytes = read_file_bytes(dir.path() / "dravoli2.dat");
  ASSERT_EQ(bytes.size(), 286u);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[1], 1);
  EXPECT_EQ(bytes[189 + 12], 8);
  EXPECT_EQ(executed(), (std::vector<std::uint64_t>{0, 2}));
}

TEST_F(DravoliScriptTest, EndingTrackThatAlreadyPlaysIsNotRestarted) {
  TempGameDir dir;
  with_block({0x95, 1, 0x20});
  state_->save_root = dir.path().string();
  state_->music_track = 3;
  host.queue_batch(1, {press(Kind::CLICK)});
  EXPECT_EQ(dravoli_run_block(*state_), FLOW_GO_ON);
  for (const std::string& line : host.audio_log()) EXPECT_NE(line, "play_track 3");
  EXPECT_FALSE(state_->music_loop);
}

}  // namespace
}  // namespace kovra::test
