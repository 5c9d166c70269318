/*
 * Exercises the Dravoli stage functions that load backgrounds, full-screen pictures and sprites,
 * then redraw the canvas and draw EUC text onto it. A test calls build with in-memory QKG files,
 * runs one or more of the functions on the EngineState it gets back, and reads the pixels,
 * palettes, slot numbers and captured log lines. Script variables set through vars() steer the
 * colour effects, and sprites collect in a separate layer that a redraw puts over the canvas. Seed
 * values differ from the expected ones, so a step that does nothing usually shows up as a failure.
 */
#include "core/games/dravoli/dravoli_stage.h"

#include <gtest/gtest.h>

#include "dravoli_fixture.h"

namespace kovra::test {
namespace {

class DravoliStageTest : public DravoliTest {};

// Spreads a 4-bit level over 8 bits: 3 gives 51 (0x33) and 15 gives 255. Levels above 15 would
// wrap in the cast.
Rgb grey(std::uint8_t v) { return Rgb{static_cast<std::uint8_t>(17 * v), static_cast<std::uint8_t>(17 * v),
                                      static_cast<std::uint8_t>(17 * v)}; }

struct BackgroundCase {
  const char* name;
  std::int32_t n;
  std::uint8_t pixel;            // every background pixel afterwards
  std::int32_t palette_count;
  Rgb colour1;                   // palette entry 1 afterwards
  const char* logged;            // or nullptr
};

// The expected values fit a split of the number by 50, with the quotient as preset and the
// remainder as picture: 260 gives preset 5 and S10, 83 gives S33, and 350 gives preset 7 with
// remainder 0, where the fill byte stays. 254 stands apart as a plain screen of index 4.
TEST_F(DravoliStageTest, BackgroundsTakeTheirPictureAndPreset) {
  // S10 and S33 exist, every pixel 6, colour i = 17i grey; the fill byte is 9.
  const std::vector<BackgroundCase> cases = {
      {"white screen", 254, 4, 16, Rgb{0x33, 0x44, 0x33}, nullptr},
      {"S10 with preset 0", 10, 6, 16, Rgb{0x33, 0x44, 0x33}, nullptr},
      {"100 fills and takes preset 2", 100, 9, 16, Rgb{0x33, 0x22, 0x55}, nullptr},
      {"83 keeps the picture's palette", 83, 6, 16, grey(1), nullptr},
      {"133 keeps it too", 133, 6, 16, grey(1), nullptr},
      {"260 logs and takes preset 5", 260, 6, 16, Rgb{0xFF, 0, 0}, "UNKNOWN pal: 5"},
      {"350 logs and keeps palette count 0", 350, 9, 0, Rgb{1, 2, 3}, "UNKNOWN pal: 7"},
  };
  for (const BackgroundCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Log lines outlive a round, so without this a message from an earlier case could satisfy or
    // spoil the checks below.
    logs.clear();
    EngineState& s = build({qkg_file("S10.QKG", 640, 400, 6), qkg_file("S33.QKG", 640, 400, 6)});
    // Fill byte 9 cannot be confused with picture pixel 6, and {1, 2, 3} in entry 1 reveals
    // whether the palette was replaced. Only the 350 case leaves it standing.
    s.background.fill = 9;
    s.background.palette[1] = {1, 2, 3};
    // Both effect variables start non-zero so that the reset to 0 by the load can be seen.
    vars()[CHANGE_PALETTE_VAR] = 3;
    vars()[REVERSE_PALETTE_VAR] = 1;
    s.character_no = {1, 2, 3};
    dravoli_load_background(s, c.n);
    EXPECT_EQ(s.bg_no, c.n);
    EXPECT_EQ(s.bg_type, 2);
    EXPECT_EQ(vars()[CHANGE_PALETTE_VAR], 0);
    EXPECT_EQ(vars()[REVERSE_PALETTE_VAR], 0);
    EXPECT_EQ(std::count(s.background.pixels.begin(), s.background.pixels.end(), c.pixel), 640 * 400);
    EXPECT_EQ(s.background.palette_count, c.palette_count);
    EXPECT_EQ(s.background.palette[1], c.colour1);
    // A new background also empties the three character slots; 255 means no character.
    EXPECT_EQ(s.character_no, (std::array<std::int32_t, 3>{255, 255, 255}));
    if (c.logged != nullptr) {
      EXPECT_TRUE(logs.contains(c.logged));
    } else {
      EXPECT_EQ(logs.count("UNKNOWN pal: 0") + logs.count("UNKNOWN pal: 2"), 0u);
    }
  }
}

TEST_F(DravoliStageTest, VisualAndHPicturesKeepTheirOwnPalette) {
  EngineState& s = build({qkg_file("V05.QKG", 640, 400, 2), qkg_file("H12.QKG", 640, 400, 7)});
  dravoli_load_vis(s, 5);
  EXPECT_EQ(s.bg_type, 0);
  EXPECT_EQ(s.bg_no, 5);
  EXPECT_EQ(s.background.pixels[0], 2);
  EXPECT_EQ(s.background.palette[3], grey(3));
  // 12 selects H12.QKG, so the digits are decimal, unlike the hex digits in sprite names.
  dravoli_load_hvs(s, 12);
  EXPECT_EQ(s.bg_type, 1);
  EXPECT_EQ(s.background.pixels[0], 7);
  // A missing picture keeps the previous one.
  dravoli_load_vis(s, 6);
  EXPECT_TRUE(logs.contains("can't find image:V06.QKG"));
  EXPECT_EQ(s.background.pixels[0], 7);
  // The number moves on to 6 although the pixels are still those of picture 12, so bg_no does not
  // prove which picture is on display.
  EXPECT_EQ(s.bg_no, 6);
}

// Slots 0, 2 and 1 start at columns 0, 160 and 320, and each sprite here is 320 wide. Slot 2 is
// loaded last, so it covers half of each neighbour wherever its pixels are not transparent.
TEST_F(DravoliStageTest, SpriteSlotsOverlapInTheMiddle) {
  // A 320x2 sprite of index 5 whose left half column 0..7 is transparent (index 0).
  QkgPicture p;
  // Columns count in units of 8 pixels and both limits are inclusive: (39 + 1) * 8 = 320 wide, 1 +
  // 1 = 2 high.
  p.last_column = 39;
  p.last_row = 1;
  p.transparent = 0;
  p.pixels.assign(320 * 2, 5);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 8; ++x) p.pixels[static_cast<std::size_t>(y * 320 + x)] = 0;
  }
  EngineState& s = build({qkg_file("C01.QKG", 320, 2, 1), qkg_file("C02.QKG", 320, 2, 2), {"C1f.QKG", write_qkg(p)}});
  // Fills the layer with 15, the index that stands for "no sprite here" in the checks below.
  dravoli_clear_sprite_layer(s);
  dravoli_load_sprite(s, 1, 0);
  dravoli_load_sprite(s, 2, 1);
  dravoli_load_sprite(s, 0x1f, 2);
  const IndexedImage& layer = game().sprite_layer;
  EXPECT_EQ(layer.pixels[0], 1);
  EXPECT_EQ(layer.pixels[159], 1);
  EXPECT_EQ(layer.pixels[160], 1);  // slot 2's transparent pixels leave slot 0 showing
  // First opaque pixel of slot 2: 160 + 8 transparent columns. Its last column is 160 + 319 = 479,
  // so slot 1 shows again from 480.
  EXPECT_EQ(layer.pixels[168], 5);
  EXPECT_EQ(layer.pixels[479], 5);
  EXPECT_EQ(layer.pixels[480], 2);
  EXPECT_EQ(layer.pixels[640 * 2], 15);  // row 2 is untouched
  EXPECT_EQ(s.character_no, (std::array<std::int32_t, 3>{1, 2, 0x1f}));

