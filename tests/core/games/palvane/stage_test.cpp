/*
 * Checks how background, picture and character loads change the engine state, and how characters
 * and text reach the canvas. A test builds a state with a few small picture files, calls the stage
 * functions on it, then reads the state and the game's own part of it. A file left out of the
 * build is still useful, because the name asked for is kept among the missing ones. Drawing tests
 * set glyphs or character palettes after the build and before the draw call.
 */
#include <gtest/gtest.h>

#include "core/games/palvane/palvane_stage.h"
#include "palvane_fixture.h"

namespace kovra::test {
namespace {

class PalvaneStageTest : public PalvaneTest {
 protected:
  // Recognises a load by its failure: a key "pak:" plus the name appears in the missing list, so
  // this finds only files the test did not supply.
  bool asked_for(const std::string& name) const {
    for (const std::string& key : state_->missing.keys()) {
      if (key == "pak:" + name) return true;
    }
    return false;
  }
};

TEST(PalvaneNamesTest, BackgroundNamesByNumber) {
  // The remainder by 50 gives the digits and the quotient the letter: 125 is 2 * 50 + 25, hence N
  // and 25. From 200 on there is neither letter nor extension, and -60 keeps the negative
  // remainder -10.
  const std::vector<std::pair<std::int32_t, std::string>> cases = {
      {125, "S25N.QK2"}, {7, "S07D.QK2"}, {49, "S49D.QK2"}, {50, "S00E.QK2"},
      {199, "S49X.QK2"}, {230, "S30"},    {-60, "S-10"}};
  for (const auto& [n, name] : cases) EXPECT_EQ(palvane_background_name(n), name) << n;
}

TEST_F(PalvaneStageTest, PictureLoadsNameTheirFiles) {
  EngineState& s = build({});
  game().vars[1] = 1;
  palvane_load_vis(s, 0x13);
  EXPECT_TRUE(asked_for("V12.QK2"));
  // The state keeps the number passed in, 0x13, although the file asked for is V12.
  EXPECT_EQ(s.bg_no, 0x13);
  EXPECT_EQ(s.bg_type, 0);
  palvane_load_hvs(s, 0);
  EXPECT_TRUE(asked_for("H00.QK2"));
  EXPECT_EQ(s.bg_type, 1);
  palvane_load_background(s, 125);
  EXPECT_TRUE(asked_for("S25N.QK2"));
  EXPECT_EQ(s.bg_type, 2);
}

TEST_F(PalvaneStageTest, TintRequestBecomesTheTintAtAFileLoad) {
  EngineState& s = build({}, {picture_file("S01D.QK2", 4, 4)});
  s.tint_request = true;
  palvane_load_background(s, 1);
  EXPECT_TRUE(s.tint);
  EXPECT_FALSE(s.tint_request);
  EXPECT_EQ(s.background.width, 4);
  // The first load used up the request, so this one sets the tint back to false even though it
  // finds no picture.
  palvane_load_background(s, 2);  // missing: the previous picture stays
  EXPECT_EQ(s.background.width, 4);
  EXPECT_FALSE(s.tint);
}

TEST_F(PalvaneStageTest, SpecialBackgroundsAndCharacterDrop) {
  EngineState& s = build({}, {picture_file("C0101.QK2", 2, 2)});
  palvane_load_sprite(s, 0x101, 0);
  // Number 254 needs no file: it gives a one-colour white picture and empties the character slots.
  palvane_load_background(s, 254);
  EXPECT_EQ(s.background.palette_count, 1);
  EXPECT_EQ(s.background.palette[0], (Rgb{255, 255, 255}));
  EXPECT_TRUE(
      std::all_of(s.background.pixels.begin(), s.background.pixels.end(), [](std::uint8_t p) { return p == 0; }));
  EXPECT_EQ(s.character_no[0], 255);
  EXPECT_FALSE(game().character_images[0].has_value());
  EXPECT_EQ(game().drawn_slots, (std::array<std::int32_t, 2>{-1, -1}));
}

TEST_F(PalvaneStageTest, SpriteCodesBelowTwoHundredFiftySixTakeTheirSet) {
  struct Case {
    std::uint32_t code;
    bool alt;
    const char* file;
    std::int32_t stored;
  };
  // With vars[1] at 0 a short code gains 0x100, so 0x23 becomes 0x123; with 1 it gains 0x180 and
  // becomes 0x1A3. 0x305 is already above 255 and stays as it is.
  for (const Case& c : {Case{0x23, false, "C0123.QK2", 0x123}, Case{0x23, true, "C01a3.QK2", 0x1A3},
                        Case{0x305, true, "C0305.QK2", 0x305}}) {
    EngineState& s = build({});
    game().vars[1] = c.alt ? 1 : 0;
    palvane_load_sprite(s, c.code, 1);
    EXPECT_TRUE(asked_for(c.file)) << c.file;
    EXPECT_EQ(s.character_no[1], c.stored) << c.file;
  }
}

TEST_F(PalvaneStageTest, OnlyTwoCharactersAreDrawn) {
  EngineState& s =
      build({}, {picture_file("C0101.QK2", 2, 2), picture_file("C0102.QK2", 2, 2), picture_file("C0103.QK2", 2, 2)});
  s.scn = 5;
  s.blk = 2;
  testing::internal::CaptureStderr();
  palvane_load_sprite(s, 0x101, 0);
  palvane_load_sprite(s, 0x102, 2);
  // Slots 0 and 2 have taken both drawing places, so the third character is loaded and numbered
  // but gets a warning instead of a place.
  palvane_load_sprite(s, 0x103, 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "warning: can't load 3 characters (scn 5 blk 2, pos 1, colflag (0, 2))\n");
  EXPECT_EQ(game().drawn_slots, (std::array<std::int32_t, 2>{0, 2}));
  EXPECT_TRUE(game().character_images[1].has_value());
  EXPECT_EQ(s.character_no[1], 0x103);
  // Freeing a place leaves -1 where it was; slot 2 does not move up.
  palvane_clear_sprite_area(s, 0);
  EXPECT_EQ(game().drawn_slots, (std::array<std::int32_t, 2>{-1, 2}));
  palvane_load_sprite(s, 0xFFFF, 2);
  EXPECT_EQ(game().drawn_slots, (std::array<std::int32_t, 2>{-1, -1}));
  EXPECT_EQ(s.character_no[2], 255);
  palvane_clear_sprite_area(s, -1);
  palvane_clear_sprite_area(s, 3);
  // Slot 1 last held 0x103 and no later call names it, so at least one of those calls empties more
  // than the slot it is given.
  EXPECT_EQ(s.character_no, (std::array<std::int32_t, 3>{255, 255, 255}));
}

TEST_F(PalvaneStageTest, CharactersGetTheirOwnColoursAboveTheCanvasPalette) {
  // CHR_PAL.DAT: record 3 variant 2 begins at 3 * 720 + 2 * 144 = 2448.
  Bytes8 palettes(3 * 720 + 5 * 144, 0);
  for (std::size_t i = 0; i < 144; ++i) palettes[2448 + i] = static_cast<std::uint8_t>(i + 1);
  EngineState& s = build({}, {picture_file("C0305.QK2", 2, 2, 1), picture_file("C0306.QK2", 2, 2, 2, 1, 0)});
  game().character_palettes = palettes;
  palvane_load_sprite(s, 0x305, 0);
  palvane_load_sprite(s, 0x306, 1);
  s.bg_no = 120;
  s.canvas.palette_count = 100;
  palvane_draw_sprites(s);
  // Each character adds 144 / 3 = 48 colours: 100 + 2 * 48 = 196. The second block therefore
  // starts at 148, and pixel indices shift by the start of their own block.
  EXPECT_EQ(s.canvas.palette_count, 196);
  EXPECT_EQ(s.canvas.palette[100], (Rgb{1, 2, 3}));
  EXPECT_EQ(s.canvas.palette[147], (Rgb{142, 143, 144}));
  EXPECT_EQ(s.canvas.palette[148], (Rgb{1, 2, 3}));
  const auto at = [&](int x, int y) { return s.canvas.pixels[static_cast<std::size_t>(y * s.canvas.width + x)]; };
  EXPECT_EQ(at(0, 0), 101);        // slot 0 at x 0, index 1 + 100
  EXPECT_EQ(at(321, 0), 2 + 148);  // slot 1 at x 320 plus its own x0 of 1
  EXPECT_EQ(at(320, 0), s.canvas.fill);
}

TEST_F(PalvaneStageTest, EucTextIsDrawnIntoTheCanvas) {
  EngineState& s = build({});
  Bytes8 glyph_set(300 * 72, 0);
  glyph_set[0 * 72] = 0x80;  // glyph 1: top-left pixel
  s.glyphs = glyph_set;
  palvane_draw_euc_text(s, 10, 20, "春春", 250);
  EXPECT_EQ(s.canvas.pixels[static_cast<std::size_t>(20 * 640 + 10)], 250);
  // The second character starts 24 pixels after the first, at 10 + 24 = 34.
  EXPECT_EQ(s.canvas.pixels[static_cast<std::size_t>(20 * 640 + 34)], 250);
  EXPECT_EQ(s.canvas.pixels[static_cast<std::size_t>(20 * 640 + 11)], s.canvas.fill);
}

}  // namespace
}  // namespace kovra::test
