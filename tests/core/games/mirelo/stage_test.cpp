/*
 * Checks how pictures from an in-memory archive become stage state. Each test calls build with
 * encoded pictures, or with none, then runs a loader and reads back the background, its type and
 * number, the three character slots, the 640-wide sprite layer and the list of missing files.
 * Index 15 marks an empty layer pixel and 255 an empty character slot. Loading a scene background
 * resets both, so a sprite has to be loaded after the background it stands on.
 */
#include "core/games/mirelo/mirelo_stage.h"

#include <gtest/gtest.h>

#include "mirelo_fixture.h"
#include "support/picture_writer.h"

namespace kovra::test {
namespace {

// A 16-colour picture of w x h pixels (w a multiple of 8) at (8 * left_units, top), every pixel
// `index` except pixel 0 of the top row, which is the transparent index 0; colour i is (i, i, i)
// in 4-bit channels, so it decodes to (17i, 17i, 17i).
Bytes8 qkg(int w, int h, std::uint16_t left_units = 0, std::uint16_t top = 0, std::uint8_t index = 3) {
  QkgPicture p;
  p.left_units = left_units;
  p.top = top;
  // Both ends are inclusive, columns in units of 8 pixels and rows in pixels: w = 240 at unit 12
  // gives 12 + 30 - 1 = 41.
  p.last_column = static_cast<std::uint16_t>(left_units + w / 8 - 1);
  p.last_row = static_cast<std::uint16_t>(top + h - 1);
  p.transparent = 0;
  for (std::uint8_t i = 0; i < 16; ++i) p.palette[i] = {i, i, i};
  p.pixels.assign(static_cast<std::size_t>(w * h), index);
  p.pixels[0] = 0;
  return write_qkg(p);
}

Rgb grey(int i) { return {static_cast<std::uint8_t>(17 * i), static_cast<std::uint8_t>(17 * i), static_cast<std::uint8_t>(17 * i)}; }

class StageTest : public MireloTest {
 protected:
  std::uint8_t layer_at(int x, int y) { return game().sprite_layer.pixels[static_cast<std::size_t>(y * 640 + x)]; }
  // The ASSERT leaves this helper at the first wrong pixel, so a bad layer gives one failure
  // rather than one per pixel; the calling test still goes on.
  void expect_layer_empty() {
    for (std::uint8_t p : game().sprite_layer.pixels) ASSERT_EQ(p, 15);
  }
};

TEST_F(StageTest, SceneBackgroundsUseTheSubstitutionTable) {
  build({{"KEB_S15.QKG", qkg(8, 2)}, {"KEB_S02.QKG", qkg(8, 2)}, {"KEB_S37.QKG", qkg(8, 2)}});
  struct Case {
    std::uint32_t n;
    std::array<Rgb, 4> first_colours;
  };
  // The archive has no picture numbered 41 or 4, so these two load only through a substitute file.
  // Their first four colours are replaced, while colour 4 stays the file's own grey. Number 37 has
  // its own file and keeps all its colours.
  const std::vector<Case> cases = {
      {41, {{{0, 0, 0}, {119, 68, 51}, {204, 136, 68}, {238, 204, 85}}}},
      {4, {{{0, 0, 0}, {119, 51, 51}, {170, 102, 51}, {255, 187, 102}}}},
      {37, {{grey(0), grey(1), grey(2), grey(3)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    // Occupied slots are put back for each case, otherwise the reset to 255 would show only in the
    // first.
    state_->character_no = {1, 2, 3};
    mirelo_load_background(*state_, c.n);
    EXPECT_EQ(state_->bg_type, 2);
    EXPECT_EQ(state_->bg_no, static_cast<std::int32_t>(c.n));
    EXPECT_EQ(state_->background.width, 8);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(state_->background.palette[i], c.first_colours[i]) << i;
    EXPECT_EQ(state_->background.palette[4], grey(4));
    EXPECT_EQ(state_->character_no, (std::array<std::int32_t, 3>{255, 255, 255}));
    expect_layer_empty();
  }
  EXPECT_TRUE(state_->missing.keys().empty());
  // The number is padded to two digits but not cut to them: 7 becomes 07 and 120 stays 120.
  for (auto [n, key] : std::vector<std::pair<std::uint32_t, std::string>>{{7, "pak:KEB_S07.QKG"},
                                                                         {120, "pak:KEB_S120.QKG"}}) {
    mirelo_load_background(*state_, n);
    EXPECT_EQ(state_->missing.keys().back(), key);
    EXPECT_EQ(state_->background.width, 0);  // a missing picture leaves the background empty
    EXPECT_EQ(state_->background.palette_count, 0);
  }
}

TEST_F(StageTest, BackgroundZeroIsBlankWithTheBuiltInPaletteAndReadsNoFile) {
  build({});
  state_->background.pixels.assign(state_->background.pixels.size(), 9);
  // The fill differs from the old pixel value 9 and from 0, so finding 5 shows that the pixels
  // were rewritten from this field.
  state_->background.fill = 5;
  mirelo_load_background(*state_, 0);
  EXPECT_TRUE(state_->missing.keys().empty());
  for (std::uint8_t p : state_->background.pixels) ASSERT_EQ(p, 5);
  EXPECT_EQ(state_->background.palette_count, 16);
  EXPECT_EQ(state_->background.transparent, -1);
  EXPECT_EQ(state_->background.palette[4], (Rgb{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(state_->background.palette[10], (Rgb{0xEE, 0x00, 0x33}));
}

TEST_F(StageTest, EventPictures) {
  // The widths differ, 8 against 16, so the width alone tells which file was loaded.
  build({{"VIS02.QKG", qkg(8, 2)}, {"HVS05.QKG", qkg(16, 2)}});
  mirelo_load_vis(*state_, 2);
  EXPECT_EQ(state_->bg_type, 0);
  EXPECT_EQ(state_->background.palette[1], grey(1));
  // Number 21 reads VIS02 too, but under another palette, and bg_no keeps the number asked for.
  mirelo_load_vis(*state_, 21);
  EXPECT_EQ(state_->bg_no, 21);
  EXPECT_EQ(state_->background.width, 8);
  EXPECT_EQ(state_->background.palette_count, 16);
  EXPECT_EQ(state_->background.palette[1], (Rgb{102, 68, 153}));
  EXPECT_EQ(state_->background.palette[15], (Rgb{255, 0, 0}));
  mirelo_load_hvs(*state_, 5);
  EXPECT_EQ(state_->bg_type, 1);
  EXPECT_EQ(state_->bg_no, 5);
  EXPECT_EQ(state_->background.width, 16);
}

TEST_F(StageTest, SpritesGoIntoTheLayerAtTheirPosition) {
  // 240 x 2 pixels at x0 = 96, y0 = 10: at 'r' it starts at column 416 and is cut at 639.
  build({{"KEB_C0a.QKG", qkg(240, 2, 12, 10)}});
  mirelo_clear_sprite_layer(*state_);
  // The right side adds 320 to the picture's own 96, giving 416; 240 columns from there would
  // reach 655, so the last 16 are dropped. Slot 1 is the right, 2 the centre and 0 the left.
  mirelo_load_sprite(*state_, 10, 'r');
  EXPECT_EQ(state_->character_no[1], 10);
  EXPECT_EQ(layer_at(416, 10), 15);  // the transparent pixel leaves the layer as it was
  EXPECT_EQ(layer_at(417, 10), 3);
  EXPECT_EQ(layer_at(639, 11), 3);
  EXPECT_EQ(layer_at(415, 11), 15);
  EXPECT_EQ(layer_at(0, 12), 15);  // nothing wraps into the next row
  EXPECT_EQ(layer_at(417, 12), 15);

  mirelo_load_sprite(*state_, 10, 'C');  // centre: x offset 160, at 256
  EXPECT_EQ(layer_at(257, 10), 3);
  EXPECT_EQ(state_->character_no[2], 10);
  mirelo_load_sprite(*state_, 10, 'q');  // any other letter counts as left
  EXPECT_EQ(layer_at(97, 10), 3);
  EXPECT_EQ(state_->character_no[0], 10);
}

TEST_F(StageTest, SpriteNumbersAndMissingFiles) {
  build({});
  mirelo_clear_sprite_layer(*state_);
  state_->character_no = {1, 2, 3};
  // 153 is 0x99 and is ignored: no slot changes and no file is looked up. 154 is 0x9A, the file
  // name takes it as lower-case hexadecimal, and its slot is set even though the picture is
  // missing.
  mirelo_load_sprite(*state_, 153, 'l');
  EXPECT_EQ(state_->character_no, (std::array<std::int32_t, 3>{1, 2, 3}));
  EXPECT_TRUE(state_->missing.keys().empty());
  mirelo_load_sprite(*state_, 154, 'l');
  EXPECT_EQ(state_->missing.keys().back(), "pak:KEB_C9a.QKG");
  EXPECT_EQ(state_->character_no[0], 154);
  expect_layer_empty();
}

TEST_F(StageTest, ClearingABandOrTheWholeLayer) {
  build({});
  IndexedImage& layer = game().sprite_layer;
  std::fill(layer.pixels.begin(), layer.pixels.end(), 7);
  state_->character_no = {1, 2, 3};
  // Capitals work like small letters. Left covers columns 0 to 319 and centre 160 to 479, so the
  // pixels checked lie on either side of each edge.
  mirelo_clear_sprite_area(*state_, 'L');
  EXPECT_EQ(layer_at(319, 399), 15);
  EXPECT_EQ(layer_at(320, 0), 7);
  EXPECT_EQ(state_->character_no, (std::array<std::int32_t, 3>{255, 2, 3}));
  mirelo_clear_sprite_area(*state_, 'c');
  EXPECT_EQ(layer_at(479, 5), 15);
  EXPECT_EQ(layer_at(480, 5), 7);
  EXPECT_EQ(state_->character_no[2], 255);
  // Unlike in sprite loading, where an unknown letter means left, here it empties the whole layer
  // and all three slots.
  mirelo_clear_sprite_area(*state_, 'x');
  expect_layer_empty();
  EXPECT_EQ(state_->character_no, (std::array<std::int32_t, 3>{255, 255, 255}));
  std::fill(layer.pixels.begin(), layer.pixels.end(), 7);
  // Cut to one byte this would be 'r' and leave the left half at 7, so an empty layer shows that
  // the full value is compared.
  mirelo_clear_sprite_area(*state_, 0x100 + 'r');  // above 255 is no letter
  expect_layer_empty();
}

TEST_F(StageTest, TheLayerRedrawKeysOutTheEmptyIndex) {
  build({});
  mirelo_clear_sprite_layer(*state_);
  // One drawn pixel among empty ones: it must replace the canvas value 2, and its neighbour must
  // let that value through.
  game().sprite_layer.pixels[5] = 9;
  std::fill(state_->canvas.pixels.begin(), state_->canvas.pixels.end(), 2);
  mirelo_redraw_layers(*state_);
  EXPECT_EQ(state_->canvas.pixels[5], 9);
  EXPECT_EQ(state_->canvas.pixels[4], 2);
}

}  // namespace
}  // namespace kovra::test