  // Clearing slot 1 empties columns 320..639 and forgets its character.
  dravoli_clear_sprite(s, 1);
  EXPECT_EQ(layer.pixels[319], 5);
  // Columns 320..479 showed slot 2's pixels, and these go as well, because clearing works on the
  // slot's columns and not on its sprite. Slot 2 still keeps its number 0x1f.
  EXPECT_EQ(layer.pixels[320], 15);
  EXPECT_EQ(layer.pixels[639], 15);
  EXPECT_EQ(s.character_no, (std::array<std::int32_t, 3>{1, 255, 0x1f}));
  // -1 selects no slot and leaves the layer alone, while 3 below clears all three slots.
  dravoli_clear_sprite(s, -1);
  EXPECT_EQ(layer.pixels[0], 1);
  dravoli_clear_sprite(s, 3);
  EXPECT_EQ(layer.pixels[0], 15);
  EXPECT_EQ(s.character_no, (std::array<std::int32_t, 3>{255, 255, 255}));
}

TEST_F(DravoliStageTest, SpriteNumbersAreRecordedEvenWhenMissing) {
  EngineState& s = build({});
  dravoli_load_sprite(s, 10, 2);
  EXPECT_TRUE(logs.contains("can't find image:C0a.QKG"));
  EXPECT_EQ(s.character_no[2], 10);
  dravoli_load_sprite(s, 255, 0);
  // Slots 3 and -1 lie outside the three-element array, so these calls must record nothing.
  dravoli_load_sprite(s, 4, 3);
  dravoli_load_sprite(s, 4, -1);
  EXPECT_EQ(s.character_no, (std::array<std::int32_t, 3>{255, 255, 10}));
}

