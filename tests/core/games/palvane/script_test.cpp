#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "core/effect/scene_show.h"
#include "core/engine/resources.h"
#include "core/engine/snapshot.h"
#include "core/engine/text_output.h"
#include "core/games/palvane/palvane_script.h"
#include "core/games/palvane/palvane_text.h"
#include "palvane_fixture.h"
#include "support/choice_detours.h"
#include "support/temp_game_dir.h"

namespace kovra::test {
namespace {

using Kind = EngineInput::Kind;

// Block 1 of scenario 3 is the script under test; block 0 only ends.
class PalvaneScriptTest : public PalvaneTest {
 protected:
  EngineState& with_block(const Bytes8& block, const std::vector<Bytes8>& messages = {glyph(0x105)},
                          std::vector<PackFile> more = {}) {
    more.push_back(scenario_file(3, {{0x20}, block}, messages));
    EngineState& s = build(more);
    s.save_point.scn = 3;
    s.save_point.blk = 1;
    s.save_point.character_no = {255, 255, 255};
    return s;
  }
  std::uint64_t offset_in_block() const { return state_->script_position - state_->block_start; }
  std::int32_t var(std::size_t v) { return game().vars[v]; }
  // Answers every in-text choice with number n.
  void answer_choices_with(std::int32_t n) {
    host.on_frame = [n](const FrameRecord& r) -> std::optional<std::vector<EngineInput>> {
      if (r.wait.wait_kind == WaitKind::LINE_CHOICE) return std::vector<EngineInput>{EngineInput::choice(n)};
      return std::nullopt;
    };
  }
};

TEST(PalvaneMapsTest, EffectAndMusicNumbers) {
  EXPECT_EQ(palvane_effect_kind(0), 6);
  EXPECT_EQ(palvane_effect_kind(9), 10);
  EXPECT_EQ(palvane_effect_kind(20), 18);
  EXPECT_EQ(palvane_effect_kind(31), 6);
  EXPECT_EQ(palvane_effect_kind(32), 0);
  const std::vector<std::pair<std::uint8_t, std::uint32_t>> music = {{27, 31}, {26, 28}, {34, 36},
                                                                     {32, 29}, {33, 30}, {0, 2}};
  for (auto [n, track] : music) EXPECT_EQ(palvane_music_track(n), track) << int{n};
}

struct VarCase {
  const char* name;
  Bytes8 block;
  std::vector<std::pair<std::size_t, std::int32_t>> expect;
};

TEST_F(PalvaneScriptTest, VariableOpcodesChangeTheLiveVariables) {
  const std::vector<VarCase> cases = {
      {"set", {0x61, 5, 7, 0xFF}, {{5, 7}}},
      {"add and subtract", {0x61, 5, 7, 0x34, 5, 10, 0x62, 5, 1, 0x35, 5, 20, 0xFF}, {{5, -2}}},
      {"set bit then clear it", {0x63, 9, 33, 1, 0x63, 9, 4, 1, 0x63, 9, 1, 0, 0xFF}, {{9, 16}}},
      {"equal skips the next op", {0x61, 5, 7, 0x56, 5, 7, 3, 0x61, 6, 1, 0x61, 7, 1, 0xFF}, {{6, 0}, {7, 1}}},
      {"unequal does not skip", {0x61, 5, 8, 0x56, 5, 7, 3, 0x61, 6, 1, 0x61, 7, 1, 0xFF}, {{6, 1}, {7, 1}}},
      {"greater skips", {0x61, 5, 8, 0x58, 5, 7, 3, 0x61, 6, 1, 0xFF}, {{6, 0}}},
      {"bit 33 tests bit 1", {0x61, 5, 2, 0x5E, 5, 33, 3, 0x61, 6, 1, 0xFF}, {{6, 0}}},
      {"bit clear skips", {0x61, 5, 2, 0x5F, 5, 0, 3, 0x61, 6, 1, 0xFF}, {{6, 0}}},
      {"relative jump", {0x55, 3, 0x61, 6, 1, 0x61, 7, 1, 0xFF}, {{6, 0}, {7, 1}}},
      {"next day", {0x61, 171, 9, 0x32, 0, 0xFF}, {{171, 10}, {173, 1}}},
      {"new game day", {0x61, 171, 40, 0x61, 173, 5, 0x32, 0xF0, 0xFF}, {{171, 3}, {173, 1}}},
      {"time slot set without frames", {0x61, 166, 4, 0x33, 0xF3, 0xFF}, {{174, 3}, {166, 0}}},
      {"jump target vars", {0x2D, 1, 2, 3, 0x2F, 4, 5, 6, 0xFF}, {{240, 1}, {241, 2}, {242, 3}, {244, 4}, {246, 6}}},
      {"select point clears options", {0x61, 177, 9, 0x2C, 0xFF}, {{177, 0}}},
  };
  for (const VarCase& c : cases) {
    with_block(c.block);
    EXPECT_EQ(palvane_run_block(*state_), FLOW_GO_ON) << c.name;
    for (auto [v, value] : c.expect) EXPECT_EQ(var(v), value) << c.name << " var " << v;
    EXPECT_EQ(offset_in_block(), c.block.size() - 1) << c.name;
  }
}

// Each comparing skip with variable 5 below, at, and above the operand 7, and at -1, which only a
// signed comparison puts below 7: whether it jumps over the "var 6 = 1" that follows it.
TEST_F(PalvaneScriptTest, ComparingSkipsAtEveryOrderOfVariableAndOperand) {
  struct SkipCase {
    std::uint8_t op;
    std::array<bool, 4> skips;  // var 5 = -1, 6, 7, 8
  };
  const std::vector<SkipCase> cases = {
      {0x56, {false, false, true, false}}, {0x57, {true, true, false, true}},
      {0x58, {false, false, false, true}}, {0x59, {true, true, false, false}},
      {0x5A, {false, false, true, true}},  {0x5B, {true, true, true, false}},
  };
  const std::array<Bytes8, 4> set_var_5 = {Bytes8{0x61, 5, 0, 0x35, 5, 1}, Bytes8{0x61, 5, 6, 0x26, 0x26, 0x26},
                                           Bytes8{0x61, 5, 7, 0x26, 0x26, 0x26}, Bytes8{0x61, 5, 8, 0x26, 0x26, 0x26}};
  for (const SkipCase& c : cases) {
    for (std::size_t i = 0; i < set_var_5.size(); ++i) {
      with_block(cat({set_var_5[i], {c.op, 5, 7, 3, 0x61, 6, 1, 0xFF}}));
      EXPECT_EQ(palvane_run_block(*state_), FLOW_GO_ON);
      EXPECT_EQ(var(6), c.skips[i] ? 0 : 1) << fmt::format("{:02x} with var 5 = {}", c.op, var(5));
      EXPECT_EQ(offset_in_block(), 13u) << fmt::format("{:02x} with var 5 = {}", c.op, var(5));
    }
  }
}

TEST_F(PalvaneScriptTest, RunStartsFromTheSavePointWithItsVariables) {
  EngineState& s = with_block({0x61, 5, 1, 0xFF});
  game().savepoint_vars[171] = 3;
  game().savepoint_vars[173] = 1;
  game().savepoint_vars[80] = 44;
  EXPECT_EQ(palvane_run_block(s), FLOW_GO_ON);
  EXPECT_EQ(var(171), 3);
  EXPECT_EQ(var(80), 44);  // no system file: the system variables stay as the save point had them
  EXPECT_EQ(s.scn, 3);
  EXPECT_EQ(s.wait_kind, WaitKind::SCRIPT);
  // The block load asked for a save point at the block's start.
  EXPECT_EQ(s.save_point.scn, 3);
  EXPECT_EQ(s.save_point.scn_offset, 0);
}

// Opcode lengths, counting the opcode byte; the flow opcodes, whose moves depend on their operands,
// have tests of their own.
struct Length {
  std::uint8_t op;
  std::uint64_t len;
};
const std::vector<Length> REPLAY_SKIPPED = {
    {0x3C, 2}, {0x3D, 2}, {0x42, 2}, {0x43, 4}, {0x45, 2}, {0x73, 2}, {0x77, 2}, {0x78, 2}, {0x80, 2},
    {0x81, 1}, {0x82, 1}, {0x85, 1}, {0x87, 2}, {0x88, 2}, {0xA0, 2}, {0xA1, 1}, {0xA2, 3}, {0xA3, 1},
    {0xB2, 1}, {0xB3, 1}, {0xB6, 2}, {0xB7, 2}, {0xB9, 2}, {0xBB, 1}, {0xBC, 2}, {0xBD, 4}, {0xBF, 4},
    {0xC0, 4}, {0xC1, 4}, {0xC2, 4}, {0xC3, 4}, {0xC4, 7}, {0xF5, 2},
};
const std::vector<Length> REPLAYED = {
    {0x2C, 1}, {0x2D, 4}, {0x2F, 4}, {0x32, 2}, {0x33, 2}, {0x34, 3}, {0x35, 3}, {0x47, 2}, {0x61, 3},
    {0x62, 3}, {0x63, 4}, {0x69, 2}, {0x6A, 2}, {0xB0, 1}, {0xC6, 10}, {0xF7, 2},
    // Opcodes that only move on.
    {0x26, 1}, {0x27, 1}, {0x50, 1}, {0x6B, 1}, {0x70, 1}, {0x71, 1}, {0x74, 1}, {0x75, 1}, {0x76, 1},
    {0x79, 1}, {0x7A, 1}, {0x94, 1}, {0xA6, 1}, {0xA8, 1}, {0xB8, 1}, {0xBE, 1}, {0xC7, 1}, {0xC9, 1},
    {0x23, 2}, {0x40, 2}, {0x6C, 2}, {0x72, 2}, {0xB4, 2}, {0xCF, 2}, {0xF8, 2},
    {0x44, 3}, {0xA7, 3}, {0xBA, 3}, {0xCC, 3},
    {0x21, 2},  // with sub-code 3, the ending
    {0x21, 6},  // with sub-code 8
};

// The opcode followed by operands of 5 (3 or 8 for 0x21); a 5 in the stream is uncaught and ends
// the run where the opcode left the position.
Bytes8 opcode_with_operands(const Length& l) {
  Bytes8 bytes(12, 5);
  bytes[0] = l.op;
  if (l.op == 0x21) bytes[1] = l.len == 2 ? 3 : 8;
  return bytes;
}

TEST_F(PalvaneScriptTest, EveryOpcodeMovesPastItsLengthInTheScriptAndInReplayedText) {
  const std::vector<Bytes8> messages(6, glyph(0x105));
  std::vector<Length> all = REPLAY_SKIPPED;
  all.insert(all.end(), REPLAYED.begin(), REPLAYED.end());
  for (const Length& l : all) {
    const Bytes8 bytes = opcode_with_operands(l);
    EngineState& s = with_block(bytes, messages);
    host.on_frame = [](const FrameRecord& r) -> std::optional<std::vector<EngineInput>> {
      if (r.wait.wait_kind == WaitKind::LINE_END || r.wait.wait_kind == WaitKind::PAGE_END)
        return std::vector<EngineInput>{press(Kind::CLICK)};
      return std::nullopt;
    };
    EXPECT_EQ(palvane_run_block(s), FLOW_GO_ON) << fmt::format("{:02x}", l.op);
    EXPECT_EQ(offset_in_block(), l.len) << fmt::format("{:02x} in the script", l.op);

    EngineState& t = with_block({0xFF}, {cat({bytes, glyph(0x105)})});
    load_scenario_block(t, 3, 1);
    const auto start = static_cast<std::int64_t>(palvane_message_offset(t, 0));
    PalvaneCursor cursor{1, start};
    const PalvaneStepResult step = palvane_run_opcode(t, cursor, true);
    EXPECT_EQ(step.control, 0) << fmt::format("{:02x}", l.op);
    EXPECT_EQ(cursor.position - start, static_cast<std::int64_t>(l.len)) << fmt::format("{:02x} replayed", l.op);
  }
}

TEST_F(PalvaneScriptTest, ReplaySkippedOpcodesChangeNothingButThePosition) {
  for (const Length& l : REPLAY_SKIPPED) {
    EngineState& s = with_block({0xFF}, {cat({opcode_with_operands(l), glyph(0x105)})});
    load_scenario_block(s, 3, 1);
    s.frames_per_char = 2;
    const StateDigest vars = palvane_state_digest_of(game());
    const std::uint64_t frames = s.display.generation;
    const std::uint64_t presents = host.presents();
    const std::size_t audio = host.audio_log().size();
    const std::uint64_t script = s.script_position;
    const std::vector<std::uint8_t> background = s.background.pixels;
    const TextPage page = s.page();
    const auto start = static_cast<std::int64_t>(palvane_message_offset(s, 0));
    PalvaneCursor cursor{1, start};
    const PalvaneStepResult step = palvane_run_opcode(s, cursor, true);
    const std::string name = fmt::format("{:02x}", l.op);
    EXPECT_EQ(step.control, 0) << name;
    EXPECT_EQ(step.code, 0) << name;
    EXPECT_EQ(cursor.position - start, static_cast<std::int64_t>(l.len)) << name;
    EXPECT_EQ(palvane_state_digest_of(game()).registers, vars.registers) << name;
    EXPECT_EQ(s.display.generation, frames) << name;
    EXPECT_EQ(host.presents(), presents) << name;
    EXPECT_EQ(host.audio_log().size(), audio) << name;
    EXPECT_EQ(s.script_position, script) << name;
    EXPECT_EQ(s.background.pixels, background) << name;
    EXPECT_EQ(s.frames_per_char, 2) << name;
    EXPECT_EQ(s.page().rows[0].x_origin, page.rows[0].x_origin) << name;
    EXPECT_EQ(s.bg_no, 0) << name;
    EXPECT_EQ(s.character_no, (std::array<std::int32_t, 3>{255, 255, 255})) << name;
  }
}

TEST_F(PalvaneScriptTest, EndingOpcodesAndUncaughtBytes) {
  struct Case {
    const char* name;
    Bytes8 block;
    std::uint64_t stop_at;
    std::string log;
  };
  const std::vector<Case> cases = {
      {"0x20 moves past itself", {0x61, 1, 1, 0x20, 0x61, 2, 2}, 4, ""},
      {"0xAF stays", {0xAF, 0x61}, 0, ""},
      {"uncaught 0x22", {0x26, 0x22, 0x61}, 1, "キャッチされなかったコマンドです(22)"},
      {"0x21 with another sub-code", {0x21, 9, 0x61}, 0, "キャッチされなかったコマンドです(21)"},
      {"0x21 missing its sub-code", {0x21}, 0, "キャッチされなかったコマンドです(21)"},
      {"glyph byte in the script", {0x05, 0x01}, 0, "キャッチされなかったコマンドです(05)"},
      {"0x21 8 moves six bytes", {0x21, 8, 1, 2, 3, 4, 0xFF}, 6, ""},
  };
  for (const Case& c : cases) {
    logs.clear();
    with_block(c.block);
    EXPECT_EQ(palvane_run_block(*state_), FLOW_GO_ON) << c.name;
    EXPECT_EQ(offset_in_block(), c.stop_at) << c.name;
    if (!c.log.empty()) {
      EXPECT_TRUE(logs.contains(c.log)) << c.name;
    }
  }
  with_block({0x22});
  ASSERT_EQ(palvane_run_block(*state_), FLOW_GO_ON);
  ASSERT_EQ(palvane_run_block(*state_), FLOW_GO_ON);
  EXPECT_EQ(build_state_snapshot(*state_).unhandled_opcodes,
            (std::vector<std::pair<std::uint8_t, std::uint64_t>>{{0x22, 2}}));
}

TEST_F(PalvaneScriptTest, JumpsLoadOtherBlocksAndMarkTheScenarioSeen) {
  // Scenario 0x105, block 2 sets variable 9 and ends.
  const PackFile target = scenario_file(0x105, {{0xFF}, {0xFF}, {0x61, 9, 1, 0xFF}}, {glyph(0x105)});
  for (const Bytes8& block : {Bytes8{0x28, 0x01, 0x05, 2}, Bytes8{0x2D, 1, 5, 2, 0x2E}, Bytes8{0x2F, 1, 5, 2, 0x30}}) {
    with_block(block, {glyph(0x105)}, {target});
    EXPECT_EQ(palvane_run_block(*state_), FLOW_GO_ON);
    EXPECT_EQ(state_->scn, 0x105);
    EXPECT_EQ(state_->blk, 2);
    EXPECT_EQ(var(9), 1);
    EXPECT_TRUE(palvane_is_seen(game(), 3));
    EXPECT_EQ(game().seen[0], 1u << 3);
  }
}

TEST_F(PalvaneScriptTest, LabelJumpUsesTheEntryTable) {
  // Block 1 jumps to the entry of block 2 of the same file.
  const PackFile file = scenario_file(3, {{0x20}, {0x29, 2, 0x61, 5, 5, 0xFF}, {0x61, 6, 6, 0xFF}}, {glyph(0x105)});
  EngineState& s = build({file});
  s.save_point.scn = 3;
  s.save_point.blk = 1;
  EXPECT_EQ(palvane_run_block(s), FLOW_GO_ON);
  EXPECT_EQ(var(5), 0);
  EXPECT_EQ(var(6), 6);
  EXPECT_EQ(s.blk, 1);  // the label jump keeps the block number
}

TEST_F(PalvaneScriptTest, MusicAndSoundOpcodesReachTheHost) {
  with_block({0x80, 27, 0x82, 0x88, 3, 0xA1, 0xFF});
  EXPECT_EQ(palvane_run_block(*state_), FLOW_GO_ON);
  const auto& log = host.audio_log();
  EXPECT_NE(std::find(log.begin(), log.end(), "play_track 31"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "halt_track"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "stop_pcm"), log.end());
  EXPECT_EQ(state_->music_track, 0u);
  EXPECT_EQ(state_->queued_track, 5u);
  EXPECT_TRUE(state_->queued_track_loop);
}

TEST_F(PalvaneScriptTest, WeatherStartsAtTheNextSceneShown) {
  struct Case {
    std::uint8_t kind;
    const char* effect;
  };
  for (const Case& c : {Case{1, "rain"}, Case{4, "sakura"}}) {
    EngineState& waiting = with_block({0xF7, c.kind, 0xFF});
    EXPECT_EQ(palvane_run_block(waiting), FLOW_GO_ON);
    EXPECT_FALSE(waiting.frame_effect.has_value());
    ASSERT_TRUE(waiting.pending_frame_effect.has_value());
    EXPECT_EQ(waiting.pending_frame_effect->name, c.effect);

    EngineState& s = with_block({0xF7, c.kind, 0x45, 0, 0xFF});
    EXPECT_EQ(palvane_run_block(s), FLOW_GO_ON);
    ASSERT_TRUE(s.frame_effect.has_value()) << c.effect;
    EXPECT_EQ(s.frame_effect->name, c.effect);
    EXPECT_FALSE(s.pending_frame_effect.has_value());
    EXPECT_EQ(game().rain_count, c.kind == 1 ? 50 : 0);
    EXPECT_EQ(game().petal_max, c.kind == 4 ? 15 : 0);
  }
}

TEST_F(PalvaneScriptTest, EndingShowsTheTitlePictureOverPetals) {
  EngineState& s = with_block({0x21, 3, 0x61, 9, 1, 0xFF}, {glyph(0x105)}, {picture_file("TITLE2.QK2", 4, 4)});
  const std::uint64_t before = host.presents();
  EXPECT_EQ(palvane_run_block(s), FLOW_GO_ON);
  EXPECT_GE(host.presents() - before, 120u);
  EXPECT_EQ(var(9), 1);
  EXPECT_FALSE(game().overlay_image.has_value());  // dropped at the end of the sequence
  EXPECT_EQ(game().petal_max, 40);
  ASSERT_TRUE(s.frame_effect.has_value());
  EXPECT_EQ(s.frame_effect->name, "sakura");
  EXPECT_EQ(s.bg_no, 254);
}

TEST_F(PalvaneScriptTest, TimeOfDayMarksTheFramesItPlays) {
  EngineState& s = with_block({0x33, 5, 0x33, 1, 0xFF});
  game().savepoint_vars[174] = 2;
  EXPECT_EQ(palvane_run_block(s), FLOW_GO_ON);
  const ImageStepList& frames = game().time_of_day_frames;
  for (std::size_t k = 2; k <= 4; ++k) EXPECT_EQ(frames[k].kind, 3) << k;
  EXPECT_EQ(frames[6].kind, 0);  // end mark after slot 5
  EXPECT_EQ(frames[5].kind, 0);  // going back from 5 to 1 ends the list at 5
  EXPECT_EQ(var(174), 1);
}

TEST_F(PalvaneScriptTest, ChoiceTakesTheSelectPointAndJumpsByTheChosenOffset) {
  // 0x24 q=0 n=2 (m=1, o=0) (m=2, o=3); option 2 skips "0x61 6 1".
  const Bytes8 block = {0x61, 5, 9, 0x24, 0, 2, 1, 0, 2, 3, 0x61, 6, 1, 0x61, 7, 1, 0xFF};
  EngineState& s = with_block(block, {glyph(0x105), glyph(0x106), glyph(0x107)});
  answer_choices_with(2);
  EXPECT_EQ(palvane_run_block(s), FLOW_GO_ON);
  EXPECT_EQ(var(6), 0);
  EXPECT_EQ(var(7), 1);
  EXPECT_EQ(s.select_point.scn_offset, 3);
  EXPECT_EQ(game().selectpoint_vars[5], 9);
  ASSERT_EQ(s.backlog.size(), 2u);
  EXPECT_EQ(s.backlog[1].message, 2);

  // With no options the question still shows and the select point is still taken before the
  // line choice waits.
  EngineState& t = with_block({0x61, 5, 1, 0x24, 0, 0, 0xFF}, {glyph(0x105)});
  host.on_frame = [](const FrameRecord& r) -> std::optional<std::vector<EngineInput>> {
    if (r.wait.wait_kind == WaitKind::LINE_CHOICE) return std::vector<EngineInput>{press(Kind::LEAVE)};
    return std::nullopt;
  };
  EXPECT_EQ(palvane_run_block(t), FLOW_STOP);
  EXPECT_EQ(t.select_point.scn_offset, 3);
  EXPECT_EQ(game().selectpoint_vars[5], 1);
  EXPECT_EQ(t.backlog.at(0).message, 0);
}

TEST_F(PalvaneScriptTest, AChoiceTakesNothingThatTheMenuItsBoxesOrTheBacklogTook) {
  TempGameDir dir;
  for (const DetourCase& c : DETOUR_CASES) {
    EngineState& s = with_block(choice_block(0x24, c.lines, 0xFF), {glyph(0x105), glyph(0x106), glyph(0x107)});
    s.save_root = dir.path().string();
    // The save item asks for a bookmark, then for a yes.
    host.on_frame = play_detour(c, *s.hooks->ingame_menu(), 2);
    EXPECT_EQ(palvane_run_block(s), FLOW_GO_ON) << c.name;
    EXPECT_EQ(s.backlog.back().message, c.taken) << c.name;
  }
}

TEST_F(PalvaneScriptTest, AfterEveryDetourTheLitLineIsTheOneReturnTakes) {
  TempGameDir dir;
  for (const LitCase& c : LIT_CASES) {
    SCOPED_TRACE(c.name);
    host = FakeHost{};
    host.set_keep_pixels(true);
    EngineState& s =
        with_block(choice_block(0x24, c.lines, 0xFF), {glyph(0x105), glyph(0x106), glyph(0x107), glyph(0x108)});
    show_lit_lines(s);
    s.save_root = dir.path().string();
    host.on_frame = play_lit_probe(c, *s.hooks->ingame_menu(), 2, s);
    EXPECT_EQ(palvane_run_block(s), FLOW_GO_ON);
    EXPECT_EQ(s.backlog.back().message, lit_probe(c.lines, c.lit_after).second);
  }
}

TEST_F(PalvaneScriptTest, AJumpCycleWithoutFramesEndsTheGameWithAnEngineFault) {
  struct Case {
    const char* name;
    Bytes8 block;
    std::vector<Bytes8> messages;
    std::int32_t rounds;  // var 5 when the bound is passed
    std::uint8_t opcode;  // the script opcode the log line names
  };
  const std::vector<Case> cases = {
      // Variable 5 counts up while the block jumps to its own start: two opcodes a round.
      {"script jump", {0x34, 5, 1, 0x28, 0x00, 0x03, 0x01}, {glyph(0x105)}, 500, 0x34},
      // The message counts and jumps back to the block's entry: the script's opcode and the
      // text's jump count, the text's other bytes do not.
      {"jump inside message text", {0x6A, 0}, {{0x34, 5, 1, 0x29, 1}}, 500, 0x6A},
      // The text moves the script one byte on, onto the script's jump back to the entry: the
      // message's opcode, the text's relative move and the script's jump count, three a round.
      {"relative move inside message text", {0x6A, 0, 0xFF, 0x28, 0x00, 0x03, 0x01}, {{0x34, 5, 1, 0x55, 1}}, 334,
       0x6A},
  };
  for (const Case& c : cases) {
    logs.clear();
    EngineState& s = with_block(c.block, c.messages);
    s.max_steps_without_frame = 1000;
    EXPECT_THROW((void)palvane_run_block(s), EngineFault) << c.name;
    EXPECT_EQ(var(5), c.rounds) << c.name;
    EXPECT_EQ(logs.texts(), std::vector<std::string>{fmt::format(
                                "script ran 1000 opcodes without a frame: scn=3 blk=1 offset=0x{:x} opcode=0x{:02x}",
                                s.block_start, c.opcode)})
        << c.name;
  }
}

// Skip mode presents no frame over any stretch of text: only the script's opcodes count toward the
// frameless bound, never the characters of the messages.
TEST_F(PalvaneScriptTest, ForceSkipOverThousandsOfLongMessagesRunsOn) {
  std::vector<Bytes8> messages;
  for (int m = 0; m < 10; ++m) messages.push_back(cat({glyphs(0x105, 100), {0xB3, 0xFF}}));
  Bytes8 block;
  for (int i = 0; i < 3000; ++i) block.insert(block.end(), {0x6A, static_cast<std::uint8_t>(i % 10)});
  block.push_back(0xFF);
  EngineState& s = with_block(block, messages);
  s.skip = true;
  s.force_skip = true;
  EXPECT_EQ(palvane_run_block(s), FLOW_GO_ON);
  EXPECT_EQ(offset_in_block(), block.size() - 1);
  EXPECT_LE(s.steps_without_frame, 3001u);
}

// A counting loop of a million rounds runs between two frames.
TEST_F(PalvaneScriptTest, AMillionRoundLoopRunsToItsEnd) {
  // 0: var 5 + 1; 3: once bit 20 of var 5 is set, skip the jump; 7: back to the block's entry.
  EngineState& s = with_block({0x34, 5, 1, 0x5E, 5, 20, 2, 0x29, 1, 0xFF});
  EXPECT_EQ(palvane_run_block(s), FLOW_GO_ON);
  EXPECT_EQ(var(5), 1 << 20);
}

TEST_F(PalvaneScriptTest, AutoModeTakingWithNothingHighlightedTakesTheFirstOption) {
  // 0x24 q=0 n=2 (1,0) (2,3): option 1 goes on at 7 (var 6 = 1), option 2 at 10 (the end).
  const Bytes8 block = {0x24, 0, 2, 1, 0, 2, 3, 0x61, 6, 1, 0xFF};
  EngineState& s = with_block(block, {cat({glyph(0x105), {0xB0, 0xFF}}), cat({glyph(0x106), {0xB0, 0xFF}}),
                                      cat({glyph(0x107), {0xFF}})});
  s.auto_mode = true;
  int choice_frames = 0;
  // After the random highlight, the pointer moves onto the question's plain text and removes it.
  host.on_frame = [&](const FrameRecord& f) -> std::optional<std::vector<EngineInput>> {
    if (f.wait.wait_kind != WaitKind::LINE_CHOICE || ++choice_frames != 40) return std::nullopt;
    return std::vector<EngineInput>{EngineInput::pointer(20, 10)};
  };
  EXPECT_EQ(palvane_run_block(s), FLOW_GO_ON);
  EXPECT_EQ(var(6), 1);
  EXPECT_EQ(offset_in_block(), 10u);
  EXPECT_EQ(s.backlog.back().message, 1);
}

// The option count is read again before each option: a jump inside option 1's text loads scenario
// 4, whose choice at the same place offers one line.
TEST_F(PalvaneScriptTest, AChoiceReadsItsOptionCountAgainBeforeEachOption) {
  const Bytes8 choice3 = {0x24, 0, 3, 1, 0, 2, 0, 3, 0, 0xFF};
  const Bytes8 choice1 = {0x24, 0, 1, 1, 0, 0xFF};
  auto line = [](std::uint32_t g) { return cat({glyph(g), {0xB0, 0xFF}}); };
  EngineState& s = with_block(choice3, {line(0x105), cat({glyph(0x106), {0x28, 0x00, 0x04, 0x01}}), line(0x107), line(0x108)},
                              {scenario_file(4, {{0x20}, choice1}, {line(0x105), line(0x109)})});
  std::vector<std::int32_t> offered;
  host.on_frame = [&](const FrameRecord& f) -> std::optional<std::vector<EngineInput>> {
    if (f.wait.wait_kind != WaitKind::LINE_CHOICE) return std::nullopt;
    offered.push_back(f.wait.choice_count);
    return std::vector<EngineInput>{EngineInput::choice(1)};
  };
  EXPECT_EQ(palvane_run_block(s), FLOW_GO_ON);
  // The first choice offers one line; the jump left the script at scenario 4's own choice.
  EXPECT_EQ(offered, (std::vector<std::int32_t>{1, 1}));
  EXPECT_EQ(s.scn, 4);
}

TEST_F(PalvaneScriptTest, OptionListOffersTheFilledSlots) {
  // Slots 2 and 5 hold messages 1 and 2 with values 1 and 0; stride 3. Choosing line 1 takes slot 2.
  const Bytes8 block = {0x61, 179, 1, 0x61, 191, 1, 0x61, 182, 2, 0x2B, 3, 0, 0x61, 6, 1, 0x61, 7, 1, 0xFF};
  EngineState& s = with_block(block, {glyph(0x105), glyph(0x106), glyph(0x107)});
  answer_choices_with(1);
  EXPECT_EQ(palvane_run_block(s), FLOW_GO_ON);
  EXPECT_EQ(var(6), 0);
  EXPECT_EQ(var(7), 1);
  EXPECT_EQ(s.backlog.back().message, 1);
}

TEST_F(PalvaneScriptTest, MessageThenClearShowsNothingBetweenTheTextAndTheErase) {
  // 0x69 is 0x6A followed by emptying the page and the kind-2 erase, with no frame of its own.
  for (const bool transitions : {false, true}) {
    EngineState& plain = with_block({0x6A, 0, 0xFF});
    plain.transitions = transitions;
    const std::uint64_t start = host.presents();
    ASSERT_EQ(palvane_run_block(plain), FLOW_GO_ON);
    clear_text_page(plain);
    ASSERT_EQ(clear_with_transition(plain, 2), FLOW_GO_ON);
    const std::uint64_t frames = plain.display.generation;
    const std::uint64_t presents = host.presents() - start;

    EngineState& cleared = with_block({0x69, 0, 0xFF});
    cleared.transitions = transitions;
    const std::uint64_t start2 = host.presents();
    ASSERT_EQ(palvane_run_block(cleared), FLOW_GO_ON);
    EXPECT_EQ(cleared.display.generation, frames) << transitions;
    EXPECT_EQ(host.presents() - start2, presents) << transitions;
  }
}

TEST_F(PalvaneScriptTest, StepsInMessageTextLeaveTheStepRecordsAlone) {
  // The message runs "0x61 5 4" as text; the script's own ops are the only recent ops.
  const Bytes8 message = cat({glyph(0x105), Bytes8{0x61, 5, 4}, glyph(0x106)});
  EngineState& s = with_block({0x6A, 0, 0xFF}, {message});
  const std::uint64_t steps_before = s.progress->step_counter.load();
  EXPECT_EQ(palvane_run_block(s), FLOW_GO_ON);
  EXPECT_EQ(var(5), 4);
  EXPECT_EQ(s.progress->step_counter.load() - steps_before, 2u);
  const std::vector<RecentOp> ops = s.recent_ops.in_order();
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].opcode, 0x6A);
  EXPECT_EQ(ops[1].opcode, 0xFF);
  EXPECT_EQ(s.page().rows[0].cells[1].glyph, 0x106u);
}

