/*
 * Checks the palette-index image operations: making and clearing images, putting them on a canvas,
 * keyed, offset, masked and dissolving blits, palette merging, scaling, glyphs and rings. Most
 * clipping tests run a table of placements and compare the whole target with a slow reference that
 * decides each pixel alone. The references count in long long, so placements at the int limits can
 * be worked out without overflow. Palette tests follow a colour map through merging, and the
 * warning for a full palette is read back through a log capture.
 */
#include "core/image/indexed_image.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/image_fixtures.h"
#include "support/log_capture.h"

namespace kovra {
namespace {

using test::LogCapture;

// Leaves the offsets, key and palette at the defaults of the type. The cast comes before the
// multiplication, so the product is formed in size_t.
IndexedImage filled(int w, int h, std::uint8_t value) {
  IndexedImage img;
  img.width = w;
  img.height = h;
  img.pixels.assign(static_cast<std::size_t>(w) * h, value);
  return img;
}

// Does no bounds check; callers must pass a position inside the image.
std::uint8_t px(const IndexedImage& img, long long x, long long y) {
  return img.pixels[static_cast<std::size_t>(y * img.width + x)];
}

// Reference for every keyed blit: walks all source pixels and checks each target position alone.
IndexedImage reference_blit(const IndexedImage& src, IndexedImage dst, long long dx, long long dy,
                            const std::function<void(std::uint8_t, std::uint8_t&)>& op) {
  for (long long v = 0; v < src.height; ++v) {
    for (long long u = 0; u < src.width; ++u) {
      // The sum is made in long long because a case such as dx 1 with x0 INT_MAX does not fit in
      // int.
      const long long x = dx + src.x0 + u, y = dy + src.y0 + v;
      if (x < 0 || y < 0 || x >= dst.width || y >= dst.height) continue;
      const std::uint8_t s = px(src, u, v);
      // The key is compared as a whole number, so a key of -1 or 300 matches no pixel and the
      // whole picture is opaque.
      if (s == src.transparent) continue;
      op(s, dst.pixels[static_cast<std::size_t>(y * dst.width + x)]);
    }
  }
  // The target came in by value, so the caller's image is unchanged and can still be given to the
  // function under test.
  return dst;
}

TEST(ImageNew, SizesPixelsAndDefaults) {
  const IndexedImage img = image_new(3, 2);
  EXPECT_EQ(img.pixels, std::vector<std::uint8_t>(6, 0));
  EXPECT_EQ(img.x1, 3);
  EXPECT_EQ(img.y1, 2);
  EXPECT_EQ(img.transparent, -1);
  // A zero or negative side gives no pixels at all.
  EXPECT_TRUE(image_new(0, 5).pixels.empty());
  EXPECT_TRUE(image_new(-4, 5).pixels.empty());
}

TEST(ImageClearCanvas, FillsWithFillIndexAndDropsPaletteAndKey) {
  IndexedImage canvas = test::numbered_image(4, 2);
  canvas.fill = 7;
  canvas.palette_count = 30;
  canvas.transparent = 3;
  image_clear_canvas(canvas);
  EXPECT_EQ(canvas.pixels, std::vector<std::uint8_t>(8, 7));
  EXPECT_EQ(canvas.palette_count, 0);
  EXPECT_EQ(canvas.transparent, -1);
}

TEST(ImagePutOnCanvas, SameSizeCopiesEveryPixelWhateverThePlacement) {
  IndexedImage src = test::numbered_image(6, 4);
  // These offsets would push the picture off the canvas if they were applied; for equal sizes they
  // must be ignored.
  src.x0 = 100;
  src.y0 = -3;
  IndexedImage canvas = filled(6, 4, 0);
  image_put_on_canvas(src, canvas, 9);
  EXPECT_EQ(canvas.pixels, src.pixels);
}

TEST(ImagePutOnCanvas, PlacementClippingTable) {
  struct Case {
    int x0, y0;
  };
  // Centred, cut on every side, wholly outside, and extreme placements.
  const Case cases[] = {{2, 1}, {-2, 0}, {0, -1}, {5, 3}, {8, 0}, {0, 5}, {-3, -2},
                        {-10, 0}, {INT_MAX, 0}, {INT_MIN, INT_MIN}, {0, INT_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x0) + "," + std::to_string(c.y0));
    IndexedImage src = test::numbered_image(3, 2, 100);
    src.x0 = c.x0;
    src.y0 = c.y0;
    // The canvas starts with numbered pixels while the expected one starts at 0xFF, so old content
    // left around the picture makes the comparison fail.
    IndexedImage canvas = test::numbered_image(8, 5, 1);
    image_put_on_canvas(src, canvas, 0xFF);
    IndexedImage expected = filled(8, 5, 0xFF);
    expected = reference_blit(src, expected, 0, 0, [](std::uint8_t s, std::uint8_t& t) { t = s; });
    EXPECT_EQ(canvas.pixels, expected.pixels);
  }
}

TEST(ImagePutOnCanvas, SmallPictureInTheMiddleOfTheCanvas) {
  IndexedImage src = filled(320, 200, 5);
  src.x0 = 160;
  src.y0 = 100;
  IndexedImage canvas = filled(640, 400, 1);
  image_put_on_canvas(src, canvas, 2);
  // The picture spans columns 160 to 479 and rows 100 to 299, since 160 + 320 = 480 and 100 + 200
  // = 300 are the first positions past it. The pixels on both sides of these edges are checked.
  EXPECT_EQ(px(canvas, 159, 100), 2);
  EXPECT_EQ(px(canvas, 160, 100), 5);
  EXPECT_EQ(px(canvas, 479, 299), 5);
  EXPECT_EQ(px(canvas, 480, 299), 2);
  EXPECT_EQ(px(canvas, 479, 300), 2);
  EXPECT_EQ(std::count(canvas.pixels.begin(), canvas.pixels.end(), 5), 320 * 200);
}

TEST(ImagePutOnCanvas, CopiesKeyCountAndOnlyTheUsedPaletteEntries) {
  struct Case {
    int count;
    int copied;
  };
  // The count is carried over as it stands, even -5 or 1000, but the number of entries copied is
  // held to 0 to 256.
  for (const Case c : {Case{3, 3}, Case{0, 0}, Case{-5, 0}, Case{256, 256}, Case{1000, 256}}) {
    SCOPED_TRACE(c.count);
    IndexedImage src = test::numbered_image(2, 2);
    for (int i = 0; i < 256; ++i) src.palette[i] = Rgb{static_cast<std::uint8_t>(i), 1, 2};
    src.palette_count = c.count;
    src.transparent = 4;
    IndexedImage canvas = filled(2, 2, 0);
    // A colour that the source palette does not contain shows which entries were left alone.
    canvas.palette.fill(Rgb{9, 9, 9});
    image_put_on_canvas(src, canvas, 0);
    EXPECT_EQ(canvas.palette_count, c.count);
    EXPECT_EQ(canvas.transparent, 4);
    for (int i = 0; i < 256; ++i) {
      EXPECT_EQ(canvas.palette[i], i < c.copied ? src.palette[i] : Rgb({9, 9, 9})) << i;
    }
  }
}

// The offset of the source image, the position given to the blit, and the key; offset and position
// add up to the place of the source's first pixel.
struct BlitCase {
  int x0, y0, dx, dy, transparent;
};
// The source is 3x3 and the target 6x4. The rows cover cuts at each side, placements wholly
// outside, offsets that cancel out (3 with -3), and sums that leave the int range, such as INT_MIN
// - 1. Keys of -1 and 300 match nothing.
const BlitCase BLIT_CASES[] = {
    {0, 0, 0, 0, -1},         {1, 1, 0, 0, 0},     {0, 0, 2, 1, 7},       {-2, 0, 0, 0, -1},
    {0, 0, -1, -1, 300},      {0, 0, 4, 3, -1},    {0, 0, 6, 0, -1},      {0, 0, 0, -3, -1},
    {3, 2, -3, -2, 1},        {0, 0, 5, 3, -1},    {INT_MAX, 0, 1, 0, -1}, {INT_MIN, INT_MIN, -1, -1, -1},
    {0, 0, INT_MAX, INT_MAX, -1}, {-1, 0, INT_MIN, 0, -1},
};

// Runs one blit over the whole table. The op states what the blit should do to a single pixel: it
// gets the source index and a reference to the target pixel, which it may leave unchanged.
// Position, clipping and key are handled by the reference, so an op need not know of them.
void run_blit_table(const std::function<void(const IndexedImage&, IndexedImage&, int, int)>& blit,
                    const std::function<void(std::uint8_t, std::uint8_t&)>& op) {
  for (const BlitCase& c : BLIT_CASES) {
    SCOPED_TRACE(fmt::format("x0={} y0={} dx={} dy={} t={}", c.x0, c.y0, c.dx, c.dy, c.transparent));
    IndexedImage src = test::numbered_image(3, 3, 0);  // holds index 0 and 1, so keys 0/1 matter
    // The middle pixel becomes 7, so the row with key 7 must leave a hole there.
    src.pixels[4] = 7;
    src.x0 = c.x0;
    src.y0 = c.y0;
    src.transparent = c.transparent;
    IndexedImage dst = filled(6, 4, 200);
    // One target pixel differs from the 200 around it, which lets the masked blit be tested with a
    // mask that fits a single place.
    dst.pixels[7] = 9;
    // The reference must be computed before the blit changes the target.
    const IndexedImage expected = reference_blit(src, dst, c.dx, c.dy, op);
    blit(src, dst, c.dx, c.dy);
    EXPECT_EQ(dst.pixels, expected.pixels);
  }
}

TEST(ImageBlit, KeyedClippingTable) {
  run_blit_table([](const IndexedImage& s, IndexedImage& d, int dx, int dy) { image_blit_keyed(s, d, dx, dy); },
                 [](std::uint8_t s, std::uint8_t& t) { t = s; });
}

TEST(ImageBlit, OffsetWrapsModulo256EvenForNegativeAdds) {
  for (int add : {224, -1, -300, 256, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(add);
    // The op reduces the add first, so INT_MAX plus an index cannot overflow, then lifts a
    // negative remainder back into range. For -300 and index 0, -300 % 256 is -44, which becomes
    // 212.
    run_blit_table(
        [add](const IndexedImage& s, IndexedImage& d, int dx, int dy) { image_blit_offset(s, d, dx, dy, add); },
        [add](std::uint8_t s, std::uint8_t& t) { t = static_cast<std::uint8_t>(((s + add % 256) % 256 + 256) % 256); });
  }
}

TEST(ImageBlit, OffsetExamples) {
  IndexedImage src = filled(1, 1, 40);
  IndexedImage dst = filled(1, 1, 0);
  image_blit_offset(src, dst, 0, 0, 224);
  EXPECT_EQ(dst.pixels[0], 8);  // 264 mod 256
  src.pixels[0] = 0;
  image_blit_offset(src, dst, 0, 0, -1);
  EXPECT_EQ(dst.pixels[0], 255);
}

TEST(ImageBlit, OffsetMaskedWritesOnlyOntoMaskPixels) {
  // The masks -56 and 456 both equal 200 modulo 256, yet must draw nothing on the 200 background:
  // unlike the add, the mask is not wrapped. Mask 9 fits the single odd target pixel, and 0 fits
  // none.
  for (int mask : {200, 9, 0, -56, 456}) {
    SCOPED_TRACE(mask);
    run_blit_table(
        [mask](const IndexedImage& s, IndexedImage& d, int dx, int dy) {
          image_blit_offset_masked(s, d, dx, dy, 16, mask);
        },
        [mask](std::uint8_t s, std::uint8_t& t) {
          if (t == mask) t = static_cast<std::uint8_t>(s + 16);
        });
  }
}

TEST(ImageBlit, EmptySourceOrTargetDrawsNothing) {
  IndexedImage dst = filled(2, 2, 5);
  image_blit_keyed(filled(0, 3, 1), dst, 0, 0);
  IndexedImage negative = filled(2, 2, 1);
  // Two negative sides have a positive product, 4, which even equals the pixel count, so a check
  // on the product alone would let this image through.
  negative.width = -2;
  negative.height = -2;
  image_blit_keyed(negative, dst, 0, 0);
  EXPECT_EQ(dst.pixels, std::vector<std::uint8_t>(4, 5));
  IndexedImage empty;
  image_blit_keyed(filled(2, 2, 1), empty, 0, 0);
  EXPECT_TRUE(empty.pixels.empty());
}

// Entries past the given colours are zero, which is black.
ImagePalette palette_of(std::initializer_list<Rgb> colours) {
  ImagePalette p{};
  std::copy(colours.begin(), colours.end(), p.begin());
  return p;
}

TEST(MergePalette, MatchesAppendsAndSkipsKeys) {
  IndexedImage target;
  target.palette = palette_of({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
  target.palette_count = 3;
  target.transparent = 1;  // entry 1 never matches
  const ImagePalette source = palette_of({{3, 3, 3}, {9, 9, 9}, {2, 2, 2}, {1, 1, 1}, {3, 3, 3}});
  PaletteMap map{};
  // A value that merging would not produce here shows that a skipped colour leaves its map entry
  // unwritten.
  map[1] = 77;
  merge_palette(target, source, 1, 5, map);
  // 0 -> existing 2; 1 skipped (source key, stays 77); 2 -> {2,2,2} is the target key, so appended
  // as 3; 3 -> 0; 4 -> 2.
  EXPECT_EQ(map[0], 2u);
  EXPECT_EQ(map[1], 77u);
  EXPECT_EQ(map[2], 3u);
  EXPECT_EQ(map[3], 0u);
  EXPECT_EQ(map[4], 2u);
  // Five source colours add a single entry: one is the key, three match, and the remaining one is
  // appended.
  EXPECT_EQ(target.palette_count, 4);
  EXPECT_EQ(target.palette[3], Rgb({2, 2, 2}));
}

TEST(MergePalette, FullPaletteWarnsAndStopsEvenForAColourItHas) {
  LogCapture log;
  IndexedImage target;
  for (int i = 0; i < 255; ++i) target.palette[i] = Rgb{static_cast<std::uint8_t>(i), 0, 0};
  target.palette_count = 255;
  // One slot is free. The first colour takes it as entry 255, and the merge then stops at source
  // colour 1 of 3, which is what the 1/3 in the warning says. It stops before searching for a
  // match, so the map keeps its zeros from there on.
  const ImagePalette source = palette_of({{0, 9, 9}, {5, 0, 0}, {0, 8, 8}});
  PaletteMap map{};
  merge_palette(target, source, -1, 3, map);
  EXPECT_EQ(target.palette_count, 256);
  EXPECT_EQ(target.palette[255], Rgb({0, 9, 9}));
  EXPECT_EQ(map[0], 255u);
  EXPECT_EQ(map[1], 0u);  // not written, though {5,0,0} is entry 5
  EXPECT_EQ(map[2], 0u);
  EXPECT_EQ(log.texts(), std::vector<std::string>{"WARN: over palette!! 1/3"});
}

TEST(MergePalette, NonPositiveOrNegativeCountsAreHarmless) {
  IndexedImage target;
  target.palette_count = 2;
  const ImagePalette source = palette_of({{4, 4, 4}});
  PaletteMap map{};
  // With a count of zero or less the loop over source colours has nothing to do, even at INT_MIN.
  for (int count : {0, -1, INT_MIN}) merge_palette(target, source, -1, count, map);
  EXPECT_EQ(target.palette_count, 2);
  // A damaged target count below zero means no entries in use: nothing changes until a colour is
  // appended, and that colour lands in entry 0.
  target.palette_count = -7;
  for (int count : {0, -1}) merge_palette(target, source, -1, count, map);
  merge_palette(target, source, 0, 1, map);  // the only colour is the key
  EXPECT_EQ(target.palette_count, -7);
  merge_palette(target, source, -1, 1, map);
  EXPECT_EQ(target.palette_count, 1);
  EXPECT_EQ(target.palette[0], Rgb({4, 4, 4}));
  EXPECT_EQ(map[0], 0u);
}

TEST(ImageBlitRemapped, DrawsThroughTheMergedPaletteAndZeroWhenFull) {
  IndexedImage src = test::numbered_image(2, 1, 0);  // indices 0, 1
  src.palette = palette_of({{10, 0, 0}, {20, 0, 0}});
  src.palette_count = 2;
  IndexedImage dst = filled(3, 1, 99);
  dst.palette = palette_of({{20, 0, 0}});
  dst.palette_count = 1;
  image_blit_remapped(src, dst, 1, 0);
  // Source index 0 is {10, 0, 0}, new to the target and appended as entry 1. Source index 1 is
  // {20, 0, 0}, already entry 0. The pixels 0, 1 are therefore drawn as 1, 0, starting at column
  // 1.
  EXPECT_EQ(dst.pixels, (std::vector<std::uint8_t>{99, 1, 0}));
  EXPECT_EQ(dst.palette[1], Rgb({10, 0, 0}));

  LogCapture log;
  IndexedImage full = filled(2, 1, 99);
  full.palette_count = 256;
  image_blit_remapped(src, full, 0, 0);
  // No colour could be merged, so both pixels go through map entries that are still zero. The
  // warning comes once for the whole blit, not once per pixel.
  EXPECT_EQ(full.pixels, (std::vector<std::uint8_t>{0, 0}));
  EXPECT_EQ(log.count("WARN: over palette!! 0/2"), 1u);
}

TEST(ImageDissolveBlit, PhasesSelectTheirCellPositions) {
  // Reference: phase p covers source pixels with u % 4 == DISSOLVE_X[p] and v % 4 == DISSOLVE_Y[p].
  const int xs[16] = {3, 1, 1, 3, 2, 0, 0, 2, 3, 1, 1, 3, 2, 0, 0, 2};
  // Read in pairs with the row above, the 16 positions are all different, so 16 phases cover each
  // 4x4 cell exactly once.
  const int ys[16] = {0, 2, 0, 2, 1, 3, 1, 3, 1, 3, 1, 3, 0, 2, 0, 2};
  // The phase count is held to 0 to 16: zero or less draws nothing, and 17 or INT_MAX draws the
  // same as 16.
  for (int n : {INT_MIN, -1, 0, 1, 2, 7, 15, 16, 17, INT_MAX}) {
    SCOPED_TRACE(n);
    IndexedImage src = test::numbered_image(10, 9, 1);
    src.x0 = 1;
    src.transparent = 1 + 2 * 10 + 3;  // pixel (3, 2): a phase-3 pixel that must stay untouched
    IndexedImage dst = filled(12, 8, 0);
    image_dissolve_blit(src, dst, 0, -1, n, 2);
    IndexedImage expected = filled(12, 8, 0);
    for (int v = 0; v < src.height; ++v) {
      for (int u = 0; u < src.width; ++u) {
        bool selected = false;
        // Phases add up: a count of n selects the positions of phases 0 to n - 1, not just those
        // of the last one.
        for (int p = 0; p < std::min(n, 16); ++p) selected |= (u % 4 == xs[p] && v % 4 == ys[p]);
        // The picture is moved right by its own offset of 1 and up by the given -1, so source row
        // 0 falls above the target and is cut.
        const int x = u + src.x0, y = v - 1;
        if (!selected || x >= 12 || y < 0 || y >= 8 || px(src, u, v) == src.transparent) continue;
        expected.pixels[y * 12 + x] = static_cast<std::uint8_t>(px(src, u, v) + 2);
      }
    }
    EXPECT_EQ(dst.pixels, expected.pixels);
  }
}

TEST(ImageDissolveBlit, OnePhaseDrawsColumn3Plus4mOfRow4k) {
  IndexedImage src = filled(8, 8, 5);
  IndexedImage dst = filled(8, 8, 0);
  // A count of 1 is phase 0 alone, and the add of 0 leaves the index at 5.
  image_dissolve_blit(src, dst, 0, 0, 1, 0);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) EXPECT_EQ(px(dst, x, y), (x % 4 == 3 && y % 4 == 0) ? 5 : 0) << x << "," << y;
  }
}

TEST(ImageCopyRect, ClippingTable) {
  struct Case {
    int sx, sy, w, h, dx, dy;
  };
  // The source is 5x4 and the target 6x5. A negative source start does not slide the picture to
  // the target corner: with sx -2 the first two columns are lost and image column 0 lands at x 2.
  const Case cases[] = {
      {0, 0, 3, 2, 0, 0},  {1, 1, 10, 10, 0, 0}, {0, 0, 4, 4, 4, 2},  {2, 0, 2, 3, 5, 3},
      {0, 0, 0, 3, 0, 0},  {0, 0, 3, -1, 0, 0},  {5, 0, 3, 3, 0, 0},  {0, 0, 3, 3, 6, 0},
      {-2, 0, 4, 2, 0, 0}, {0, -1, 2, 3, 1, 1},  {0, 0, 3, 3, -1, -1}, {INT_MAX, 0, 3, 3, 0, 0},
      {0, 0, INT_MAX, INT_MAX, 0, 0}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {} {} {} {} {}", c.sx, c.sy, c.w, c.h, c.dx, c.dy));
    const IndexedImage src = test::numbered_image(5, 4, 1);
    IndexedImage dst = filled(6, 5, 0);
    image_copy_rect(src, dst, c.sx, c.sy, c.w, c.h, c.dx, c.dy);
    IndexedImage expected = filled(6, 5, 0);
    // The cap of 64 lets INT_MAX sizes finish and loses nothing. It exceeds both images, and the
    // case starting at INT_MIN ends at source column -2 even at full size.
    for (long long k = 0; k < std::min<long long>(c.h, 64); ++k) {
      for (long long i = 0; i < std::min<long long>(c.w, 64); ++i) {
        const long long u = c.sx + i, v = c.sy + k, x = c.dx + i, y = c.dy + k;
        if (u < 0 || v < 0 || u >= 5 || v >= 4 || x < 0 || y < 0 || x >= 6 || y >= 5) continue;
        expected.pixels[y * 6 + x] = px(src, u, v);
      }
    }
    EXPECT_EQ(dst.pixels, expected.pixels);
  }
}

// The target rectangle is twice the image and starts half an image outside it, so target x comes
// from source (x + 320) * 640 / 1280 = 160 + x / 2. The corner of the target thus shows source
// pixel (160, 120).
TEST(ImageScaleCopy, ZoomAboutTheCentreDoublesTheCentreQuarter) {
  const IndexedImage src = test::numbered_image(640, 480, 0);
  IndexedImage dst = filled(640, 480, 0);
  image_scale_copy(src, 0, 0, 640, 480, dst, -320, -240, 1280, 960);
  // The odd steps 7 and 5 hit both even and odd coordinates, and so both halves of the doubled
  // pixels.
  for (int y = 0; y < 480; y += 7) {
    for (int x = 0; x < 640; x += 5) {
      ASSERT_EQ(px(dst, x, y), px(src, 160 + x / 2, 120 + y / 2)) << x << "," << y;
    }
  }
}

TEST(ImageScaleCopy, CasesAgainstAReference) {
  struct Case {
    int sx, sy, sw, sh, dx, dy, dw, dh;
  };
  const Case cases[] = {
      {0, 0, 4, 3, 0, 0, 8, 6},    {0, 0, 4, 3, 1, 1, 2, 2},   {2, 1, 2, 2, -1, 0, 9, 3},
      {-2, -1, 8, 6, 0, 0, 7, 5},  {0, 0, 4, 3, 0, 0, 0, 5},   {0, 0, 4, 3, 0, 0, 5, -1},
      {0, 0, -4, 3, 6, 0, 4, 4},   {0, 0, INT_MAX, INT_MAX, 0, 0, 7, 5},
      {0, 0, 4, 3, INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 0, 4, 3, INT_MAX, 0, INT_MAX, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {} {} {} {} {} {} {}", c.sx, c.sy, c.sw, c.sh, c.dx, c.dy, c.dw, c.dh));
    const IndexedImage src = test::numbered_image(4, 3, 1);
    IndexedImage dst = filled(7, 5, 200);
    image_scale_copy(src, c.sx, c.sy, c.sw, c.sh, dst, c.dx, c.dy, c.dw, c.dh);
    IndexedImage expected = filled(7, 5, 200);
    // A target size of zero or less draws nothing; the check also keeps the divisions below from
    // dividing by zero.
    if (c.dw > 0 && c.dh > 0) {
      for (long long y = 0; y < 5; ++y) {
        for (long long x = 0; x < 7; ++x) {
          if (x < c.dx || y < c.dy || x >= static_cast<long long>(c.dx) + c.dw ||
              y >= static_cast<long long>(c.dy) + c.dh) continue;
          // Maps the target column back to the source with truncating division. For the case 2 1 2
          // 2 -1 0 9 3, column 0 gives 2 + 1 * 2 / 9 = 2 and column 4 gives 2 + 5 * 2 / 9 = 3.
          const long long u = c.sx + (x - c.dx) * c.sw / c.dw;
          const long long v = c.sy + (y - c.dy) * c.sh / c.dh;
          // Inside the target rectangle, a place with no source pixel is written as 0 and does not
          // keep its 200. Outside the rectangle the target stays as it was.
          expected.pixels[y * 7 + x] = (u >= 0 && v >= 0 && u < 4 && v < 3) ? px(src, u, v) : 0;
        }
      }
    }
    EXPECT_EQ(dst.pixels, expected.pixels);
  }
}

// A glyph with one distinct pattern per byte position, and the pixels each layout should set.
std::vector<std::uint8_t> test_glyph() {
  // A glyph is 24 rows of 24 bits, so 72 bytes.
  std::vector<std::uint8_t> g(72);
  // The shift binds tighter than the or: byte 9 is 0x80 >> 1 = 0x40, joined with 0x01 to 0x41.
  for (int i = 0; i < 72; ++i) g[i] = static_cast<std::uint8_t>(0x80 >> (i % 8) | (i % 3 == 0 ? 0x01 : 0));
  return g;
}

// Strips store three 8-pixel columns of 24 bytes one after the other; rows store three bytes per
// line. Column 10, row 2 is byte 26 in strips and byte 7 in rows, in both cases bit 5, as the
// highest bit is leftmost. A byte past the end counts as unset, so a short glyph is drawn as far
// as it goes.
bool glyph_bit(const std::vector<std::uint8_t>& g, bool strips, int col, int row) {
  const int idx = strips ? (col / 8) * 24 + row : row * 3 + col / 8;
  if (idx >= static_cast<int>(g.size())) return false;
  return (g[idx] >> (7 - col % 8)) & 1;
}

TEST(ImageGlyph, BothLayoutsClippedAtEveryEdge) {
  struct Case {
    int x, y;
    std::size_t bytes;
  };
  // With 40 bytes, strips hold the first column and 16 rows of the second, while rows hold 13 full
  // lines and one byte of the next.
  const Case cases[] = {{0, 0, 72}, {10, 3, 72}, {-4, 0, 72}, {0, -10, 72}, {30, 20, 72},
                        {5, 5, 40}, {5, 5, 0},   {-24, 0, 72}, {INT_MAX, INT_MAX, 72}, {INT_MIN, 0, 72}};
  for (bool strips : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(fmt::format("strips={} x={} y={} bytes={}", strips, c.x, c.y, c.bytes));
      std::vector<std::uint8_t> g = test_glyph();
      g.resize(c.bytes);
      IndexedImage img = filled(40, 30, 1);
      if (strips) {
        image_draw_glyph_strips(img, c.x, c.y, 6, g);
      } else {
        image_draw_glyph_rows(img, c.x, c.y, 6, g);
      }
      IndexedImage expected = filled(40, 30, 1);
      for (long long row = 0; row < 24; ++row) {
        for (long long col = 0; col < 24; ++col) {
          const long long x = c.x + col, y = c.y + row;
          if (x < 0 || y < 0 || x >= 40 || y >= 30 || !glyph_bit(g, strips, col, row)) continue;
          expected.pixels[y * 40 + x] = 6;
        }
      }
      EXPECT_EQ(img.pixels, expected.pixels);
    }
  }
}

TEST(ImageGlyph, NearTheBottomDrawsOnlyTheTopRows) {
  IndexedImage img = filled(30, 400, 0);
  const std::vector<std::uint8_t> solid(72, 0xFF);
  image_draw_glyph_rows(img, 0, 390, 3, solid);
  // Rows 390 to 399 are on the image, so 10 of the glyph's 24 rows show.
  EXPECT_EQ(std::count(img.pixels.begin(), img.pixels.end(), 3), 10 * 24);
}

TEST(ImageRing, RadiusZeroStampsOneCentredSquare) {
  IndexedImage img = filled(30, 30, 0);
  // The pen square starts half its size before the centre: 15 - 10 / 2 = 10, so it covers 10 to 19
  // on both axes.
  image_draw_ring(img, 15, 15, 0, 10, 4);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 30; ++x) {
      EXPECT_EQ(px(img, x, y), (x >= 10 && x < 20 && y >= 10 && y < 20) ? 4 : 0) << x << "," << y;
    }
  }
}

