/*
 * Runs Dravoli message bytes through the command dispatcher, as single commands and as whole
 * texts, and checks the cursor, the state and what the host recorded. The fixture builds an engine
 * state, puts the bytes in place as its message section and passes a cursor that each dispatch
 * moves on; a result code of 1 ends a text. FakeHost keeps the frames and audio calls, and its
 * frame hook feeds clicks or samples the shown picture. In replay the same bytes move the cursor
 * and lay out text without frames, sound or scene change. Loops that count frames reset the host
 * before each build.
 */
#include "core/games/dravoli/dravoli_commands.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/effect/scene_show.h"
#include "core/games/dravoli/dravoli_stage.h"
#include "core/games/dravoli/dravoli_state.h"
#include "dravoli_fixture.h"
#include "support/picture_writer.h"

namespace kovra::test {
namespace {

// Commands run from the message section, put in place directly.
class DravoliCommandsTest : public DravoliTest {
 protected:
  // The bytes go in after build(), which sets up the state they belong to. They replace the whole
  // message section, so offset 0 is the first command unless a test puts an offset table in front.
  EngineState& with_message(const Bytes8& bytes, const std::vector<PackFile>& files = {}) {
    EngineState& s = build(files);
    s.message = bytes;
    return s;
  }
  // Moves `cursor` past the command it ran, so repeated calls with the same variable walk through
  // a message.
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
  // The advance follows from the command byte alone, not from the bytes that are there: a lone
  // 0xB6 still moves by 2, past the end of a one-byte message.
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

// Every command with its operands, in text and in replay: replay moves by the same length and does
// nothing a player sees (no frame, no sound, no scene change). Waits for a click are clicked through.
TEST_F(DravoliCommandsTest, EveryCommandHasOneLengthInBothModes) {
  const std::vector<LengthCase> cases = {
      {"'0' background", {0x30, 7}, 2, 0},        {"'4' erase", {0x34, 0}, 2, 0},
      {"'6' V picture", {0x36, 7}, 2, 0},         {"'7' sprite", {0x37, 1, 6}, 3, 0},
      {"'8' show", {0x38, 2, 0}, 3, 0},           {"'9' show", {0x39, 0}, 2, 0},
      {"':' colour effect", {0x3A, 1}, 2, 0},     {"';' pending effect", {0x3B, 1}, 2, 0},
      {"'<' reverse", {0x3C, 1}, 2, 0},           {"0x80 music", {0x80, 1}, 2, 0},
      {"0x81 fade", {0x81}, 1, 0},                {"0x82 halt", {0x82}, 1, 0},
      {"0x85 wait for the fade", {0x85}, 1, 0},   {"0x87 music to fade in", {0x87, 1}, 2, 0},
      {"0xA0 sound", {0xA0, 3}, 2, 0},            {"0xA1 stop sound", {0xA1}, 1, 0},
      {"0xA2 play sound", {0xA2, 2, 0}, 3, 0},    {"0xA3 wait for the sound", {0xA3}, 1, 0},
      {"0xAF end of message", {0xAF}, 1, 1},      {"0xB0 new line", {0xB0}, 1, 0},
      {"0xB2 line wait", {0xB2}, 1, 0},           {"0xB3 page wait", {0xB3}, 1, 0},
      {"0xB6 glyph wait", {0xB6, 3}, 2, 0},       {"0xB7 wait", {0xB7, 2}, 2, 0},
      {"0xB9 margin", {0xB9, 3}, 2, 0},           {"0xBB white flash", {0xBB}, 1, 0},
      {"0xBC shake", {0xBC}, 1, 0},               {"0xBD background", {0xBD, 7, 0, 2}, 4, 0},
      {"0xBE background", {0xBE, 7, 0, 2}, 4, 0}, {"0xBF V picture", {0xBF, 7, 0, 2}, 4, 0},
      {"0xC0 H picture", {0xC0, 7, 0, 2}, 4, 0},  {"0xC1 sprite in place", {0xC1, 0, 6}, 3, 0},
      {"0xC2 sprite added", {0xC2, 0, 6}, 3, 0},  {"0xC3 sprite alone", {0xC3, 0, 6}, 3, 0},
      {"0xC4 scene", {0xC4, 0, 6, 7, 0, 2}, 6, 0}, {"0xC6 three sprites", {0xC6, 0, 1, 1, 2, 2, 3}, 7, 0},
      {"0xCA claws", {0xCA}, 1, 0},               {"0xCC wobble", {0xCC, 1, 0}, 3, 0},
      {"0xCD claws", {0xCD}, 1, 0},               {"no-op '1'", {0x31, 9}, 2, 0},
      {"no-op '5'", {0x35, 9}, 2, 0},             {"no-op 'b'", {0x62, 9}, 2, 0},
      {"no-op 'c'", {0x63, 9}, 2, 0},             {"no-op 'g'", {0x67, 9}, 2, 0},
      {"no-op 'h'", {0x68, 9}, 2, 0},             {"no-op 'k'", {0x6B, 9}, 2, 0},
      {"no-op 'l'", {0x6C, 9}, 2, 0},             {"no-op 0x84", {0x84, 9}, 2, 0},
      {"no-op 0xC8", {0xC8, 9, 9}, 3, 0},         {"no-op '`'", {0x60}, 1, 0},
      {"no-op 'a'", {0x61}, 1, 0},                {"no-op 'd'", {0x64}, 1, 0},
      {"no-op 'e'", {0x65}, 1, 0},                {"no-op 'f'", {0x66}, 1, 0},
      {"no-op 'i'", {0x69}, 1, 0},                {"no-op 'j'", {0x6A}, 1, 0},
      {"no-op 0xA6", {0xA6}, 1, 0},               {"no-op 0xC9", {0xC9}, 1, 0},
      {"no-op 0xCB", {0xCB}, 1, 0},
  };
  for (const bool replay : {false, true}) {
    for (const LengthCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (replay ? " in replay" : ""));
      host = FakeHost{};
      // Answers each frame that waits for a click with one, so the line and page waits can end;
      // other frames get no input from here.
      host.on_frame = [](const FrameRecord& f) -> std::optional<std::vector<EngineInput>> {
        if (f.wait.in_click_wait != 0) return std::vector<EngineInput>{press(Kind::CLICK)};
        return std::nullopt;
      };
      with_message(c.bytes);
      // Known scene values, set after the build so that they are not lost. No command in the table
      // may change them in replay, though many name another background or sprite.
      state_->bg_no = 40;
      state_->character_no = {1, 2, 3};
      std::uint64_t cursor = 0;
      const DravoliCommandResult r = dispatch(cursor, replay);
      EXPECT_FALSE(r.abort);
      EXPECT_EQ(r.code, c.code);
      EXPECT_EQ(cursor, c.advance);
      if (replay) {
        EXPECT_EQ(host.presents(), 0u);
        EXPECT_TRUE(host.audio_log().empty());
        EXPECT_EQ(state_->bg_no, 40);
        EXPECT_EQ(state_->character_no, (std::array<std::int32_t, 3>{1, 2, 3}));
        // The ':', ';' and '<' cases carry the operand 1, so a replay that carried them out would
        // make this sum non-zero.
        EXPECT_EQ(vars()[CHANGE_PALETTE_VAR] + vars()[PENDING_PALETTE_VAR] + vars()[REVERSE_PALETTE_VAR], 0);
        EXPECT_FALSE(state_->frame_effect.has_value());
      }
    }
  }
}

TEST_F(DravoliCommandsTest, AByteThatIsNoCommandStopsWithoutMoving) {
  // Code 1 is also what the end of a message gives. As the cursor stays on the bad byte, a run
  // that went on would meet it again without end.
  for (std::uint8_t b : {0x2F, 0x00, 0xFF, 0x83}) {
    SCOPED_TRACE(int{b});
    // A valid command follows the bad byte, so skipping ahead to it would show in the cursor.
    with_message({b, 0x64});
    std::uint64_t cursor = 0;
    const DravoliCommandResult r = dispatch(cursor);
    EXPECT_FALSE(r.abort);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(cursor, 0u);
    EXPECT_EQ(state_->unhandled_opcodes.count(b), 1u);
  }
  // The byte is logged as two lower-case hex digits, with a leading zero where needed.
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

// The picture on screen at the start: a background of colour 1 = (10, 20, 30), colour 5 = (50, 60, 70)
// being what sprites of colour 5 show in. The shown pixel (0, 0) is recorded each frame, runs of
// the same colour counted once.
class DravoliSceneOrderTest : public DravoliCommandsTest {
 protected:
  // Puts a known picture on screen without a picture file. The sprite layer is filled with its own
  // transparent index, 15, so the background shows through everywhere.
  EngineState& on_stage(const Bytes8& bytes, const std::vector<PackFile>& files = {}) {
    EngineState& s = with_message(bytes, files);
    s.background = image_new(640, 400);
    std::fill(s.background.pixels.begin(), s.background.pixels.end(), 1);
    s.background.palette[1] = {10, 20, 30};
    s.background.palette[5] = {50, 60, 70};
    s.background.palette_count = 16;
    game().sprite_layer.transparent = 15;
    std::fill(game().sprite_layer.pixels.begin(), game().sprite_layer.pixels.end(), 15);
    EXPECT_EQ(show_with_transition(s, 2), FLOW_GO_ON);
    // Reset after the first show, and the hook is set after that, so the frames spent on setting
    // the stage are neither counted nor sampled.
    host = FakeHost{};
    colours.clear();
    host.on_frame = [this](const FrameRecord&) -> std::optional<std::vector<EngineInput>> {
      const std::uint32_t c = state_->display.shown[0];
      // Repeats are dropped, so the list holds the order of pictures and not how many frames each
      // one took.
      if (colours.empty() || colours.back() != c) colours.push_back(c);
      return std::nullopt;
    };
    return s;
  }
  std::vector<std::uint32_t> colours;
};

TEST_F(DravoliSceneOrderTest, SceneCommandsTickEraseLoadAndShowInOrder) {
  struct Case {
    const char* name;
    Bytes8 bytes;
    std::vector<std::uint32_t> colours;
  };
  // Background 7 takes preset 0, whose colour 3 is DDFFCC; V and H pictures keep their own colours
  // (colour 3 of the test pictures is 333333); sprite C06 is of colour 5, 223355 in preset 0.
  constexpr std::uint32_t OLD = 0x0A141E;
  // The background's colour 5 from on_stage, (50, 60, 70). A sprite is drawn with the palette of
  // the background, so C06 shows in this and not in a colour of its own.
  constexpr std::uint32_t SPRITE = 0x323C46;
  // A command that brings a new background shows the old picture for a frame, then black from the
  // erase, then the new one. The sprite commands keep the background and go from the old picture
  // straight to the new. In the 0xC6 case the two other places ask for sprite 9, which has no
  // file, so that C06 alone decides the pixel.
  const std::vector<Case> cases = {
      {"0xBD", {0xBD, 7, 0, 2}, {OLD, 0, 0xDDFFCC}},
      {"0xBE", {0xBE, 7, 1, 0}, {OLD, 0, 0xDDFFCC}},
      {"0xBF", {0xBF, 7, 0, 2}, {OLD, 0, 0x333333}},
      {"0xC0", {0xC0, 7, 0, 2}, {OLD, 0, 0x333333}},
      {"0xC4", {0xC4, 0, 6, 7, 0, 2}, {OLD, 0, 0x223355}},
      {"0xC1", {0xC1, 0, 6}, {OLD, SPRITE}},
      {"0xC2", {0xC2, 0, 6}, {OLD, SPRITE}},
      {"0xC3", {0xC3, 0, 6}, {OLD, SPRITE}},
      {"0xC6", {0xC6, 1, 9, 0, 6, 2, 9}, {OLD, SPRITE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    on_stage(c.bytes, {qkg_file("S07.QKG", 640, 400, 3), qkg_file("V07.QKG", 640, 400, 3),
                       qkg_file("H07.QKG", 640, 400, 3), qkg_file("C06.QKG", 8, 1, 5, 15)});
    std::uint64_t cursor = 0;
    ASSERT_FALSE(dispatch(cursor).abort);
    EXPECT_EQ(colours, c.colours);
  }
}

TEST_F(DravoliSceneOrderTest, AWhiteFlashAndAShake) {
  on_stage({0xBB});
  std::uint64_t cursor = 0;
  ASSERT_FALSE(dispatch(cursor).abort);
  // White first, then the untouched picture again: the flash leaves no trace in the scene.
  EXPECT_EQ(colours, (std::vector<std::uint32_t>{0xFFFFFF, 0x0A141E}));
  EXPECT_EQ(host.presents(), 2u);  // one step each way with transitions off

  // The shake first takes the wait cursor away, then shakes and ends in place.
  EngineStartup startup = quick_startup();
  // Transitions have to be on here, or the shake would not run through its full 16 frames.
  startup.transitions = true;
  host = FakeHost{};
  EngineState& s = build({}, startup);
  s.message = {0xBC};
  s.wait_cursor_shown = 1;
  // Without this the frame record would not hold the pixels that the last check compares.
  host.set_keep_pixels(true);
  cursor = 0;
  ASSERT_FALSE(dispatch(cursor).abort);
  EXPECT_EQ(s.wait_cursor_shown, 0);
  EXPECT_EQ(host.presents(), 16u);
  // The last frame equals the committed picture, so no offset from the shake is left behind.
  EXPECT_EQ(host.frames().back().shown, display_committed(s.display));
}

// Claw list A (pictures CLAW01W-04W) comes after one frame of the picture as it is; list B
// (CLAW05W-11W) at once. Each picture shows in a colour of its own.
TEST_F(DravoliSceneOrderTest, ClawsPlayTheirListsWithAndWithoutATick) {
  std::vector<PackFile> files;
  std::vector<std::uint32_t> claw;
  for (int i = 1; i <= 11; ++i) {
    QkgPicture p;
    p.last_column = 0;
    p.last_row = 0;
    // Colour i as a 4-bit red, widened by 17 on decoding: picture 11 gives 187, or 0xBB0000 on
    // screen. Index 2 is the one index the 8x1 picture uses.
    p.palette[2] = {static_cast<std::uint8_t>(i), 0, 0};
    p.pixels.assign(8, 2);
    files.push_back({fmt::format("CLAW{:02}W.QKG", i), write_qkg(p)});
    claw.push_back(static_cast<std::uint32_t>(i * 17) << 16);
  }
  on_stage({0xCA}, files);
  // The claw pictures are loaded by this call and not by the command. It is repeated after the
  // second on_stage, which builds the state again.
  ASSERT_EQ(dravoli_preload_effects(*state_), FLOW_GO_ON);
  std::uint64_t cursor = 0;
  ASSERT_FALSE(dispatch(cursor).abort);
  // The first entry is the stage colour, from the frame 0xCA shows before its list. For 0xCD the
  // list begins with claw[4], so no such frame may come first.
  EXPECT_EQ(colours, (std::vector<std::uint32_t>{0x0A141E, claw[0], claw[1], claw[2], claw[3]}));

  on_stage({0xCD}, files);
  ASSERT_EQ(dravoli_preload_effects(*state_), FLOW_GO_ON);
  cursor = 0;
  ASSERT_FALSE(dispatch(cursor).abort);
  EXPECT_EQ(colours, std::vector<std::uint32_t>(claw.begin() + 4, claw.end()));
}

TEST_F(DravoliCommandsTest, WobbleIsSwitchedByEitherOperand) {
  // Three commands of 3 bytes each. The first operand switches the wobble on and starts its phase
  // at 0, the second switches it off, and with both at 0 it stays as it was.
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
  // Operands are pairs of place and sprite number: 5 goes to place 2, then 3 to place 0, then 4 to
  // place 1. The log of missing pictures shows that they load in the order written and not by
  // place.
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
  // A background load, a new line, a margin, a glyph wait, a sound and the end of message. The
  // list below gives the cursor after each one: 2, 3, 5, 7, 10 and 11.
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
  // The margin counts in units of 8 pixels, 3 * 8 = 24, and applies to the row the new line has
  // just opened.
  EXPECT_EQ(state_->page().rows[1].x_origin, 24);
  // 0xB0 set the glyph wait to 1; 0xB6 in replay left it there.
  EXPECT_EQ(state_->frames_per_char, 1);
  EXPECT_EQ(state_->sound_repeat_count, 0);
  EXPECT_TRUE(host.audio_log().empty());
}

TEST_F(DravoliCommandsTest, PendingColourEffectTakesOverAtTheNextShow) {
  // ';' stores effect 3 as pending. 0xC3 with sprite 255 loads no picture but does show the scene,
  // which is when the pending effect becomes the current one. '0' then loads a background, and
  // that ends the effect.
  with_message({0x3B, 3, 0xC3, 0, 255, 0x30, 1});
  // The effect is worked out from the background's palette into the canvas palette, so the colour
  // to convert goes in here and the result is read from the canvas.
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
  // The glyph after 0xAF is there to prove that the run stops: its cell must stay 0. The wait of 0
  // keeps the text from spending frames.
  with_message(cat({{0xB6, 0}, glyph(0x0102), glyph(0x2001), {0xAF}, glyph(3)}));
  state_->link_id = 2;
  EXPECT_EQ(dravoli_run_text(*state_, 0, false), FLOW_GO_ON);
  const TextPage& page = state_->page();
  EXPECT_EQ(page.rows[0].cells[0].glyph, 0x0102u);
  EXPECT_EQ(page.rows[0].cells[1].glyph, 0x2001u);
  // The link id current when a glyph is stored goes into the attribute of its cell.
  EXPECT_EQ(page.rows[0].cells[0].attr, 2u);
  EXPECT_EQ(page.rows[0].cells[2].glyph, 0u);  // after the end of message
  EXPECT_TRUE(state_->text_shown);
}

TEST_F(DravoliCommandsTest, SoundRepeatsAndLoopForever) {
  // The first operand of 0xA2 is the repeat count, and 0 means without end. A later count of 3 is
  // stored beside the endless flag and does not clear it; 0xA1 clears both.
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
  // Both music commands add 2 to their operand to get the track: 4 gives track 6 and 1 gives track
  // 3.
  with_message({0x80, 4, 0x82, 0x87, 1, 0x81});
  std::uint64_t cursor = 0;
  ASSERT_FALSE(dispatch(cursor).abort);
  EXPECT_EQ(state_->music_track, 6u);
  EXPECT_TRUE(state_->music_loop);
  ASSERT_FALSE(dispatch(cursor).abort);
  EXPECT_EQ(state_->music_track, 0u);
  ASSERT_FALSE(dispatch(cursor).abort);
  EXPECT_EQ(state_->music_track, 3u);
  // 0x87 sets the volume to 0 before it starts the track and leaves the fade stopped; the 0x81
  // that follows starts it, and as a fade in.
  EXPECT_EQ(state_->track_volume, 0);
  EXPECT_FALSE(state_->music_fade_running);
  ASSERT_FALSE(dispatch(cursor).abort);
  EXPECT_TRUE(state_->music_fade_running);
  EXPECT_TRUE(state_->music_fade_in);
  EXPECT_EQ(host.audio_log(), (std::vector<std::string>{"set_track_volume 255", "play_track 6", "halt_track",
                                                        "set_track_volume 0", "play_track 3"}));
}

TEST_F(DravoliCommandsTest, EffectNumbersMapToTransitions) {
  // Effect numbers in a message are not transition kinds and have to be mapped. 14, 20 and 255
  // give kind 0, so an operand without an entry of its own still has a defined result.
  const std::vector<std::pair<std::uint8_t, TransitionKind>> cases = {{0, 6}, {2, 3}, {11, 2}, {13, 14},
                                                                      {14, 0}, {19, 17}, {20, 0}, {255, 0}};
  for (auto [e, kind] : cases) EXPECT_EQ(dravoli_effect(e), kind) << int{e};
}

TEST_F(DravoliCommandsTest, MessageOffsetsReadTheTable) {
  // Message 0 starts at 4; message 1's entry lies past the section's end.
  with_message({0, 0, 4, 0});
  // An offset of 0 is the answer for a message the table does not hold, be its number too high or
  // negative.
  EXPECT_EQ(dravoli_message_offset(*state_, 0), 4u);
  EXPECT_EQ(dravoli_message_offset(*state_, 1), 0u);
  EXPECT_EQ(dravoli_message_offset(*state_, -1), 0u);
}

TEST_F(DravoliCommandsTest, RunMessageMarksAndRecordsTheBacklog) {
  // The four table bytes come first and send message 0 to offset 4, where the 0xB6 stands.
  with_message(cat({{0, 0, 4, 0}, {0xB6, 0}, glyph(1), {0xAF}}));
  state_->scn = 12;
  state_->blk = 3;
  EXPECT_EQ(dravoli_run_message(*state_, 0), FLOW_GO_ON);
  // With scn at 12 the run sets variable 12 to 1.
  EXPECT_EQ(vars()[12], 1);
  ASSERT_EQ(state_->backlog.size(), 1u);
  EXPECT_EQ(state_->backlog[0].scn, 12);
  EXPECT_EQ(state_->backlog[0].blk, 3);
  EXPECT_EQ(state_->backlog[0].message, 0);
  // The position stands one past the newest entry, so with a single entry it is 1.
  EXPECT_EQ(state_->backlog_position, 1);
}

}  // namespace
}  // namespace kovra::test