TEST_F(PalvaneScriptTest, JumpInsideMessageTextEndsTheMessage) {
  const PackFile target = scenario_file(0x105, {{0xFF}, {0xFF}, {0x61, 9, 1, 0xFF}}, {glyph(0x105)});
  const Bytes8 message = cat({glyph(0x105), Bytes8{0x28, 0x01, 0x05, 2}, glyph(0x106)});
  EngineState& s = with_block({0x6A, 0, 0x61, 8, 1, 0xFF}, {message}, {target});
  EXPECT_EQ(palvane_run_block(s), FLOW_GO_ON);
  EXPECT_EQ(var(9), 1);  // the command stream went on at the jump target
  EXPECT_EQ(var(8), 0);
  EXPECT_EQ(s.page().rows[0].cells[1].glyph, 0u);
}

TEST_F(PalvaneScriptTest, JumpReplayedOnTheBacklogPageLeavesTheRunningMessageAlone) {
  // Message 0 adds 1 to variable 5 and waits at a line end; there the player opens the backlog,
  // whose newest entry is message 1, which jumps. Back in the wait, a click ends message 0 and
  // the command stream goes on after its 0x6A. Text runs on into the next message unless a stop
  // ends it.
  const PackFile target = scenario_file(0x105, {{0xFF}, {0xFF}, {0x61, 9, 1, 0xFF}}, {glyph(0x105)});
  const Bytes8 waiting = cat({Bytes8{0x34, 5, 1}, glyph(0x105), Bytes8{0xB2}, glyph(0x106), Bytes8{0xFF}});
  const Bytes8 jumping = cat({glyph(0x107), Bytes8{0x28, 0x01, 0x05, 2}, glyph(0x108)});
  EngineState& s = with_block({0x6A, 0, 0x61, 8, 1, 0xFF}, {waiting, jumping}, {target});
  s.backlog.push_back(BacklogEntry{3, 1, 1});
  s.backlog_position = 1;
  int stage = 0;
  bool replayed = false;
  host.on_frame = [&stage, &replayed, &s](const FrameRecord& r) -> std::optional<std::vector<EngineInput>> {
    if (s.current_page == 1 && r.page.rows[0].cells[0].glyph == 0x107) replayed = true;
    if (stage == 0 && r.wait.wait_kind == WaitKind::LINE_END) {
      stage = 1;
      return std::vector<EngineInput>{press(Kind::UP)};
    }
    if (stage == 1) {
      stage = 2;
      return std::vector<EngineInput>{press(Kind::CANCEL)};
    }
    // The backlog keeps the line-end wait kind while it shows; the click goes to the story page.
    if (stage == 2 && r.wait.wait_kind == WaitKind::LINE_END && s.current_page == 0) {
      stage = 3;
      return std::vector<EngineInput>{press(Kind::CLICK)};
    }
    return std::nullopt;
  };
  host.set_frame_budget(200);
  EXPECT_EQ(palvane_run_block(s), FLOW_GO_ON);
  EXPECT_EQ(stage, 3);
  EXPECT_TRUE(replayed);
  EXPECT_EQ(var(5), 1);  // message 0 ran once
  EXPECT_EQ(var(8), 1);  // and the stream went on after it
  EXPECT_EQ(var(9), 0);  // the replayed jump did not move the stream
  EXPECT_EQ(s.scn, 3);
}

