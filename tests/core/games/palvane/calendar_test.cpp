/*
 * Tests the story calendar from date arithmetic up to the frames shown on screen. Pages are drawn
 * into the layers held in the game state, where pictures replace only pixels of a given mask
 * index, and the layers can be redrawn from their sources or copied into turn frames. The last
 * tests run opcode 0xF5 from a small scenario, which moves the story day and weekday and plays the
 * zooms. Each test has to build a state first, because the fixture's helpers read the layers
 * through it.
 */
#include <gtest/gtest.h>

#include "core/games/palvane/palvane_calendar.h"
#include "core/games/palvane/palvane_script.h"
#include "palvane_fixture.h"

namespace kovra::test {
namespace {

class PalvaneCalendarTest : public PalvaneTest {
 protected:
  // One full-screen layer of index `base` shown at (0, 0), and the date pictures of 2x2 pixels.
  EngineState& with_layer(std::uint8_t base) {
    std::vector<PackFile> files;
    for (int n = 0; n <= 12; ++n) {
      // The fill index tells the kinds of picture apart when a pixel is read back: 1 for the
      // weekday, 2 for the month and 3 for digits of either size.
      files.push_back(picture_file(fmt::format("CWEEK_{:02}.QK2", n), 2, 2, 1));
      files.push_back(picture_file(fmt::format("CMON_{:02}.QK2", n), 2, 2, 2));
      files.push_back(picture_file(fmt::format("CSNO_{:02}.QK2", n), 2, 2, 3));
      files.push_back(picture_file(fmt::format("CLNO_{:02}.QK2", n), 2, 2, 3));
    }
    EngineState& s = build({}, files);
    IndexedImage layer = image_new(640, 480);
    std::fill(layer.pixels.begin(), layer.pixels.end(), base);
    game().calendar_layers = {layer};
    // The first step is moved to the origin so that layer coordinates and the positions tested
    // below agree.
    game().calendar_steps[0].x = 0;
    game().calendar_steps[0].y = 0;
    return s;
  }
  // Reads the first layer itself, not the screen, and gives a palette index.
  std::uint8_t at(int x, int y) const {
    return game_const().calendar_layers[0].pixels[static_cast<std::size_t>(y * 640 + x)];
  }
  const PalvaneGameState& game_const() const { return palvane_game(*state_); }
};

TEST(PalvaneStoryDateTest, DaysMapOntoMarchToMay) {
  using P = std::pair<std::int32_t, std::int32_t>;
  // Day numbers run on from the first of March: 31 is its last day, 61 = 31 + 30 is the last of
  // April, and 62 starts May.
  EXPECT_EQ(palvane_story_date(3), (P{3, 3}));
  EXPECT_EQ(palvane_story_date(31), (P{3, 31}));
  EXPECT_EQ(palvane_story_date(32), (P{4, 1}));
  EXPECT_EQ(palvane_story_date(61), (P{4, 30}));
  EXPECT_EQ(palvane_story_date(62), (P{5, 1}));
}

TEST_F(PalvaneCalendarTest, PagesPlaceTheirPicturesWithTheWeekdayShift) {
  struct Case {
    std::int32_t day;
    std::uint8_t shift;
    bool two_digits;
  };
  // The shift is added to the indices of all the pictures on a page. Day 31 is four full weeks
  // after day 3, so both have shift 0, while days 2 and 1 use 26 and 52.
  for (const Case& c : {Case{3, 0, false}, Case{2, 26, false}, Case{1, 52, false}, Case{31, 0, true}}) {
    // A fresh layer for each case keeps the previous page's pictures from being read as this
    // one's.
    with_layer(209);
    palvane_draw_calendar_page(*state_, c.day, 209);
    EXPECT_EQ(at(280, 344), 1 + c.shift) << c.day;
    EXPECT_EQ(at(200, 88), 2 + c.shift) << c.day;
    if (c.two_digits) {
      EXPECT_EQ(at(232, 196), 3 + c.shift) << c.day;
      EXPECT_EQ(at(320, 196), 3 + c.shift) << c.day;
      // A two-digit day uses the places at 232 and 320, so the single-digit place at 264 must
      // still hold the mask index.
      EXPECT_EQ(at(264, 196), 209) << c.day;
    } else {
      EXPECT_EQ(at(264, 196), 3 + c.shift) << c.day;
      EXPECT_EQ(at(232, 196), 209) << c.day;
    }
  }
}

TEST_F(PalvaneCalendarTest, PicturesFallOnlyOnMaskPixels) {
  // No pixel has the mask index 209, so the whole page must leave the layer as it was.
  with_layer(100);
  palvane_draw_calendar_page(*state_, 3, 209);
  EXPECT_EQ(std::count(game().calendar_layers[0].pixels.begin(), game().calendar_layers[0].pixels.end(), 100),
            640 * 480);
}

TEST_F(PalvaneCalendarTest, TurnFramesCopyTheLayersAndLeaveThemAlone) {
  with_layer(209);
  const ImageStepList frames = palvane_calendar_turn_frames(*state_);
  ASSERT_EQ(frames.size(), 11u);
  ASSERT_TRUE(frames[0].image);
  EXPECT_EQ(frames[0].image->pixels, game().calendar_layers[0].pixels);
  EXPECT_FALSE(frames[1].image);  // only one layer
  // Writing to the frame and then reading the layer shows that they don't share pixels.
  frames[0].image->pixels[0] = 1;
  EXPECT_EQ(at(0, 0), 209);
}

TEST_F(PalvaneCalendarTest, MissingSourceLeavesItsLayer) {
  with_layer(209);
  IndexedImage source = image_new(640, 480);
  // An empty source entry makes the redraw skip its layer, so the digit drawn for day 3 remains.
  // Once a source is set, the redraw overwrites it.
  game().calendar_sources = {std::nullopt};
  palvane_draw_calendar_page(*state_, 3, 209);
  palvane_redraw_calendar_layers(*state_);
  EXPECT_EQ(at(264, 196), 3);
  game().calendar_sources = {source};
  palvane_redraw_calendar_layers(*state_);
  EXPECT_EQ(at(264, 196), 0);
}

TEST_F(PalvaneCalendarTest, PageTurnOpcodeMovesTheStoryDay) {
  // The story starts at day 3 with weekday 1. Target 6 moves both on by three, while targets 3 and
  // 2 aren't later than the current day, so they change nothing and show no frame.
  for (const auto& [target, day, weekday] : std::vector<std::tuple<int, int, int>>{{6, 6, 4}, {3, 3, 1}, {2, 3, 1}}) {
    EngineState& s =
        build({scenario_file(3, {{0x20}, {0xF5, static_cast<std::uint8_t>(target), 0xFF}}, {glyph(0x101)})});
    s.save_point.scn = 3;
    s.save_point.blk = 1;
    const std::uint64_t before = host.presents();
    ASSERT_EQ(palvane_run_block(s), FLOW_GO_ON);
    EXPECT_EQ(game().vars[171], day) << target;
    EXPECT_EQ(game().vars[173], weekday) << target;
    if (target > 3) {
      EXPECT_EQ(game().calendar_day, target);
      EXPECT_GE(host.presents() - before, 32u);  // two zooms of 16 frames
    } else {
      EXPECT_EQ(host.presents(), before);
    }
  }
}

TEST_F(PalvaneCalendarTest, ZoomsShrinkTheFirstLayerDimmingInAndGrowTheNewPageDimmingOut) {
  // The first layer: the left half index 1 (160, 80, 32), the right half index 2 (0, 0, 0).
  EngineState& s = build({scenario_file(3, {{0x20}, {0xF5, 4, 0xFF}}, {glyph(0x101)})});
  s.save_point.scn = 3;
  s.save_point.blk = 1;
  IndexedImage layer = image_new(640, 480);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) layer.pixels[static_cast<std::size_t>(y * 640 + x)] = x < 320 ? 1 : 2;
  }
  layer.palette[1] = Rgb{160, 80, 32};
  layer.palette_count = 3;
  game().calendar_layers = {layer};
  // With no turn steps the two zooms are the last 32 frames of the run, which the index `first`
  // relies on.
  game().calendar_steps.clear();
  // Must be set before the run, or the frames would have no pixels to compare.
  host.set_keep_pixels(true);
  ASSERT_EQ(palvane_run_block(s), FLOW_GO_ON);
  const std::vector<FrameRecord>& frames = host.frames();
  ASSERT_GE(frames.size(), 32u);
  const std::size_t first = frames.size() - 32;
  auto pixel = [&](std::size_t f, int x, int y) {
    return frames[first + f].shown[static_cast<std::size_t>(y * 640 + x)];
  };
  // Scales each colour channel by factor / 16, rounding down: factor 15 turns (160, 80, 32) into
  // (150, 75, 30), and factor 0 gives black.
  auto dimmed = [](std::uint32_t factor) {
    return (160 * factor >> 4) << 16 | (80 * factor >> 4) << 8 | (32 * factor >> 4);
  };
  for (std::uint32_t z = 0; z < 16; ++z) {
    // Whatever the scale (5 down to 1), the layer is centred: its columns 319 and 320 stay there.
    EXPECT_EQ(pixel(z, 319, 240), dimmed(z)) << "zoom out " << z;
    EXPECT_EQ(pixel(z, 320, 240), 0u) << "zoom out " << z;
  }
  // At scale 1 (z = 15) the whole layer is on screen as it is.
  EXPECT_EQ(pixel(15, 0, 0), dimmed(15));
  EXPECT_EQ(pixel(15, 639, 479), 0u);
  // At scale 2 (z = 11) the layer's columns 160..479 fill the screen.
  EXPECT_EQ(pixel(11, 0, 0), dimmed(11));
  EXPECT_EQ(pixel(11, 639, 0), 0u);
  // The second zoom mirrors the first: z = 17 has factor 15 and z = 32 has factor 0. Frames are
  // indexed from 0, hence z - 1.
  for (std::uint32_t z = 17; z <= 32; ++z) {
    EXPECT_EQ(pixel(z - 1, 319, 240), dimmed(32 - z)) << "zoom in " << z;
  }
  EXPECT_EQ(pixel(16, 0, 0), dimmed(15));  // z = 17 is scale 1 again
  EXPECT_EQ(game().vars[171], 4);
  EXPECT_EQ(game().vars[173], 2);
}

}  // namespace
}  // namespace kovra::test
