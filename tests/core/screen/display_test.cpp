/*
 * Checks the 32-bit display, where drawing calls turn palette indices into colours in a work
 * frame, and present or commit copies them to the committed and shown frames. A shake moves the
 * shown picture but leaves the committed one. Table tests compare whole frames with simple
 * per-pixel references, including placements at the int limits. Row records say what was drawn,
 * which work rows are behind the committed frame, and which shown pixels changed; a long random
 * run checks them against plain copies of the frames. Code that writes the work frame directly
 * announces it first with display_touch.
 */
#include "core/screen/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <random>
#include <vector>

#include <fmt/format.h>

#include "support/expand_paths.h"
#include "support/image_fixtures.h"

namespace kovra {
namespace {

// A display whose palette entry i is 0x010000 * i + 0x100 + i, and whose work frame is numbered.
Display test_display(int w, int h) {
  Display d = display_new(w, h);
  for (int i = 0; i < 256; ++i) d.palette[i] = 0x010000u * i + 0x100u + i;
  // The rows must be announced before the direct writes below, so that they count as drawn and are
  // read from work, not from the committed frame.
  display_touch(d, 0, 0, w, h);
  // The top byte 0xAA never occurs in this palette, so an untouched pixel cannot be mistaken for a
  // drawn one, and its low part tells its position.
  for (std::size_t i = 0; i < d.work.size(); ++i) d.work[i] = 0xAA000000u + static_cast<std::uint32_t>(i);
  return d;
}

// The work frame as drawing sees it, left as it is: rows behind hold the committed frame's pixels.
std::vector<std::uint32_t> work_of(const Display& d) {
  // Works on a copy because display_work would bring the display itself up to date, and the tests
  // need to see the state before that.
  std::vector<std::uint32_t> work = d.work;
  const std::vector<std::uint32_t>& committed = display_committed(d);
  for (int y = 0; y < d.height; ++y) {
    if (!d.behind.row_marked(y)) continue;
    const auto row = static_cast<std::ptrdiff_t>(y) * d.width;
    std::copy_n(committed.begin() + row, d.width, work.begin() + row);
  }
  return work;
}

// Takes any frame laid out with the display's width. It does not check bounds; callers test the
// position with on() first where it can lie outside.
std::uint32_t& at(std::vector<std::uint32_t>& frame, const Display& d, long long x, long long y) {
  return frame[static_cast<std::size_t>(y * d.width + x)];
}

bool on(const Display& d, long long x, long long y) { return x >= 0 && y >= 0 && x < d.width && y < d.height; }

TEST(DisplayNew, FramesOfTheSizeOrNone) {
  const Display d = display_new(4, 3);
  EXPECT_EQ(d.work, std::vector<std::uint32_t>(12, 0));
  EXPECT_EQ(d.held.size(), 12u);
  EXPECT_EQ(d.shown.size(), 12u);
  EXPECT_EQ(d.generation, 0u);
  // Each side is checked by itself: -3 by -5 has a positive product but must still give empty
  // frames.
  for (auto [w, h] : {std::pair{0, 400}, {640, 0}, {-3, 5}, {-3, -5}}) {
    const Display e = display_new(w, h);
    EXPECT_TRUE(e.work.empty() && e.held.empty() && e.shown.empty()) << w << "x" << h;
  }
}

TEST(DisplayNew, ZeroSizeSwallowsEveryOperation) {
  // With no columns all three frames are empty despite the height of 400, so any pixel written by
  // the calls below would be out of bounds.
  Display d = display_new(0, 400);
  IndexedImage img = test::numbered_image(4, 4);
  img.palette_count = 4;
  const std::vector<std::uint8_t> glyph(72, 0xFF);
  display_load_palette(d, img, 16);
  display_put_image(d, img);
  display_put_image_rect(d, img, 0, 0, 4, 4, 0, 0);
  display_draw_glyph_strips(d, 0, 0, 1, glyph);
  display_draw_glyph_rows(d, 0, 0, 1, glyph);
  display_commit_rect(d, 0, 0, 10, 10);
  display_shake(d, 3, 3, 16);
  display_dissolve_tile(d, img, 0, 0, 3);
  display_corner_step(d, img, 0, 0, 5);
  display_draw_rect(d, 0, 0, 5, 5, 1);
  display_present(d);
  EXPECT_TRUE(d.work.empty() && d.held.empty() && d.shown.empty());
}

TEST(DisplayGeneration, PresentCommitAndShakeEachAddOne) {
  Display d = display_new(4, 4);
  display_present(d);
  display_commit_rect(d, 0, 0, 2, 2);
  display_commit_rect(d, 0, 0, 0, 2);  // draws nothing, still counts
  display_shake(d, 1, 0, 16);
  // One present, two commits and one shake make 4. Putting an image or loading a palette leaves
  // the shown frame alone and does not count.
  EXPECT_EQ(d.generation, 4u);
  IndexedImage img = test::numbered_image(2, 2);
  display_put_image(d, img);
  display_load_palette(d, img, 16);
  EXPECT_EQ(d.generation, 4u);
}

TEST(DisplayPalette, FadeLevels) {
  IndexedImage img;
  img.palette[0] = Rgb{255, 128, 7};
  img.palette[1] = Rgb{17, 16, 15};
  img.palette[2] = Rgb{99, 99, 99};
  img.palette_count = 2;
  struct Case {
    int level;
    std::uint32_t c0, c1;
  };
  // Worked by hand: level 8 halves, dropping remainders; 16 and above copy; 0 or below is black.
  const Case cases[] = {{8, 0x7F4003, 0x080807},  {16, 0xFF8007, 0x11100F}, {40, 0xFF8007, 0x11100F},
                        {0, 0, 0},                {-3, 0, 0},               {INT_MIN, 0, 0},
                        {1, 0x0F0800, 0x010100},  {15, 0xEF7806, 0x0F0F0E}, {INT_MAX, 0xFF8007, 0x11100F}};
  for (const Case& c : cases) {
    Display d = display_new(1, 1);
    // Entry 2 lies past the image's count of 2, so this colour must survive the load although the
    // image has a colour there.
    d.palette[2] = 0x123456;
    // Each channel becomes channel * level / 16, rounded down, and is packed as red, green, blue
    // from the top. Level 1 turns 255, 128, 7 into 15, 8, 0, which is 0x0F0800.
    display_load_palette(d, img, c.level);
    EXPECT_EQ(d.palette[0], c.c0) << c.level;
    EXPECT_EQ(d.palette[1], c.c1) << c.level;
    EXPECT_EQ(d.palette[2], 0x123456u) << "entries past the count keep their colour";
  }
}

TEST(DisplayPalette, WhiteLevels) {
  IndexedImage img;
  img.palette[0] = Rgb{0, 128, 255};
  img.palette_count = 1;
  struct Case {
    int white;
    std::uint32_t c0;
  };
  // 0 + 255*8/16 = 127; 128 + 127*8/16 = 191; 255 stays.
  const Case cases[] = {{0, 0x0080FF}, {8, 0x7FBFFF}, {16, 0xFFFFFF}, {-5, 0x0080FF}, {99, 0xFFFFFF}};
  for (const Case& c : cases) {
    Display d = display_new(1, 1);
    display_load_palette_white(d, img, c.white);
    EXPECT_EQ(d.palette[0], c.c0) << c.white;
  }
}

TEST(DisplayPalette, KeptEntriesStayThroughEveryLoad) {
  IndexedImage img;
  img.palette.fill(Rgb{10, 20, 30});
  img.palette_count = 256;
  struct Case {
    int first, count;
    std::vector<std::size_t> kept;  // the entries left as they were
  };
  // The range is clipped to the palette: 254 with 5 entries keeps 254 and 255, and -3 with 4
  // entries reaches just entry 0.
  const Case cases[] = {{16, 2, {16, 17}}, {254, 5, {254, 255}}, {-3, 4, {0}}, {16, 0, {}}, {300, 2, {}}};
  for (const Case& c : cases) {
    Display d = display_new(1, 1);
    // Neither load can produce this colour from 10, 20, 30, so an entry that still has it was
    // skipped by both.
    d.palette.fill(0xABCDEF);
    display_keep_entries(d, c.first, c.count);
    display_load_palette(d, img, 11);
    display_load_palette_white(d, img, 8);
    for (std::size_t i = 0; i < d.palette.size(); ++i) {
      const bool kept = std::find(c.kept.begin(), c.kept.end(), i) != c.kept.end();
      // The comparison works both ways: a kept entry must be unchanged, and an entry outside the
      // range must have been loaded.
      EXPECT_EQ(d.palette[i] == 0xABCDEF, kept) << c.first << "+" << c.count << " entry " << i;
    }
  }
}

TEST(DisplayPalette, CountBeyond256OrNegative) {
  IndexedImage img;
  img.palette.fill(Rgb{1, 2, 3});
  // A count above 256 loads the 256 entries there are; reading on to 100000 would run past both
  // palettes.
  img.palette_count = 100000;
  Display d = display_new(1, 1);
  display_load_palette(d, img, 16);
  EXPECT_EQ(d.palette[255], 0x010203u);
  img.palette.fill(Rgb{9, 9, 9});
  img.palette_count = -1;
  display_load_palette(d, img, 16);
  display_load_palette_white(d, img, 16);
  // A negative count loads nothing, so the colour of the first load stays.
  EXPECT_EQ(d.palette[0], 0x010203u);
}

// Reference for the rectangle put: every pixel (i, j) of the w x h rectangle is copied when its
// source lies in the image and its target in the display.
void reference_rect(Display& d, const IndexedImage& img, long long sx, long long sy, long long w, long long h,
                    long long dx, long long dy) {
  // The cap of 64 is larger than the images and displays used here, so it lets INT_MAX sizes
  // finish without losing a pixel. Rectangles that begin at INT_MIN end at -2 and never reach the
  // frame.
  for (long long j = 0; j < std::min<long long>(h, 64); ++j) {
    for (long long i = 0; i < std::min<long long>(w, 64); ++i) {
      const long long u = sx + i, v = sy + j;
      if (u < 0 || v < 0 || u >= img.width || v >= img.height || !on(d, dx + i, dy + j)) continue;
      // Draws into whatever frame stands in d.work, which lets a test put the committed or shown
      // frame there and apply the same picture to it.
      at(d.work, d, dx + i, dy + j) = d.palette[img.pixels[static_cast<std::size_t>(v * img.width + u)]];
    }
  }
}

TEST(DisplayPutImage, PlacementClippingTable) {
  struct Case {
    int x0, y0;
  };
  const Case cases[] = {{0, 0},  {2, 1},  {-2, 0},      {0, -2},       {5, 3},      {7, 0},
                        {0, 6},  {-5, 0}, {-3, -3},     {INT_MAX, 0},  {INT_MIN, INT_MIN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{},{}", c.x0, c.y0));
    IndexedImage img = test::numbered_image(5, 3);
    img.x0 = c.x0;
    img.y0 = c.y0;
    Display d = test_display(7, 6);
    // The copy shares palette and starting pixels, so the two work frames can differ only by what
    // is drawn from here on.
    Display expected = d;
    display_put_image(d, img);
    reference_rect(expected, img, 0, 0, 5, 3, c.x0, c.y0);
    EXPECT_EQ(d.work, expected.work);
  }
}

TEST(DisplayPutImage, RowsLongerThanABlockOfEightAtEveryCut) {
  // Row lengths 0..37 after clipping, so runs of whole blocks of eight and ragged tails both occur;
  // on the display narrower than the image, a row as wide as the display is still one image row.
  for (const int width : {40, 30}) {
    // The offsets run from wholly left of the display, since -38 + 37 is below 0, to wholly right
    // of it, with each cut in between.
    for (int x0 = -38; x0 <= 40; ++x0) {
      SCOPED_TRACE(fmt::format("display width {}, x0 {}", width, x0));
      IndexedImage img = test::numbered_image(37, 3, 7);
      img.x0 = x0;
      img.y0 = 1;
      Display d = test_display(width, 4);
      Display expected = d;
      display_put_image(d, img);
      reference_rect(expected, img, 0, 0, 37, 3, x0, 1);
      EXPECT_EQ(d.work, expected.work);
    }
  }
}

// Source corner, size and target corner. A case that starts outside the image loses those pixels,
// and the rest keep their place relative to the target corner.
struct RectCase {
  int sx, sy, w, h, dx, dy;
};

// Rectangles of a 5x3 image onto a 7x6 display, clipped on every side and at the integer limits.
constexpr RectCase RECT_CASES[] = {
    {0, 0, 5, 3, 0, 0},   {-5, 0, 8, 2, 0, 0},  {0, -1, 3, 3, 1, 1},   {1, 1, 3, 2, -2, -1},
    {-2, 0, 4, 3, -1, 0}, {3, 0, 9, 9, 4, 2},   {0, 0, 0, 3, 0, 0},    {0, 0, 3, -2, 0, 0},
    {5, 0, 2, 2, 0, 0},   {0, 0, 2, 2, 7, 0},   {0, 0, 5, 3, 6, 5},    {INT_MIN, 0, INT_MAX, 3, 0, 0},
    {0, 0, INT_MAX, INT_MAX, INT_MIN, INT_MIN}, {INT_MAX, INT_MAX, 5, 5, 0, 0}, {0, 0, 5, 3, INT_MAX, 0},
};

TEST(DisplayPutImageRect, ClippingTable) {
  for (const RectCase& c : RECT_CASES) {
    SCOPED_TRACE(fmt::format("{} {} {} {} {} {}", c.sx, c.sy, c.w, c.h, c.dx, c.dy));
    const IndexedImage img = test::numbered_image(5, 3);
    Display d = test_display(7, 6);
    Display expected = d;
    display_put_image_rect(d, img, c.sx, c.sy, c.w, c.h, c.dx, c.dy);
    reference_rect(expected, img, c.sx, c.sy, c.w, c.h, c.dx, c.dy);
    EXPECT_EQ(d.work, expected.work);
  }
}

// The one-pass put draws into work what the put draws, and into the committed and the shown frame
// the same pixels and nothing else, displaced or not; a present then leaves every frame as after
// the put and a present.
TEST(DisplayPresentImageRect, DrawsThePutIntoEveryFrame) {
  for (const bool displaced : {false, true}) {
    for (const RectCase& c : RECT_CASES) {
      SCOPED_TRACE(fmt::format("{} {} {} {} {} {}, displaced {}", c.sx, c.sy, c.w, c.h, c.dx, c.dy, displaced));
      const IndexedImage img = test::numbered_image(5, 3);
      Display base = test_display(7, 6);
      display_present(base);
      // After the present the three frames are equal; the touch makes it valid to write work
      // directly again.
      display_touch(base, 0, 0, 7, 6);
      // Flipping these bits makes work differ from the other two frames, so copying whole rows of
      // work in place of the put would be noticed.
      for (std::uint32_t& p : base.work) p ^= 0x00F00000u;
      // The shake makes shown differ from committed as well, so in this round the put has to be
      // drawn into three different pictures.
      if (displaced) display_shake(base, 1, 2, 16);
      // The expected committed and shown frames: the put applied to each.
      Display committed = base, shown = base;
      // The frames are moved into the work field because that is where the reference draws.
      committed.work = display_committed(base);
      shown.work = base.shown;
      reference_rect(committed, img, c.sx, c.sy, c.w, c.h, c.dx, c.dy);
      reference_rect(shown, img, c.sx, c.sy, c.w, c.h, c.dx, c.dy);

      Display fused = base, split = base;
      display_present_image_rect(fused, img, c.sx, c.sy, c.w, c.h, c.dx, c.dy);
      display_put_image_rect(split, img, c.sx, c.sy, c.w, c.h, c.dx, c.dy);
      // Compared before the presents below, which would overwrite committed and shown with work
      // and hide a difference.
      EXPECT_EQ(fused.work, split.work);
      EXPECT_EQ(display_committed(fused), committed.work);
      EXPECT_EQ(fused.shown, shown.work);
      display_present(fused);
      display_present(split);
      EXPECT_EQ(fused.work, split.work);
      EXPECT_EQ(display_committed(fused), display_committed(split));
      EXPECT_EQ(fused.shown, split.shown);
    }
  }
}

TEST(DisplayPutImageRect, NegativeSourceXMovesTheTarget) {
  IndexedImage img = test::numbered_image(10, 1, 0);
  Display d = test_display(20, 1);
  display_put_image_rect(d, img, -5, 0, 8, 1, 2, 0);
  // Column 0 of the image lands at 2 + 5 = 7; 8 - 5 = 3 columns are drawn.
  EXPECT_EQ(d.work[6], 0xAA000006u);
  EXPECT_EQ(d.work[7], d.palette[0]);
  EXPECT_EQ(d.work[9], d.palette[2]);
  EXPECT_EQ(d.work[10], 0xAA00000Au);
}

std::vector<std::uint8_t> test_glyph() {
  std::vector<std::uint8_t> g(72);
  // The shift is done before the or: byte 10 is 0x80 >> 2 = 0x20, joined with 0x03 to 0x23.
  for (int i = 0; i < 72; ++i) g[i] = static_cast<std::uint8_t>(0x80 >> (i % 8) | (i % 5 == 0 ? 0x03 : 0));
  return g;
}

// Strips keep 24 bytes per 8-pixel column, rows keep 3 bytes per line. Column 17, row 1 is byte 49
// in strips and byte 5 in rows, bit 6 in both. Bytes missing from a short glyph read as unset.
bool glyph_bit(const std::vector<std::uint8_t>& g, bool strips, int col, int row) {
  const std::size_t idx = strips ? (col / 8) * 24 + row : row * 3 + col / 8;
  return idx < g.size() && ((g[idx] >> (7 - col % 8)) & 1);
}

TEST(DisplayGlyph, LayoutsClippingShortGlyphsAndColourModulo) {
  struct Case {
    int x, y, c;
    std::size_t bytes;
  };
  // With 50 bytes, strips hold two full columns and two rows of the third, and rows hold 16 lines
  // and two bytes of the next. The colours -1, 263 and INT_MIN stand for entries 255, 7 and 0.
  const Case cases[] = {{0, 0, 3, 72},   {-4, 2, 3, 72},   {20, 20, 3, 72},  {5, -20, 3, 72},
                        {1, 1, 3, 50},   {1, 1, 3, 0},     {0, 0, -1, 72},   {0, 0, 256 + 7, 72},
                        {0, 0, INT_MIN, 72}, {INT_MAX, INT_MAX, 3, 72}, {INT_MIN, 0, 3, 72}};
  for (bool strips : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(fmt::format("strips={} x={} y={} c={} bytes={}", strips, c.x, c.y, c.c, c.bytes));
      std::vector<std::uint8_t> g = test_glyph();
      g.resize(c.bytes);
      Display d = test_display(30, 26);
      Display expected = d;
      if (strips) {
        display_draw_glyph_strips(d, c.x, c.y, c.c, g);
      } else {
        display_draw_glyph_rows(d, c.x, c.y, c.c, g);
      }
      // The remainder of a negative number is negative, so 256 is added and the remainder taken
      // again: -1 becomes 255.
      const std::uint32_t colour = d.palette[((c.c % 256) + 256) % 256];
      for (long long row = 0; row < 24; ++row) {
        for (long long col = 0; col < 24; ++col) {
          if (on(d, c.x + col, c.y + row) && glyph_bit(g, strips, col, row)) {
            at(expected.work, d, c.x + col, c.y + row) = colour;
          }
        }
      }
      EXPECT_EQ(d.work, expected.work);
    }
  }
}

TEST(DisplayGlyph, AtMinusFourShowsOnlyColumnsFourAndOn) {
  Display d = test_display(24, 24);
  const std::vector<std::uint8_t> solid(72, 0xFF);
  display_draw_glyph_strips(d, -4, 0, 1, solid);
  // Glyph columns 4 to 23 land on x 0 to 19 of the top row; the last four pixels keep their
  // numbers.
  for (int x = 0; x < 24; ++x) EXPECT_EQ(d.work[x], x < 20 ? d.palette[1] : 0xAA000000u + x) << x;
}

TEST(DisplayCommitRect, CopiesTheClippedRectangleIntoCommittedAndShown) {
  struct Case {
    int x, y, w, h;
  };
  const Case cases[] = {{1, 1, 2, 3},  {-2, -1, 4, 3}, {4, 3, 9, 9},     {0, 0, 0, 5},
                        {0, 0, 5, -1}, {6, 0, 2, 2},   {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
                        {INT_MAX, 0, INT_MAX, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {} {} {}", c.x, c.y, c.w, c.h));
    Display d = test_display(6, 5);
    Display expected = d;
    display_commit_rect(d, c.x, c.y, c.w, c.h);
    for (long long y = 0; y < 5; ++y) {
      for (long long x = 0; x < 6; ++x) {
        // The ends are summed in long long, as x and w may both be INT_MAX. A rectangle of INT_MAX
        // from INT_MIN ends at -1 and copies nothing.
        if (c.w > 0 && c.h > 0 && x >= c.x && y >= c.y && x < static_cast<long long>(c.x) + c.w &&
            y < static_cast<long long>(c.y) + c.h) {
          at(expected.shown, d, x, y) = at(expected.work, d, x, y);
        }
      }
    }
    // One expected frame serves for both, because committed and shown start equal and take the
    // same pixels.
    EXPECT_EQ(display_committed(d), expected.shown);
    EXPECT_EQ(d.shown, expected.shown);
    EXPECT_EQ(d.work, expected.work);
  }
}

TEST(DisplayPresent, CopiesWorkIntoCommittedAndShown) {
  Display d = test_display(3, 2);
  display_present(d);
  EXPECT_EQ(display_committed(d), d.work);
  EXPECT_EQ(d.shown, d.work);
}

TEST(DisplayShake, DisplacedCopyAgainstAReference) {
  struct Case {
    int dx, dy, r;
  };
  // The third number widens or narrows the area copied from by twice its value on each side. On
  // this 7x5 display -1 leaves columns 2 to 4 of row 2, and -2 leaves nothing; zero or more covers
  // the whole frame.
  const Case cases[] = {{0, 0, 16},  {16, -16, 16}, {2, 1, 0},   {-3, 2, 16}, {7, 0, 16},
                        {1, 1, -1},  {0, 0, -2},    {0, 0, -5},  {INT_MAX, 0, 16}, {INT_MIN, INT_MIN, 16},
                        {0, 0, INT_MIN}, {1, 0, INT_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {} {}", c.dx, c.dy, c.r));
    Display d = test_display(7, 5);
    // While nothing is displaced, writing shown also sets the committed frame: the last check of
    // this loop expects display_committed to give these values.
    for (std::size_t i = 0; i < d.shown.size(); ++i) d.shown[i] = 0x100 + static_cast<std::uint32_t>(i);
    const std::vector<std::uint32_t> committed = d.shown;
    Display expected = d;
    display_shake(d, c.dx, c.dy, c.r);
    // Doubled in long long, since twice INT_MAX or INT_MIN does not fit in int, and neither does
    // the negated limit.
    const long long m = 2LL * c.r;
    // The source loops, limited to the display (no pixel outside it can move).
    for (long long y = std::max(-m, 0LL); y < std::min(5 + m, 5LL); ++y) {
      for (long long x = std::max(-m, 0LL); x < std::min(7 + m, 7LL); ++x) {
        if (on(d, x, y) && on(d, x + c.dx, y + c.dy)) {
          // Copies from the committed frame, not from shown, so a pixel already moved is not moved
          // again. Places that no source pixel reaches keep what they showed.
          at(expected.shown, d, x + c.dx, y + c.dy) = committed[static_cast<std::size_t>(y * 7 + x)];
        }
      }
    }
    EXPECT_EQ(d.shown, expected.shown);
    EXPECT_EQ(display_committed(d), committed);
  }
}

TEST(DisplayShake, ShakeAndBackRestoresTheCommittedPicture) {
  Display d = test_display(40, 30);
  display_present(d);
  display_shake(d, 16, -16, 16);
  EXPECT_NE(d.shown, display_committed(d));
  EXPECT_EQ(display_committed(d), d.work);
  // A shift of zero copies the whole committed frame over shown, which also mends the edges the
  // first shake left uncovered.
  display_shake(d, 0, 0, 16);
  EXPECT_EQ(d.shown, d.work);
  EXPECT_EQ(display_committed(d), d.work);
}

TEST(DisplayDissolveTile, PhasesCoverTheTileOnceAndNegativePhasesWrap) {
  const int xs[16] = {3, 1, 1, 3, 2, 0, 0, 2, 3, 1, 1, 3, 2, 0, 0, 2};
  const int ys[16] = {0, 2, 0, 2, 1, 3, 1, 3, 1, 3, 1, 3, 0, 2, 0, 2};
  for (int p : {0, 5, 15, 16, 21, -1, -16, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(p);
    const IndexedImage img = test::numbered_image(40, 40);
    Display d = test_display(40, 40);
    Display expected = d;
    display_dissolve_tile(d, img, 8, 4, p);
    // Brings the phase into 0 to 15: 21 becomes 5, -1 becomes 15 and INT_MIN becomes 0.
    const int q = ((p % 16) + 16) % 16;
    for (int k = 0; k < 4; ++k) {
      for (int m = 0; m < 4; ++m) {
        // A phase draws one pixel in each of the tile's sixteen 4x4 cells. Phase 5 is position (0,
        // 3), so its first pixel in the tile at (8, 4) is (8, 7).
        const int x = 8 + xs[q] + 4 * m, y = 4 + ys[q] + 4 * k;
        // The image is read at the display position, not from the tile's corner, so a tile shows
        // the part of the picture that belongs there.
        at(expected.work, d, x, y) = d.palette[img.pixels[y * 40 + x]];
      }
    }
    EXPECT_EQ(d.work, expected.work);
  }
  Display d = test_display(16, 16);
  for (std::uint32_t& pix : d.work) pix = 0;
  IndexedImage solid = test::numbered_image(16, 16);
  for (auto& v : solid.pixels) v = 9;
  // Sixteen phases of 16 pixels make the 256 of the tile; for the frame to be filled, no position
  // may be missed.
  for (int p = 0; p < 16; ++p) display_dissolve_tile(d, solid, 0, 0, p);
  EXPECT_EQ(d.work, std::vector<std::uint32_t>(256, d.palette[9]));
}

TEST(DisplayDissolveTile, BelowAShorterImageDrawsPaletteZero) {
  IndexedImage img;
  img.width = 640;
  img.height = 400;
  img.pixels.assign(640 * 400, 7);
  Display d = test_display(640, 480);
  for (int y = 0; y < 480; y += 16) {
    for (int x = 0; x < 640; x += 16) display_dissolve_tile(d, img, x, y, 4);
  }
  // Phase 4 selects (2, 1) of every 4x4 cell.
  EXPECT_EQ(at(d.work, d, 2, 1), d.palette[7]);
  EXPECT_EQ(at(d.work, d, 2, 397), d.palette[7]);
  // The image ends at row 399. Row 401 is still drawn, with palette entry 0, where the phase
  // selects it.
  EXPECT_EQ(at(d.work, d, 2, 401), d.palette[0]);
  EXPECT_EQ(at(d.work, d, 638, 477), d.palette[0]);
  // Column 3 is not selected by phase 4, so this pixel below the image keeps its start value.
  EXPECT_EQ(at(d.work, d, 3, 401), 0xAA000000u + 401 * 640 + 3);
}

TEST(DisplayCornerStep, StepsDrawAntiDiagonalsOfTheFourQuadrants) {
  const IndexedImage img = test::numbered_image(64, 64);
  // Runs one step on a fresh display and returns the changed pixels relative to the block's
  // corner. They are collected row by row, so the expected lists must be in that order.
  auto drawn = [&](int n) {
    Display d = test_display(64, 64);
    const Display before = d;
    display_corner_step(d, img, 10, 20, n);
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        if (d.work[y * 64 + x] != before.work[y * 64 + x]) {
          EXPECT_EQ(d.work[y * 64 + x], d.palette[img.pixels[y * 64 + x]]);
          out.emplace_back(x - 10, y - 20);
        }
      }
    }
    return out;
  };
  using P = std::vector<std::pair<int, int>>;
  // The block is 32x32, made of four 16x16 quadrants. Step n takes the pixels whose distances from
  // their outer corner add up to n: step 0 is the four corners, step 1 has two pixels in each
  // quadrant, and step 30, which is 15 + 15, is the four in the middle.
  EXPECT_EQ(drawn(0), (P{{0, 0}, {31, 0}, {0, 31}, {31, 31}}));
  EXPECT_EQ(drawn(30), (P{{15, 15}, {16, 15}, {15, 16}, {16, 16}}));
  EXPECT_EQ(drawn(1).size(), 8u);
  EXPECT_TRUE(drawn(31).empty());
  EXPECT_TRUE(drawn(-1).empty());
  EXPECT_TRUE(drawn(INT_MIN).empty());
  // All steps together fill the whole block.
  Display d = test_display(64, 64);
  for (int n = 0; n <= 30; ++n) display_corner_step(d, img, 10, 20, n);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const bool in_block = x >= 10 && x < 42 && y >= 20 && y < 52;
      // Checks both sides at once: inside the block each pixel has the image's colour, and outside
      // none does.
      EXPECT_EQ(d.work[y * 64 + x] == d.palette[img.pixels[y * 64 + x]], in_block) << x << "," << y;
    }
  }
}

TEST(DisplayCornerStep, OutsideTheImageDrawsPaletteZeroAndClipsToTheDisplay) {
  const IndexedImage img = test::numbered_image(4, 4);
  Display d = test_display(40, 40);
  display_corner_step(d, img, 0, 0, 0);
  // The image covers just the first 4x4 pixels, so this corner comes from it, and the two corners
  // checked next lie outside it and get entry 0.
  EXPECT_EQ(at(d.work, d, 0, 0), d.palette[1]);
  EXPECT_EQ(at(d.work, d, 31, 0), d.palette[0]);
  EXPECT_EQ(at(d.work, d, 31, 31), d.palette[0]);
  Display edge = test_display(8, 8);
  const Display before = edge;
  // Adding 31 to INT_MAX does not fit in int; a wrapped sum could place a pixel on the display,
  // which must stay unchanged.
  display_corner_step(edge, img, -20, INT_MAX, 0);
  display_corner_step(edge, img, INT_MAX, INT_MAX, 10);
  EXPECT_EQ(edge.work, before.work);
}

TEST(DisplayDrawRect, OutlineTable) {
  struct Case {
    int x, y, w, h, c;
  };
  const Case cases[] = {{1, 1, 4, 3, 5},   {0, 0, 1, 4, 5},     {2, 2, 3, 1, 5},  {-1, -1, 9, 8, 5},
                        {1, 1, 0, 3, 5},   {1, 1, 3, 0, 5},     {1, 1, -2, 3, 5}, {3, 2, 2, 2, -1},
                        {0, 0, 2, 2, 511}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 5}, {5, 4, INT_MAX, INT_MAX, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {} {} {} {}", c.x, c.y, c.w, c.h, c.c));
    Display d = test_display(7, 6);
    Display expected = d;
    display_draw_rect(d, c.x, c.y, c.w, c.h, c.c);
    const std::uint32_t colour = d.palette[((c.c % 256) + 256) % 256];
    // The far edges are inclusive, so a 1-wide rectangle has both side columns in one place.
    const long long x0 = c.x, y0 = c.y, x1 = x0 + c.w - 1, y1 = y0 + c.h - 1;
    for (long long y = 0; y < 6; ++y) {
      for (long long x = 0; x < 7; ++x) {
        // The side columns depend on the height, not on the width. At x 1 with width 0, x1 is 0,
        // so columns 0 and 1 are still drawn over the full height; the top and bottom rows
        // likewise depend on the width.
        const bool column = c.h >= 1 && (x == x0 || x == x1) && y >= y0 && y <= y1;
        const bool row = c.w >= 1 && (y == y0 || y == y1) && x >= x0 && x <= x1;
        if (column || row) at(expected.work, d, x, y) = colour;
      }
    }
    EXPECT_EQ(d.work, expected.work);
  }
}

// ---- what changed ------------------------------------------------------------------------------

TEST(DirtyRows, MarksClippedSpansAndClearsRows) {
  // Spans are half-open and given as left, top, right, bottom. Each row holds one span, so adding
  // a second widens it over the gap between them: row 2 gets 0 to 3 clipped to 0 to 2, then 7 to
  // 10, and ends as 0 to 10.
  DirtyRows dirty(10, 6);
  EXPECT_TRUE(dirty.empty());
  dirty.add(-3, 1, 2, 3);      // clipped on the left
  dirty.add(7, 2, 15, 4);      // clipped on the right; row 2 becomes one span 0..10
  dirty.add(4, 5, 4, 6);       // empty: nothing
  dirty.add(0, 9, 10, 12);     // below the frame: nothing
  std::vector<std::array<int, 3>> spans;
  const auto collect = [&] {
    spans.clear();
    dirty.for_each([&](std::int32_t y, std::int32_t x0, std::int32_t x1) { spans.push_back({y, x0, x1}); });
  };
  collect();
  EXPECT_EQ(spans, (std::vector<std::array<int, 3>>{{1, 0, 2}, {2, 0, 10}, {3, 7, 10}}));
  EXPECT_TRUE(dirty.row_marked(3));
  EXPECT_FALSE(dirty.row_marked(4));
  // The end row is not included, so just row 2 is cleared.
  dirty.clear_rows(2, 3);
  collect();
  EXPECT_EQ(spans, (std::vector<std::array<int, 3>>{{1, 0, 2}, {3, 7, 10}}));
  DirtyRows other(10, 6);
  other.add_all();
  // Adding a full record marks each of the 6 rows, including those that had no span.
  dirty.add(other);
  collect();
  EXPECT_EQ(spans.size(), 6u);
  dirty.clear();
  EXPECT_TRUE(dirty.empty());
  collect();
  EXPECT_TRUE(spans.empty());
  // A frame without columns has nothing to mark.
  EXPECT_TRUE(DirtyRows(0, 400).empty());
}

using DisplayChanges = test::ExpandPathTest;

// Present, commit, shake and the one-pass put copy only what the drawing calls recorded: after any
// sequence of operations the committed and shown frames are those of whole-frame copies, and a
// host that copies only the recorded shown pixels holds the shown frame. The one-pass puts of
// seven rows or more are long enough for the vector path.
TEST_P(DisplayChanges, RecordedChangesKeepEveryFrameExact) {
  constexpr int W = 40, H = 30;
  Display d = display_new(W, H);
  for (int i = 0; i < 256; ++i) d.palette[i] = 0x010203u * static_cast<std::uint32_t>(i);
  IndexedImage full = test::numbered_image(W, H);
  full.palette_count = 256;
  for (int i = 0; i < 256; ++i) full.palette[i] = Rgb{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 9};
  IndexedImage small = test::numbered_image(13, 9, 7);
  const std::vector<std::uint8_t> glyph(72, 0xA5);
  // These two frames model what whole-frame copies would give; each operation below updates them
  // beside the display.
  std::vector<std::uint32_t> committed = display_committed(d);
  std::vector<std::uint32_t> shown = d.shown;
  // The host starts with a colour unlike the new frame, so the first comparison holds only if a
  // new display records its whole shown frame as changed.
  std::vector<std::uint32_t> host(d.shown.size(), 0xDEADu);
  // A fixed seed repeats the same numbers, so a failing step found through the trace can be
  // reached again.
  std::mt19937 rng(20261217);
  // Both ends are included.
  const auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int step = 0; step < 3000; ++step) {
    const int op = any(0, 12);
    SCOPED_TRACE(fmt::format("step {} op {}", step, op));
    const int x = any(-20, W), y = any(-20, H);
    switch (op) {
      case 0:
        small.x0 = x;
        small.y0 = y;
        display_put_image(d, small);
        break;
      case 1:
        display_put_image_rect(d, full, any(-5, W), any(-5, H), any(0, 30), any(0, 30), x, y);
        break;
      case 2:
        display_draw_glyph_strips(d, x, y, any(0, 255), glyph);
        break;
      case 3:
        display_dissolve_tile(d, full, x, y, any(0, 15));
        break;
      case 4:
        display_corner_step(d, full, x, y, any(0, 30));
        break;
      case 5:
        display_draw_rect(d, x, y, any(0, 30), any(0, 30), any(0, 255));
        break;
      case 6: {
        // A direct write, announced.
        const int px = any(0, W - 1), py = any(0, H - 1);
        // The touch has to come before the write: a row that is behind does not hold the pixels
        // drawing should see until it has been announced.
        display_touch(d, px, py, 1, 1);
        d.work[static_cast<std::size_t>(py * W + px)] = static_cast<std::uint32_t>(rng());
        break;
      }
      case 7:
        display_present(d);
        // Read through work_of because a present may leave rows of work behind the committed
        // frame.
        committed = work_of(d);
        shown = committed;
        break;
      case 8: {
        const int w = any(0, 30), h = any(0, 30);
        display_commit_rect(d, x, y, w, h);
        // Taken after the commit, which does not change what drawing sees, so these are the pixels
        // it should have copied.
        const std::vector<std::uint32_t> work = work_of(d);
        for (int py = std::max(y, 0); py < std::min(y + h, H); ++py) {
          for (int px = std::max(x, 0); px < std::min(x + w, W); ++px) {
            const auto i = static_cast<std::size_t>(py * W + px);
            committed[i] = work[i];
            shown[i] = work[i];
          }
        }
        break;
      }
      case 9: {
        // About one shake in three has no shift, so the run often goes back from a displaced
        // picture to a plain one.
        const bool still = any(0, 2) == 0;
        const int dx = still ? 0 : any(-16, 16), dy = still ? 0 : any(-16, 16);
        display_shake(d, dx, dy, 16);
        for (int py = 0; py < H; ++py) {
          for (int px = 0; px < W; ++px) {
            if (px + dx >= 0 && px + dx < W && py + dy >= 0 && py + dy < H) {
              // Reads the committed model and writes the shown one; pixels that nothing lands on
              // stay as they were.
              shown[static_cast<std::size_t>((py + dy) * W + px + dx)] = committed[static_cast<std::size_t>(py * W + px)];
            }
          }
        }
        break;
      }
      case 10: {
        // The end is drawn from v0 upward, so the range may be empty but is not reversed, and it
        // can stick out at both top and bottom.
        const int v0 = any(-3, H), v1 = any(v0, H + 3);
        display_present_image_rows(d, full, v0, v1);
        const std::vector<std::uint32_t> work = work_of(d);
        for (int py = std::max(v0, 0); py < std::min(v1, H); ++py) {
          for (int px = 0; px < W; ++px) {
            const auto i = static_cast<std::size_t>(py * W + px);
            // Image and display have the same size, so one index serves both.
            ASSERT_EQ(work[i], d.palette[full.pixels[i]]);
            committed[i] = work[i];
            shown[i] = work[i];
          }
        }
        break;
      }
      case 11:
        // Frames already drawn hold colours, not indices, so a new palette changes neither model.
        display_load_palette(d, full, any(0, 16));
        break;
      case 12: {
        const int sx = any(-5, W), sy = any(-5, H), w = any(0, 30), h = any(0, 30);
        display_present_image_rect(d, full, sx, sy, w, h, x, y);
        for (int j = 0; j < h; ++j) {
          for (int i = 0; i < w; ++i) {
            if (sx + i < 0 || sy + j < 0 || sx + i >= W || sy + j >= H || !on(d, x + i, y + j)) continue;
            const auto to = static_cast<std::size_t>((y + j) * W + x + i);
            // Reads work directly, since the rows just put have to be up to date there, not merely
            // equal when seen through work_of.
            ASSERT_EQ(d.work[to], d.palette[full.pixels[static_cast<std::size_t>((sy + j) * W + sx + i)]]);
            committed[to] = d.work[to];
            shown[to] = d.work[to];
          }
        }
        break;
      }
    }
    ASSERT_EQ(display_committed(d), committed);
    ASSERT_EQ(d.shown, shown);
    // Outside what was drawn, work shows the committed frame, whether it is behind there or not;
    // bringing it up to date changes nothing of what drawing sees.
    const std::vector<std::uint32_t> work = work_of(d);
    for (int py = 0; py < H; ++py) {
      for (int px = 0; px < W; ++px) {
        const auto i = static_cast<std::size_t>(py * W + px);
        if (!d.drawn.row_marked(py)) {
          ASSERT_EQ(work[i], committed[i]) << px << "," << py;
        }
      }
      // A drawn row holds pixels the committed frame lacks. If it were also behind, those pixels
      // would be replaced by the committed ones.
      ASSERT_FALSE(d.drawn.row_marked(py) && d.behind.row_marked(py)) << py;
    }
    // Done on a copy, so the display under test keeps its rows behind and the following steps
    // still exercise that state.
    Display caught_up = d;
    ASSERT_EQ(display_work(caught_up), work);
    // Acts as a host that copies only the recorded spans. A changed pixel that no record covers
    // leaves an old colour in host, and the comparison below fails.
    d.shown_changed.for_each([&](std::int32_t row, std::int32_t x0, std::int32_t x1) {
      for (int px = x0; px < x1; ++px) host[static_cast<std::size_t>(row * W + px)] = d.shown[static_cast<std::size_t>(row * W + px)];
    });
    // Cleared after copying, so the next step must record its own changes.
    d.shown_changed.clear();
    ASSERT_EQ(host, d.shown);
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, DisplayChanges, testing::ValuesIn(test::expand_paths_here()), test::expand_path_case_name);

TEST(DisplayChangeRecords, ACommittedGlyphChangesOnlyItsRectangle) {
  Display d = display_new(64, 48);
  // A new display has its whole frame recorded as changed, which would hide the spans under test.
  d.shown_changed.clear();
  const std::vector<std::uint8_t> glyph(72, 0xFF);
  display_draw_glyph_strips(d, 10, 20, 1, glyph);
  display_commit_rect(d, 10, 20, 26, 26);
  std::vector<std::array<int, 3>> spans;
  d.shown_changed.for_each([&](std::int32_t y, std::int32_t x0, std::int32_t x1) { spans.push_back({y, x0, x1}); });
  ASSERT_EQ(spans.size(), 26u);
  // The record follows the committed 26x26 rectangle, not the 24x24 glyph: rows 20 to 45, columns
  // 10 up to but not including 36.
  for (std::size_t i = 0; i < spans.size(); ++i) EXPECT_EQ(spans[i], (std::array<int, 3>{20 + static_cast<int>(i), 10, 36}));
  // The glyph still counts as drawn since the last present; a present with nothing drawn since
  // touches nothing the host sees.
  d.shown_changed.clear();
  display_present(d);
  EXPECT_FALSE(d.shown_changed.empty());
  d.shown_changed.clear();
  display_present(d);
  EXPECT_TRUE(d.shown_changed.empty());
}

}  // namespace
}  // namespace kovra