// What the story shows and draws its next scene from, as comparable values.
struct StoryView {
  std::vector<std::uint8_t> background, canvas;
  std::array<Rgb, 256> background_palette, canvas_palette;
  std::vector<std::uint32_t> screen_below_text;
  std::int32_t bg_no, bg_type, fade_level, petal_max, petal_live;
  std::array<std::int32_t, 3> character_no;
  std::array<std::int32_t, 2> drawn_slots;
  std::array<bool, 3> characters;
  bool overlay;
  std::string effect, pending;
  std::vector<std::array<std::int32_t, 4>> petals;
  std::uint32_t music_track;
  bool music_loop, music_fade_running;
  std::int32_t track_volume, save_point_music;
  // What the host was told about the music after the roll's song started.
  std::vector<std::string> told_after_roll_song;
};

StoryView story_view(const EngineState& s) {
  const PalvaneGameState& g = palvane_game(s);
  StoryView v;
  v.background = s.background.pixels;
  v.canvas = s.canvas.pixels;
  v.background_palette = s.background.palette;
  v.canvas_palette = s.canvas.palette;
  v.screen_below_text.assign(s.display.shown.begin() + 64 * 640, s.display.shown.end());
  v.bg_no = s.bg_no;
  v.bg_type = s.bg_type;
  v.fade_level = s.fade_level;
  v.petal_max = g.petal_max;
  v.petal_live = g.petal_live;
  v.character_no = s.character_no;
  v.drawn_slots = g.drawn_slots;
  for (std::size_t i = 0; i < 3; ++i) v.characters[i] = g.character_images[i].has_value();
  v.overlay = g.overlay_image.has_value();
  v.effect = s.frame_effect ? std::string(s.frame_effect->name) : "";
  v.pending = s.pending_frame_effect ? std::string(s.pending_frame_effect->name) : "";
  for (const Petal& p : g.petals) v.petals.push_back({p.x, p.y, p.frame, p.kind});
  v.music_track = s.music_track;
  v.music_loop = s.music_loop;
  v.music_fade_running = s.music_fade_running;
  v.track_volume = s.track_volume;
  v.save_point_music = s.save_point.current_music;
  return v;
}

