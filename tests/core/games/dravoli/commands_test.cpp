#include "core/games/dravoli/dravoli_commands.h"

#include <gtest/gtest.h>

#include "core/games/dravoli/dravoli_stage.h"
#include "dravoli_fixture.h"

namespace kovra::test {
namespace {

// Commands run from the message section, put in place directly.
class DravoliCommandsTest : public DravoliTest {
 protected:
  EngineState& with_message(const Bytes8& bytes, const std::vector<PackFile>& files = {}) {
    EngineState& s = build(files);
    s.message = bytes;
    return s;
  }
  DravoliCommandResult dispatch(std::uint64_t& cursor, bool replay = false) {
    return dravoli_dispatch_command(*state_, &cursor, replay);
  }
};

struct LengthCase {
  const char* name;
  Bytes8 bytes;
  std::uint64_t advance;
  std::uint8_t code;
};

TEST_F(DravoliCommandsTest, CommandsAdvanceByTheirLengths) {
  const std::vector<LengthCase> cases = {
      {"no-op with one operand", {0x31, 9}, 2, 0},
      {"no-op 0x84", {0x84, 9}, 2, 0},
      {"no-op with two operands", {0xC8, 9, 9}, 3, 0},
      {"silent 'd'", {0x64}, 1, 0},
      {"silent 0xCB", {0xCB}, 1, 0},
      {"'8' with m 7 changes nothing", {0x38, 7, 0}, 3, 0},
      {"':' sets the colour effect", {0x3A, 2}, 2, 0},
      {"end of message stops", {0xAF}, 1, 1},
      {"0xCC with neither flag", {0xCC, 0, 0}, 3, 0},
      {"operands past the end read 0", {0xB6}, 2, 0},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.name);
    host = FakeHost{};
    with_message(c.bytes);
    std::uint64_t cursor = 0;
    const DravoliCommandResult r = dispatch(cursor);
    EXPECT_FALSE(r.abort);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(cursor, c.advance);
    EXPECT_EQ(host.presents(), 0u);
  }
}

TEST_F(DravoliCommandsTest, AByteThatIsNoCommandStopsWithoutMoving) {
  for (std::uint8_t b : {0x2F, 0x00, 0xFF, 0x83}) {
    SCOPED_TRACE(int{b});
    with_message({b, 0x64});
    std::uint64_t cursor = 0;
    const DravoliCommandResult r = dispatch(cursor);
    EXPECT_FALSE(r.abort);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(cursor, 0u);
    EXPECT_EQ(state_->unhandled_opcodes.count(b), 1u);
  }
  EXPECT_TRUE(logs.contains("処理されなかったコマンドです(2f)!!"));
  EXPECT_TRUE(logs.contains("処理されなかったコマンドです(00)!!"));
}

TEST_F(DravoliCommandsTest, SceneCommandsChangeTheLiveScene) {
  struct Case {
    const char* name;
    Bytes8 bytes;
    std::int32_t bg_no;
    std::uint8_t bg_type;
    std::array<std::int32_t, 3> characters;
  };
  // Before each case: background 40 (type 2) with characters 1, 2, 3.
  const std::vector<Case> cases = {
      {"0xBD background", {0xBD, 7, 0, 2}, 7, 2, {255, 255, 255}},
      {"0xBE background", {0xBE, 8, 1, 2}, 8, 2, {255, 255, 255}},
      {"0xBF V picture", {0xBF, 5, 0, 0}, 5, 0, {255, 255, 255}},
      {"0xC0 H picture", {0xC0, 9, 0, 0}, 9, 1, {255, 255, 255}},
      {"0xC4 background and sprite", {0xC4, 1, 0x20, 8, 0, 0}, 8, 2, {255, 0x20, 255}},
      {"0xC1 replaces one sprite", {0xC1, 0, 6}, 40, 2, {6, 2, 3}},
      {"0xC2 adds a sprite", {0xC2, 2, 6}, 40, 2, {1, 2, 6}},
      {"0xC3 only this sprite", {0xC3, 1, 6}, 40, 2, {255, 6, 255}},
      {"'0' loads without showing", {0x30, 12}, 12, 2, {255, 255, 255}},
      {"'6' loads without showing", {0x36, 12}, 12, 0, {255, 255, 255}},
      {"'7' loads a sprite without showing", {0x37, 1, 9}, 40, 2, {1, 9, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host = FakeHost{};
    with_message(c.bytes);
    state_->bg_no = 40;
    state_->character_no = {1, 2, 3};
    std::uint64_t cursor = 0;
    const DravoliCommandResult r = dispatch(cursor);
    EXPECT_FALSE(r.abort);
    EXPECT_EQ(cursor, c.bytes.size());
    EXPECT_EQ(state_->bg_no, c.bg_no);
    EXPECT_EQ(state_->bg_type, c.bg_type);
    EXPECT_EQ(state_->character_no, c.characters);
  }
}

TEST_F(DravoliCommandsTest, WobbleIsSwitchedByEitherOperand) {
  with_message({0xCC, 1, 0, 0xCC, 0, 0, 0xCC, 0, 1});
  state_->wave_phase = 9;
  std::uint64_t cursor = 0;
  ASSERT_FALSE(dispatch(cursor).abort);
  ASSERT_TRUE(state_->frame_effect.has_value());
  EXPECT_EQ(state_->frame_effect->name, "sin2");
  EXPECT_EQ(state_->wave_phase, 0);
  ASSERT_FALSE(dispatch(cursor).abort);
  EXPECT_TRUE(state_->frame_effect.has_value());
  ASSERT_FALSE(dispatch(cursor).abort);
  EXPECT_FALSE(state_->frame_effect.has_value());
  EXPECT_EQ(cursor, 9u);
}

TEST_F(DravoliCommandsTest, ThreeSpritesLoadInPairOrder) {
  with_message({0xC6, 2, 5, 0, 3, 1, 4});
  state_->character_no = {9, 9, 9};
  std::uint64_t cursor = 0;
  const DravoliCommandResult r = dispatch(cursor);
  EXPECT_FALSE(r.abort);
  EXPECT_EQ(cursor, 7u);
  // The pictures are missing: the numbers are kept all the same.
  EXPECT_EQ(state_->character_no, (std::array<std::int32_t, 3>{3, 4, 5}));
  const auto texts = logs.texts();
  const auto at = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) - texts.begin(); };
  EXPECT_LT(at("can't find image:C05.QKG"), at("can't find image:C03.QKG"));
  EXPECT_LT(at("can't find image:C03.QKG"), at("can't find image:C04.QKG"));
}

TEST_F(DravoliCommandsTest, ReplayOnlyLaysOutText) {
  with_message({0x30, 7, 0xB0, 0xB9, 3, 0xB6, 9, 0xA2, 0, 0, 0xAF});
  state_->bg_no = 5;
  state_->frames_per_char = 4;
  std::uint64_t cursor = 0;
  const std::vector<std::uint64_t> after = {2, 3, 5, 7, 10, 11};
  for (std::uint64_t expected : after) {
    const DravoliCommandResult r = dispatch(cursor, true);
    EXPECT_FALSE(r.abort);
    EXPECT_EQ(cursor, expected);
  }
  EXPECT_EQ(state_->bg_no, 5);
  EXPECT_EQ(state_->page().cursor_row, 1);
  EXPECT_EQ(state_->page().rows[1].x_origin, 24);
  // 0xB0 set the glyph wait to 1; 0xB6 in replay left it there.
  EXPECT_EQ(state_->frames_per_char, 1);
  EXPECT_EQ(state_->sound_repeat_count, 0);
  EXPECT_TRUE(host.audio_log().empty());
}

TEST_F(DravoliCommandsTest, PendingColourEffectTakesOverAtTheNextShow) {
  with_message({0x3B, 3, 0xC3, 0, 255, 0x30, 1});
  state_->background.palette[1] = {100, 200, 50};
  state_->background.palette_count = 16;
  std::uint64_t cursor = 0;
  ASSERT_FALSE(dispatch(cursor).abort);
  EXPECT_EQ(vars()[PENDING_PALETTE_VAR], 3);
  EXPECT_EQ(vars()[CHANGE_PALETTE_VAR], 0);
  ASSERT_FALSE(dispatch(cursor).abort);
  EXPECT_EQ(cursor, 5u);
  EXPECT_EQ(vars()[PENDING_PALETTE_VAR], 0);
  EXPECT_EQ(vars()[CHANGE_PALETTE_VAR], 3);
  // Green effect: lum = (76 * 100 + 150 * 200 + 30 * 50) >> 8 = 152.
  EXPECT_EQ(state_->canvas.palette[1], (Rgb{0, 152, 0}));
  ASSERT_FALSE(dispatch(cursor).abort);
  EXPECT_EQ(vars()[CHANGE_PALETTE_VAR], 0);
}

TEST_F(DravoliCommandsTest, GlyphWaitsFramesPerCharacter) {
  struct Case {
    const char* name;
    Bytes8 text;
    std::uint64_t frames;
  };
  // Dimming for the first glyph takes one frame of its own.
  const std::vector<Case> cases = {
      {"two glyphs, wait 3", cat({{0xB6, 3}, glyph(1), glyph(1), {0xAF}}), 1 + 6},
      {"wait 0", cat({{0xB6, 0}, glyph(1), glyph(1), glyph(1), {0xAF}}), 1},
      {"new line restores wait 1", cat({{0xB6, 0}, glyph(1), {0xB0}, glyph(1), glyph(1), {0xAF}}), 1 + 2},
      {"0xB7 waits its frames", cat({{0xB6, 0}, glyph(1), {0xB7, 5, 0xAF}}), 1 + 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host = FakeHost{};
    with_message(c.text);
    EXPECT_EQ(dravoli_run_text(*state_, 0, false), FLOW_GO_ON);
    EXPECT_EQ(host.presents(), c.frames);
  }
}

TEST_F(DravoliCommandsTest, TextStoresGlyphsWithTheLinkId) {
  with_message(cat({{0xB6, 0}, glyph(0x0102), glyph(0x2001), {0xAF}, glyph(3)}));
  state_->link_id = 2;
  EXPECT_EQ(dravoli_run_text(*state_, 0, false), FLOW_GO_ON);
  const TextPage& page = state_->page();
  EXPECT_EQ(page.rows[0].cells[0].glyph, 0x0102u);
  EXPECT_EQ(page.rows[0].cells[1].glyph, 0x2001u);
  EXPECT_EQ(page.rows[0].cells[0].attr, 2u);
  EXPECT_EQ(page.rows[0].cells[2].glyph, 0u);  // after the end of message
  EXPECT_TRUE(state_->text_shown);
}

TEST_F(DravoliCommandsTest, SoundRepeatsAndLoopForever) {
  with_message({0xA2, 0, 0, 0xA2, 3, 0, 0xA1});
  std::uint64_t cursor = 0;
  ASSERT_FALSE(dispatch(cursor).abort);
  EXPECT_TRUE(state_->sound_repeat_forever);
  ASSERT_FALSE(dispatch(cursor).abort);
  EXPECT_TRUE(state_->sound_repeat_forever);
  EXPECT_EQ(state_->sound_repeat_count, 3);
  ASSERT_FALSE(dispatch(cursor).abort);
  EXPECT_FALSE(state_->sound_repeat_forever);
  EXPECT_EQ(state_->sound_repeat_count, 0);
  EXPECT_EQ(host.audio_log(), (std::vector<std::string>{"play_pcm", "play_pcm", "stop_pcm"}));
}

TEST_F(DravoliCommandsTest, MusicCommands) {
  with_message({0x80, 4, 0x82, 0x87, 1, 0x81});
  std::uint64_t cursor = 0;
  ASSERT_FALSE(dispatch(cursor).abort);
  EXPECT_EQ(state_->music_track, 6u);
  EXPECT_TRUE(state_->music_loop);
  ASSERT_FALSE(dispatch(cursor).abort);
  EXPECT_EQ(state_->music_track, 0u);
  ASSERT_FALSE(dispatch(cursor).abort);
  EXPECT_EQ(state_->music_track, 3u);
  EXPECT_EQ(state_->track_volume, 0);
  EXPECT_FALSE(state_->music_fade_running);
  ASSERT_FALSE(dispatch(cursor).abort);
  EXPECT_TRUE(state_->music_fade_running);
  EXPECT_TRUE(state_->music_fade_in);
  EXPECT_EQ(host.audio_log(), (std::vector<std::string>{"set_track_volume 255", "play_track 6", "halt_track",
                                                        "set_track_volume 0", "play_track 3"}));
}

TEST_F(DravoliCommandsTest, EffectNumbersMapToTransitions) {
  const std::vector<std::pair<std::uint8_t, TransitionKind>> cases = {{0, 6}, {2, 3}, {11, 2}, {13, 14},
                                                                      {14, 0}, {19, 17}, {20, 0}, {255, 0}};
  for (auto [e, kind] : cases) EXPECT_EQ(dravoli_effect(e), kind) << int{e};
}

TEST_F(DravoliCommandsTest, MessageOffsetsReadTheTable) {
  // Message 0 starts at 4; message 1's entry lies past the section's end.
  with_message({0, 0, 4, 0});
  EXPECT_EQ(dravoli_message_offset(*state_, 0), 4u);
  EXPECT_EQ(dravoli_message_offset(*state_, 1), 0u);
  EXPECT_EQ(dravoli_message_offset(*state_, -1), 0u);
}

TEST_F(DravoliCommandsTest, RunMessageMarksAndRecordsTheBacklog) {
  with_message(cat({{0, 0, 4, 0}, {0xB6, 0}, glyph(1), {0xAF}}));
  state_->scn = 12;
  state_->blk = 3;
  EXPECT_EQ(dravoli_run_message(*state_, 0), FLOW_GO_ON);
  EXPECT_EQ(vars()[12], 1);
  ASSERT_EQ(state_->backlog.size(), 1u);
  EXPECT_EQ(state_->backlog[0].scn, 12);
  EXPECT_EQ(state_->backlog[0].blk, 3);
  EXPECT_EQ(state_->backlog[0].message, 0);
  EXPECT_EQ(state_->backlog_position, 1);
}

}  // namespace
}  // namespace kovra::test