TEST(ImageRing, SmallRingsWorkedByHand) {
  // r = 1: first pass x=1,y=0 gives the four edge neighbours; e=2, y=1 gives the four diagonals;
  // then x < y ends it: a 3x3 ring without its centre.
  IndexedImage img = filled(5, 5, 0);
  image_draw_ring(img, 2, 2, 1, 1, 9);
  const std::vector<std::uint8_t> ring1 = {0, 0, 0, 0, 0,  //
                                           0, 9, 9, 9, 0,  //
                                           0, 9, 0, 9, 0,  //
                                           0, 9, 9, 9, 0,  //
                                           0, 0, 0, 0, 0};
  EXPECT_EQ(img.pixels, ring1);
  // r = 2, pen 1: (x, y) = (2,0), (2,1), (2,2), then x drops below y: every border pixel of 5x5.
  IndexedImage img2 = filled(5, 5, 0);
  image_draw_ring(img2, 2, 2, 2, 1, 9);
  const std::vector<std::uint8_t> ring2 = {9, 9, 9, 9, 9,  //
                                           9, 0, 0, 0, 9,  //
                                           9, 0, 0, 0, 9,  //
                                           9, 0, 0, 0, 9,  //
                                           9, 9, 9, 9, 9};
  EXPECT_EQ(img2.pixels, ring2);
}

TEST(ImageRing, NothingForNegativeRadiusOrPenAndClippedOffTheEdges) {
  IndexedImage img = filled(8, 8, 0);
  image_draw_ring(img, 4, 4, -1, 3, 9);
  image_draw_ring(img, 4, 4, 3, 0, 9);
  image_draw_ring(img, 4, 4, 3, -2, 9);
  EXPECT_EQ(img.pixels, std::vector<std::uint8_t>(64, 0));
  // Half the pen still leaves the square starting about 2^30 to the right of the image, so nothing
  // may be drawn, and the sums must not wrap round into it.
  image_draw_ring(img, INT_MAX, INT_MIN, 3, INT_MAX, 9);
  EXPECT_EQ(img.pixels, std::vector<std::uint8_t>(64, 0));
  // The square stamped at (-25 + 20, -25) alone reaches over the whole image.
  image_draw_ring(img, 0, 0, 20, 50, 9);
  EXPECT_EQ(img.pixels, std::vector<std::uint8_t>(64, 9));
}

}  // namespace
}  // namespace kovra