// The host's music calls after the last "play_track 35", without the per-frame queries.
std::vector<std::string> told_after_roll_song(const std::vector<std::string>& audio_log) {
  const auto song = std::find(audio_log.rbegin(), audio_log.rend(), "play_track 35");
  std::vector<std::string> told;
  if (song == audio_log.rend()) return told;
  std::copy_if(song.base(), audio_log.end(), std::back_inserter(told),
               [](const std::string& call) { return call != "track_stopped"; });
  return told;
}

// A roll started from message text is a part of the story: after it the story stands where a story
// without the roll stands — its pictures, character and picture numbers, the rain running and the
// petals scattered for the next scene, the level the text dimmed it to and the screen composed at
// it, also where no picture covers it (the display's own colours show there) — and its music: the
// story's track plays again, looping as it did, and a save point taken after the roll records it.
// From the command stream the roll ends the run and leaves the closing's scene and song as they are.
TEST_F(PalvaneScriptTest, TheStoryAfterARollFromMessageTextIsAsItWasBeforeIt) {
  // The clock runs 20 times as fast as the frames, so that the roll's waits for its song take a
  // few frames each; once the closing's petals fall, a click ends the roll.
  const std::vector<PackFile> pictures = {picture_file("S05D.QK2", 640, 480, 1), picture_file("C0101.QK2", 64, 96, 2)};
  const auto play = [&](const Bytes8& block, const Bytes8& message, bool transitions) {
    host = FakeHost{};
    EngineState& s = build({scenario_file(3, {{0x20}, block, {0xFF}}, {message})}, pictures);
    s.save_point.scn = 3;
    s.save_point.blk = 1;
    s.transitions = transitions;
    host.on_frame = [&s](const FrameRecord& r) -> std::optional<std::vector<EngineInput>> {
      if (r.wait.in_ending == 0 || !s.frame_effect || s.frame_effect->name != "sakura") return std::nullopt;
      return std::vector<EngineInput>{press(Kind::CLICK)};
    };
    host.set_clock_speed(20);
    host.set_frame_budget(2000);
    EXPECT_EQ(palvane_run_block(s), FLOW_GO_ON);
    StoryView view = story_view(s);
    view.told_after_roll_song = told_after_roll_song(host.audio_log());
    return view;
  };
  struct Case {
    const char* story;
    Bytes8 scene;
    bool transitions;
    std::int32_t bg_no;
    std::array<bool, 3> characters;
    const char* effect;
    const char* pending;
  };
  const Bytes8 scene = {0x3C, 5, 0x43, 0, 0x01, 0x01, 0xF7, 1, 0x45, 0, 0xF7, 4};
  const Case cases[] = {
      {"a character over a picture, rain, petals waiting", scene, false, 5, {true, false, false}, "rain", "sakura"},
      {"the same with transitions", scene, true, 5, {true, false, false}, "rain", "sakura"},
      {"text on no picture", {}, false, 0, {false, false, false}, "", ""},
  };
  const Bytes8 text = glyph(0x105);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    const Bytes8 story = cat({c.scene, Bytes8{0x6A, 0, 0xFF}});
    const StoryView without_roll = play(story, cat({text, Bytes8{0xFF}}), c.transitions);
    ASSERT_EQ(without_roll.bg_no, c.bg_no);
    ASSERT_EQ(without_roll.characters, c.characters);
    ASSERT_EQ(without_roll.effect, c.effect);
    ASSERT_EQ(without_roll.pending, c.pending);
    ASSERT_EQ(without_roll.fade_level, 11);

    const StoryView after_roll = play(story, cat({text, Bytes8{0x95, 0}}), c.transitions);
    EXPECT_EQ(state_->ending_counter, 1u);
    EXPECT_TRUE(after_roll.background == without_roll.background);
    EXPECT_EQ(after_roll.background_palette, without_roll.background_palette);
    EXPECT_TRUE(after_roll.canvas == without_roll.canvas);
    EXPECT_EQ(after_roll.canvas_palette, without_roll.canvas_palette);
    EXPECT_TRUE(after_roll.screen_below_text == without_roll.screen_below_text);
    EXPECT_EQ(after_roll.bg_no, without_roll.bg_no);
    EXPECT_EQ(after_roll.bg_type, without_roll.bg_type);
    EXPECT_EQ(after_roll.fade_level, without_roll.fade_level);
    EXPECT_EQ(after_roll.character_no, without_roll.character_no);
    EXPECT_EQ(after_roll.drawn_slots, without_roll.drawn_slots);
    EXPECT_EQ(after_roll.characters, without_roll.characters);
    EXPECT_EQ(after_roll.overlay, without_roll.overlay);
    EXPECT_EQ(after_roll.effect, without_roll.effect);
    EXPECT_EQ(after_roll.pending, without_roll.pending);
    EXPECT_EQ(after_roll.petal_max, without_roll.petal_max);
    EXPECT_EQ(after_roll.petal_live, without_roll.petal_live);
    EXPECT_EQ(after_roll.petals, without_roll.petals);
  }

  // The story's music before the message (0x80 1 plays track 3, 0x85 turns its loop off) and what
  // the message does to it right before the roll, with no frame between (0x81 starts a fade out,
  // 0x87 1 plays track 3 silently and starts a fade in). After the roll the story jumps to block 2,
  // which takes a save point. A fade running as the roll starts counts as run to its end.
  struct MusicCase {
    const char* story;
    Bytes8 music, before_roll;
    std::uint32_t track;
    bool loop;
    std::vector<std::string> told;
  };
  const std::vector<std::string> play_track_3 = {"set_track_volume 255", "play_track 3"};
  const MusicCase music_cases[] = {
      {"a looping track", {0x80, 1}, {}, 3, true, play_track_3},
      {"a track whose loop a fade wait turned off", {0x80, 1, 0x85}, {}, 3, false, play_track_3},
      {"no track", {}, {}, 0, false, {"stop_track"}},
      {"a fade out running", {0x80, 1}, {0x81}, 0, true, {"stop_track"}},
      {"a fade in running", {}, {0x87, 1}, 3, true, play_track_3},
  };
  for (const MusicCase& c : music_cases) {
    SCOPED_TRACE(c.story);
    const StoryView after_roll =
        play(cat({c.music, Bytes8{0x6A, 0, 0x28, 0, 3, 2}}), cat({text, c.before_roll, Bytes8{0x95, 0}}), false);
    EXPECT_EQ(state_->ending_counter, 1u);
    EXPECT_EQ(after_roll.told_after_roll_song, c.told);
    EXPECT_EQ(after_roll.music_track, c.track);
    EXPECT_EQ(after_roll.save_point_music, static_cast<std::int32_t>(c.track));
    if (c.track == 0) continue;  // with no track, its loop and volume mean nothing
    EXPECT_EQ(after_roll.music_loop, c.loop);
    EXPECT_EQ(after_roll.track_volume, 255);
    EXPECT_FALSE(after_roll.music_fade_running);
  }

  const Bytes8 story_in_script = cat({Bytes8{0x80, 1}, scene, Bytes8{0x6A, 0, 0x95, 0, 0xFF}});
  const StoryView roll_in_script = play(story_in_script, cat({text, Bytes8{0xFF}}), true);
  EXPECT_EQ(roll_in_script.effect, "sakura");
  EXPECT_EQ(roll_in_script.petal_max, 40);
  EXPECT_EQ(roll_in_script.bg_no, 17);  // the last credit page's picture
  EXPECT_EQ(roll_in_script.fade_level, 0);
  EXPECT_EQ(roll_in_script.music_track, 35u);
  EXPECT_EQ(roll_in_script.told_after_roll_song, std::vector<std::string>{});
}

TEST_F(PalvaneScriptTest, ALeaveDuringAWaitEndsTheRunWithItsCode) {
  EngineState& s = with_block({0xB7, 50, 0xFF});
  host.queue_batch(3, {press(Kind::LEAVE)});
  EXPECT_EQ(palvane_run_block(s), FLOW_STOP);
  EXPECT_EQ(host.presents(), 3u);
}

}  // namespace
}  // namespace kovra::test