// Effect 1 turns the colour to grey and 2 to 4 keep the luminance in one channel, while 5 and the
// reverse flag invert. The last case pins the order: grey first, then inversion, gives 255 - 152 =
// 103, whereas inverting first would give a luminance of 102.
TEST_F(DravoliStageTest, RedrawAppliesTheColourEffects) {
  const Rgb c{100, 200, 50};
  // lum = (76 * 100 + 150 * 200 + 30 * 50) >> 8 = 152.
  const std::vector<std::tuple<std::int32_t, std::int32_t, Rgb, Rgb>> cases = {
      {0, 0, c, Rgb{9, 9, 9}},
      {1, 0, Rgb{152, 152, 152}, Rgb{9, 9, 9}},
      {2, 0, Rgb{152, 0, 0}, Rgb{9, 9, 9}},
      {3, 0, Rgb{0, 152, 0}, Rgb{9, 9, 9}},
      {4, 0, Rgb{0, 0, 152}, Rgb{9, 9, 9}},
      {5, 0, Rgb{155, 55, 205}, Rgb{9, 9, 9}},
      {0, 1, Rgb{155, 55, 205}, Rgb{246, 246, 246}},
      {1, 1, Rgb{103, 103, 103}, Rgb{246, 246, 246}},
  };
  for (const auto& [effect, reverse, entry14, entry15] : cases) {
    SCOPED_TRACE(effect * 10 + reverse);
    EngineState& s = build({});
    s.canvas.palette[14] = c;
    s.canvas.palette[15] = {9, 9, 9};
    vars()[CHANGE_PALETTE_VAR] = effect;
    vars()[REVERSE_PALETTE_VAR] = reverse;
    dravoli_redraw_layers(s);
    EXPECT_EQ(s.canvas.palette[14], entry14);
    EXPECT_EQ(s.canvas.palette[15], entry15);  // only the inversion reaches entry 15
  }
}

TEST_F(DravoliStageTest, UnknownEffectLogsFifteenLinesAndChangesNothing) {
  EngineState& s = build({});
  s.canvas.palette[3] = {1, 2, 3};
  vars()[CHANGE_PALETTE_VAR] = 7;
  dravoli_redraw_layers(s);
  dravoli_redraw_layers(s);
  // Two redraws at 15 lines each, which matches one line for each of the palette entries 0 to 14.
  EXPECT_EQ(logs.count("unknown color effect..."), 30u);
  EXPECT_EQ(s.canvas.palette[3], (Rgb{1, 2, 3}));
}

TEST_F(DravoliStageTest, RedrawPutsTheSpritesOnTheCanvas) {
  EngineState& s = build({});
  dravoli_clear_sprite_layer(s);
  game().sprite_layer.pixels[5] = 8;
  std::fill(s.canvas.pixels.begin(), s.canvas.pixels.end(), 2);
  dravoli_redraw_layers(s);
  EXPECT_EQ(s.canvas.pixels[5], 8);
  // Layer pixel 6 holds 15 after the clear, so the redraw must leave the canvas value 2 there.
  EXPECT_EQ(s.canvas.pixels[6], 2);
}

TEST_F(DravoliStageTest, EucTextDrawsGlyphsIntoTheCanvas) {
  EngineState& s = build({});
  std::fill(s.canvas.pixels.begin(), s.canvas.pixels.end(), 0);
  dravoli_draw_euc_text(s, 10, 20, "", 4);
  EXPECT_EQ(std::count(s.canvas.pixels.begin(), s.canvas.pixels.end(), 0), 640 * 400);
  // "あ" is glyph 1 (every bit set); "い" has no glyph but still takes 24 pixels.
  dravoli_draw_euc_text(s, 10, 20, "いあ", 4);
  const auto at = [&](int x, int y) { return s.canvas.pixels[static_cast<std::size_t>(y * 640 + x)]; };
  // Text starts at x = 10 and the first character advances 24, so the drawn glyph covers x 34..57
  // and y 20..43. The points checked sit just inside and just outside that square.
  EXPECT_EQ(at(33, 20), 0);
  EXPECT_EQ(at(34, 20), 4);
  EXPECT_EQ(at(57, 43), 4);
  EXPECT_EQ(at(58, 43), 0);
  EXPECT_EQ(at(34, 44), 0);
  EXPECT_EQ(std::count(s.canvas.pixels.begin(), s.canvas.pixels.end(), 4), 24 * 24);
}

}  // namespace
}  // namespace kovra::test
