/*
 * Checks the rain and falling-petal effects by driving their update and draw functions on an
 * engine state built by the fixture. Updates change drops or petals in the game state, and draws
 * put the background and the effect on the canvas with colours at palette entries from 224 up. The
 * cases set counts, lives and positions directly, then compare state or count canvas pixels by
 * palette index.
 */
#include <gtest/gtest.h>

#include "core/games/palvane/palvane_weather.h"
#include "palvane_fixture.h"

namespace kovra::test {
namespace {

// Both ends of the range count, so lo equal to hi counts a single index.
std::size_t count_index(const IndexedImage& image, std::uint8_t lo, std::uint8_t hi) {
  return static_cast<std::size_t>(
      std::count_if(image.pixels.begin(), image.pixels.end(), [&](std::uint8_t p) { return p >= lo && p <= hi; }));
}

TEST(PalvaneRainStreakTest, StreaksAreClippedAtTheRightAndBottom) {
  struct Case {
    std::int32_t x, y;
    std::size_t pixels;
  };
  // A whole streak has one pixel on each of 64 rows and two in each of 32 columns. At x 620 there
  // are 20 columns left, giving 40 pixels; at y 470 there are 10 rows left, giving 10.
  for (const Case& c : {Case{100, 100, 64}, Case{620, 100, 40}, Case{100, 470, 10}, Case{640, 0, 0}, Case{0, 480, 0}}) {
    IndexedImage image = image_new(640, 480);
    palvane_draw_rain_streak(image, c.x, c.y);
    EXPECT_EQ(count_index(image, 224, 231), c.pixels) << c.x << "," << c.y;
  }
  IndexedImage image = image_new(640, 480);
  palvane_draw_rain_streak(image, 10, 10);
  EXPECT_EQ(image.pixels[10 * 640 + 10], 224);
  EXPECT_EQ(image.pixels[11 * 640 + 10], 224);
  EXPECT_EQ(image.pixels[(10 + 62) * 640 + 41], 227);
  EXPECT_EQ(image.pixels[(10 + 63) * 640 + 41], 227);
}

class PalvaneWeatherTest : public PalvaneTest {};

TEST_F(PalvaneWeatherTest, RainDropsArePlacedByTheGeneratorAndRespawnWhenTheirLifeEnds) {
  EngineState& s = build({});
  // The copy must be taken before init draws from the generator, so that it replays the same
  // numbers.
  EngineRng reference = s.rng;
  palvane_rain_init(s);
  EXPECT_EQ(game().rain_count, 50);
  for (const RainDrop& drop : game().rain_drops) {
    // Each drop takes four numbers in this order: x, y, layer, life. Clearing the lowest bit makes
    // positions even, so 639 becomes 638.
    const std::uint32_t a1 = reference.next31(), a2 = reference.next31(), a3 = reference.next31(),
                        a4 = reference.next31();
    EXPECT_EQ(drop.x, static_cast<std::int32_t>((a1 % 640) & ~1u));
    EXPECT_EQ(drop.y, static_cast<std::int32_t>((a2 % 480) & ~1u));
    EXPECT_EQ(drop.layer, a3 % 2 == 0 ? 1 : 0);
    EXPECT_EQ(drop.life, static_cast<std::int32_t>(a4 % 10));
  }
  game().rain_drops[0].life = 0;
  game().rain_drops[1].life = 9;
  game().rain_count = 2;
  const RainDrop second = game().rain_drops[1];
  palvane_rain_update(s);
  EXPECT_EQ(game().rain_drops[0].life, 10);  // placed anew at the first update
  for (int frame = 2; frame <= 8; ++frame) palvane_rain_update(s);
  EXPECT_EQ(game().rain_drops[1].life, 1);
  EXPECT_EQ(game().rain_drops[1].x, second.x);
  palvane_rain_update(s);
  EXPECT_EQ(game().rain_drops[1].life, 10);  // the ninth update moves it
}

TEST_F(PalvaneWeatherTest, RainDrawWithoutDropsStillShowsTheSceneAndPalette) {
  EngineState& s = build({});
  s.background.palette_count = 3;
  std::fill(s.background.pixels.begin(), s.background.pixels.end(), std::uint8_t{2});
  game().rain_count = 0;
  palvane_rain_draw(s, 0);
  // The count reaches past entry 231, although the background uses just 3 entries; otherwise the
  // effect's colours would lie outside it.
  EXPECT_EQ(s.canvas.palette_count, 232);
  EXPECT_EQ(s.canvas.palette[224], (Rgb{143, 199, 255}));
  EXPECT_EQ(s.canvas.palette[231], (Rgb{255, 255, 255}));
  EXPECT_EQ(count_index(s.canvas, 2, 2), s.canvas.pixels.size());
}

TEST_F(PalvaneWeatherTest, PetalsStartOneAFrameAndComeBackAtAnEdge) {
  EngineState& s = build({});
  game().petal_max = 30;
  game().petal_live = 0;
  for (int frame = 1; frame <= 31; ++frame) {
    palvane_sakura_update(s);
    // One petal starts per update up to petal_max, so update 31 still leaves 30.
    EXPECT_EQ(game().petal_live, std::min(frame, 30));
  }
  Petal& p = game().petals[0];
  // Assigning through the reference changes the slot in the array, so p shows the petal's new
  // place after the update.
  p = Petal{635, 100, 7, 1};
  palvane_sakura_update(s);
  EXPECT_TRUE(p.x == -8 || p.x == -16 || p.y == -8 || p.y == -16) << p.x << "," << p.y;
  EXPECT_NE(p.kind, 0);
}

TEST_F(PalvaneWeatherTest, PetalsAreDrawnFromTheExecutableClipped) {
  EngineState& s = build({});
  Bytes8 exe(3000, 0);
  for (std::size_t i = 0; i < 256; ++i) exe[100 + i] = 40;  // 16x16 frame 0, index 7
  game().exe_bytes = exe;
  game().petal_sprite_offset = 100;
  game().petal_live = 3;
  game().petals[0] = Petal{-16, 0, 0, 1};    // not drawn until it moves
  game().petals[1] = Petal{-10, 0, 0, 1};    // 6 columns visible
  game().petals[2] = Petal{632, 470, 0, 1};  // 8 x 10 visible
  palvane_sakura_draw(s, 0);
  // The two visible petals leave 96 and 80 pixels, 176 together.
  EXPECT_EQ(count_index(s.canvas, 7, 7), 6u * 16 + 8u * 10);
  EXPECT_EQ(s.canvas.palette[224], (Rgb{224, 151, 175}));
  EXPECT_EQ(s.canvas.palette_count, 232);
}

TEST_F(PalvaneWeatherTest, ScatterAndKeepSetTheCounts) {
  EngineState& s = build({});
  palvane_sakura_scatter(s, 15);
  EXPECT_EQ(game().petal_max, 15);
  EXPECT_EQ(game().petal_live, 15);
  for (std::size_t k = 0; k < 15; ++k) {
    EXPECT_GE(game().petals[k].x, 0);
    EXPECT_LT(game().petals[k].x, 640);
    EXPECT_NE(game().petals[k].kind, 0);
  }
  // Slot 20 lies past the 15 live petals; keeping must clear it while raising the maximum and
  // leaving the live ones.
  game().petals[20] = Petal{1, 1, 1, 1};
  palvane_keep_petals(s, 30);
  EXPECT_EQ(game().petal_live, 15);
  EXPECT_EQ(game().petal_max, 30);
  EXPECT_EQ(game().petals[20].kind, 0);
  EXPECT_NE(game().petals[14].kind, 0);
}

}  // namespace
}  // namespace kovra::test
