/*
 * Implements the raster operations on 8-bit palette images: copies, keyed blits, palette merging,
 * scaling, glyphs and rings. The keyed blits share one path, in which the placement is clipped to
 * a source range, the walker visits the remaining pixels and a small operation decides what is
 * written. Operations that scatter single pixels test each one through plot_index instead. Colours
 * stay as indices throughout, so a picture only looks right if its palette was copied, merged or
 * shifted to match.
 */
#include "core/image/indexed_image.h"

#include <algorithm>
#include <cstring>

#include "core/image/glyph_bits.h"
#include "core/log/log.h"

namespace kovra {
namespace {

// Coordinates are widened to 64 bits before any addition, so no placement can overflow.
using i64 = std::int64_t;

bool has_pixels(const IndexedImage& image) { return image.width > 0 && image.height > 0; }

// Does no range check: callers clip first or test with inside.
std::size_t pixel_index(const IndexedImage& image, i64 x, i64 y) {
  return static_cast<std::size_t>(y * image.width + x);
}

bool inside(const IndexedImage& image, i64 x, i64 y) {
  return x >= 0 && y >= 0 && x < image.width && y < image.height;
}

// The source range [first, last) of a run of n source pixels placed at target offset `origin`
// that lands inside a target of length `limit`.
struct SourceRange {
  i64 first;
  i64 last;
};
// A run of 20 pixels at origin -5 in a target 10 wide gives [5, 15). A run wholly outside gives
// first >= last, so loops over the range do not run.
SourceRange clip_run(i64 origin, i64 n, i64 limit) {
  return {std::max<i64>(0, -origin), std::min<i64>(n, limit - origin)};
}

// Walks every source pixel (u, v) whose target (ox + u, oy + v) lies inside the target, calling
// op(source index, target pixel reference).
template <typename Op>
void for_each_placed(const IndexedImage& source, IndexedImage& target, i64 ox, i64 oy, Op&& op) {
  // Without pixels there is no element whose address could be taken below.
  if (!has_pixels(source) || !has_pixels(target)) return;
  const SourceRange cols = clip_run(ox, source.width, target.width);
  const SourceRange rows = clip_run(oy, source.height, target.height);
  for (i64 v = rows.first; v < rows.last; ++v) {
    // Both pointers stand at column 0 of their row. The clipped range keeps ox + u at 0 or more
    // even when ox is negative.
    const std::uint8_t* src = &source.pixels[pixel_index(source, 0, v)];
    std::uint8_t* dst = &target.pixels[pixel_index(target, 0, oy + v)];
    for (i64 u = cols.first; u < cols.last; ++u) op(src[u], dst[ox + u]);
  }
}

// The keyed blits skip the source's transparent index; one outside 0..255 never matches a pixel.
template <typename Op>
void blit_keyed_with(const IndexedImage& source, IndexedImage& target, std::int32_t dx,
                     std::int32_t dy, Op&& op) {
  const std::int32_t key = source.transparent;
  for_each_placed(source, target, i64{dx} + source.x0, i64{dy} + source.y0,
                  [&](std::uint8_t s, std::uint8_t& t) {
                    if (s != key) op(s, t);
                  });
}

// Index arithmetic wraps modulo 256; unsigned addition keeps a negative or huge add defined.
std::uint8_t add_index(std::uint8_t s, std::int32_t add) {
  // Index 250 plus 10 gives 4, and index 0 plus -1 gives 255.
  return static_cast<std::uint8_t>(s + static_cast<std::uint32_t>(add));
}

void copy_palette_prefix(const IndexedImage& source, IndexedImage& target) {
  // The clamp keeps a count outside 0..256 from running past the palette arrays. Target entries
  // from n upwards keep their old colours.
  const std::int32_t n = std::clamp(source.palette_count, 0, PALETTE_SIZE);
  std::copy_n(source.palette.begin(), n, target.palette.begin());
}

void plot_index(IndexedImage& target, std::uint8_t c, i64 x, i64 y) {
  if (inside(target, x, y)) target.pixels[pixel_index(target, x, y)] = c;
}

void stamp_square(IndexedImage& target, i64 left, i64 top, i64 p, std::uint8_t c) {
  const i64 x_first = std::max<i64>(left, 0);
  const i64 x_last = std::min<i64>(left + p, target.width);
  const i64 y_first = std::max<i64>(top, 0);
  const i64 y_last = std::min<i64>(top + p, target.height);
  // An empty width must stop here, because a negative difference converted to size_t would become
  // a huge memset length. An empty height needs no test, since the loop then does not run.
  if (x_first >= x_last) return;
  for (i64 y = y_first; y < y_last; ++y) {
    std::memset(&target.pixels[pixel_index(target, x_first, y)], c,
                static_cast<std::size_t>(x_last - x_first));
  }
}

}  // namespace

IndexedImage image_new(std::int32_t width, std::int32_t height) {
  IndexedImage image;
  image.width = width;
  image.height = height;
  image.x1 = width;
  image.y1 = height;
  // The product is formed in 64 bits, so large dimensions do not overflow before the conversion to
  // size_t.
  if (width > 0 && height > 0) image.pixels.assign(static_cast<std::size_t>(i64{width} * height), 0);
  return image;
}

void image_clear_canvas(IndexedImage& canvas) {
  std::fill(canvas.pixels.begin(), canvas.pixels.end(), canvas.fill);
  // Only the count is reset; the old colours stay in the array until something overwrites them.
  canvas.palette_count = 0;
  canvas.transparent = -1;
}

void image_put_on_canvas(const IndexedImage& source, IndexedImage& target, std::uint8_t fill) {
  target.transparent = source.transparent;
  target.palette_count = source.palette_count;
  copy_palette_prefix(source, target);
  // With equal sizes the placement x0, y0 is ignored and the whole image is copied. Both paths
  // also copy pixels of the transparent index, since no key is tested.
  if (source.width == target.width && source.height == target.height) {
    std::copy(source.pixels.begin(), source.pixels.end(), target.pixels.begin());
    return;
  }
  std::fill(target.pixels.begin(), target.pixels.end(), fill);
  for_each_placed(source, target, source.x0, source.y0,
                  [](std::uint8_t s, std::uint8_t& t) { t = s; });
}

void image_blit_keyed(const IndexedImage& source, IndexedImage& target, std::int32_t dx, std::int32_t dy) {
  blit_keyed_with(source, target, dx, dy, [](std::uint8_t s, std::uint8_t& t) { t = s; });
}

void image_blit_remapped(const IndexedImage& source, IndexedImage& target, std::int32_t dx,
                         std::int32_t dy) {
  // The map starts at zero because merge_palette writes only the entries it reaches, and it must
  // be filled before the blit reads it. The target palette can grow even if the placement is
  // clipped away entirely.
  PaletteMap map{};
  merge_palette(target, source.palette, source.transparent, source.palette_count, map);
  blit_keyed_with(source, target, dx, dy,
                  [&](std::uint8_t s, std::uint8_t& t) { t = static_cast<std::uint8_t>(map[s]); });
}

// For a target holding red and blue and a source holding blue and green, blue maps to the existing
// entry 1, green is appended as entry 2 and the count becomes 3. Two equal source colours share
// one target entry, since the second finds what the first appended.
void merge_palette(IndexedImage& target, const ImagePalette& source_palette, std::int32_t transparent,
                   std::int32_t count, PaletteMap& map) {
  const std::int32_t n = std::min(count, PALETTE_SIZE);
  for (std::int32_t i = 0; i < n; ++i) {
    if (i == transparent) continue;
    // Tested before the search, so once the target is full even a colour it already holds is no
    // longer mapped. It also keeps the appended index at 255 or below.
    if (target.palette_count >= PALETTE_SIZE) {
      log_fmt(1, "WARN: over palette!! {}/{}", i, count);
      return;
    }
    const Rgb colour = source_palette[static_cast<std::size_t>(i)];
    std::int32_t found = -1;
    for (std::int32_t j = 0; j < target.palette_count; ++j) {
      if (j != target.transparent && target.palette[static_cast<std::size_t>(j)] == colour) {
        found = j;
        break;
      }
    }
    if (found < 0) {
      // A negative count in a damaged target means no entries are in use yet.
      found = std::max(target.palette_count, 0);
      target.palette_count = found + 1;
      target.palette[static_cast<std::size_t>(found)] = colour;
    }
    map[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(found);
  }
}

void image_blit_offset(const IndexedImage& source, IndexedImage& target, std::int32_t dx,
                       std::int32_t dy, std::int32_t add) {
  // The key is compared with the source index before the add, so a sum that happens to equal the
  // transparent index is still written.
  blit_keyed_with(source, target, dx, dy,
                  [add](std::uint8_t s, std::uint8_t& t) { t = add_index(s, add); });
}

void image_blit_offset_masked(const IndexedImage& source, IndexedImage& target, std::int32_t dx,
                              std::int32_t dy, std::int32_t add, std::int32_t mask) {
  blit_keyed_with(source, target, dx, dy, [add, mask](std::uint8_t s, std::uint8_t& t) {
    // The mask is compared with the index already in the target, so the result depends on what was
    // drawn there earlier.
    if (t == mask) t = add_index(s, add);
  });
}

void image_dissolve_blit(const IndexedImage& source, IndexedImage& target, std::int32_t dx,
                         std::int32_t dy, std::int32_t phases, std::int32_t add) {
  if (!has_pixels(source)) return;
  const i64 ox = i64{dx} + source.x0;
  const i64 oy = i64{dy} + source.y0;
  const std::int32_t n = std::min(phases, 16);
  // Phases accumulate: a count of 4 draws phases 0 to 3, a quarter of each full 4x4 cell. Capping
  // at 16 keeps p inside the two tables.
  for (std::int32_t p = 0; p < n; ++p) {
    // Phase 0 starts at column 3, row 0 and steps by 4 both ways, reaching (3, 0), (7, 0), (3, 4)
    // and so on.
    for (i64 v = DISSOLVE_Y[static_cast<std::size_t>(p)]; v < source.height; v += 4) {
      for (i64 u = DISSOLVE_X[static_cast<std::size_t>(p)]; u < source.width; u += 4) {
        const std::uint8_t s = source.pixels[pixel_index(source, u, v)];
        if (s != source.transparent) plot_index(target, add_index(s, add), ox + u, oy + v);
      }
    }
  }
}

void image_copy_rect(const IndexedImage& source, IndexedImage& target, std::int32_t sx,
                     std::int32_t sy, std::int32_t w, std::int32_t h, std::int32_t dx, std::int32_t dy) {
  // A negative position cuts off the part of the rectangle that lies before the image edge.
  i64 x_src = sx, y_src = sy, x_dst = dx, y_dst = dy, cw = w, ch = h;
  // Source and target must shift by the same amount to stay aligned, so the larger overhang wins.
  // With sx = -3, dx = -5 and w = 20 the cut is 5, leaving source x 2, target x 0 and width 15.
  const i64 cut_x = std::max<i64>({0, -x_src, -x_dst});
  const i64 cut_y = std::max<i64>({0, -y_src, -y_dst});
  x_src += cut_x, x_dst += cut_x, cw -= cut_x;
  y_src += cut_y, y_dst += cut_y, ch -= cut_y;
  cw = std::min({cw, source.width - x_src, target.width - x_dst});
  ch = std::min({ch, source.height - y_src, target.height - y_dst});
  // Also catches a negative w or h, which must not reach memcpy as a size.
  if (cw <= 0 || ch <= 0) return;
  for (i64 k = 0; k < ch; ++k) {
    // Since memcpy needs separate memory, the two rectangles must not overlap if source and target
    // are the same image.
    std::memcpy(&target.pixels[pixel_index(target, x_dst, y_dst + k)],
                &source.pixels[pixel_index(source, x_src, y_src + k)], static_cast<std::size_t>(cw));
  }
}

void image_scale_copy(const IndexedImage& source, std::int32_t sx, std::int32_t sy, std::int32_t sw,
                      std::int32_t sh, IndexedImage& target, std::int32_t dx, std::int32_t dy,
                      std::int32_t dw, std::int32_t dh) {
  // Rejecting zero sizes here also protects the divisions below.
  if (dw <= 0 || dh <= 0 || !has_pixels(target)) return;
  const i64 x_first = std::max<i64>(dx, 0);
  const i64 x_last = std::min<i64>(i64{dx} + dw, target.width);
  const i64 y_first = std::max<i64>(dy, 0);
  const i64 y_last = std::min<i64>(i64{dy} + dh, target.height);
  for (i64 y = y_first; y < y_last; ++y) {
    // Products in 64 bits: they equal the 32-bit ones wherever those do not overflow.
    const i64 v = sy + ((y - dy) * sh) / dh;
    const bool row_inside = v >= 0 && v < source.height;
    std::uint8_t* dst = &target.pixels[pixel_index(target, 0, y)];
    for (i64 x = x_first; x < x_last; ++x) {
      // With sx = 0, sw = 100, dx = 10 and dw = 50, target x = 30 reads source column 20 * 100 /
      // 50 = 40.
      const i64 u = sx + ((x - dx) * sw) / dw;
      // The checks run before the read, so a source without pixels is never indexed. Positions
      // outside it overwrite the target with 0 rather than leaving it alone.
      dst[x] = row_inside && u >= 0 && u < source.width ? source.pixels[pixel_index(source, u, v)] : 0;
    }
  }
}

void image_draw_glyph_strips(IndexedImage& target, std::int32_t x, std::int32_t y, std::uint8_t c,
                             std::span<const std::uint8_t> glyph) {
  // Each set bit is clipped on its own, so a glyph partly off the image keeps its visible part.
  glyph_bits::for_each_strips(glyph, x, y, [&](i64 px, i64 py) { plot_index(target, c, px, py); });
}

void image_draw_glyph_rows(IndexedImage& target, std::int32_t x, std::int32_t y, std::uint8_t c,
                           std::span<const std::uint8_t> glyph) {
  glyph_bits::for_each_rows(glyph, x, y, [&](i64 px, i64 py) { plot_index(target, c, px, py); });
}

void image_draw_ring(IndexedImage& target, std::int32_t cx, std::int32_t cy, std::int32_t r,
                     std::int32_t p, std::uint8_t c) {
  if (r < 0 || p <= 0 || !has_pixels(target)) return;
  // Moves the stamp's top-left corner back by half the pen size, so p = 3 puts the square's middle
  // pixel on the circle point.
  const i64 a = i64{cx} - p / 2;
  const i64 b = i64{cy} - p / 2;
  i64 x = r, y = 0, e = r;
  // Walks one eighth of the circle and mirrors it into the other seven. For r = 10 it visits (10,
  // 0) to (10, 4), then (9, 5), (9, 6) and (8, 7), and ends at x = 7, y = 8. A radius of 0 stamps
  // a single square.
  while (x >= y) {
    const i64 points[8][2] = {{a + x, b + y}, {a + x, b - y}, {a - x, b + y}, {a - x, b - y},
                              {a + y, b + x}, {a + y, b - x}, {a - y, b + x}, {a - y, b - x}};
    // Mirrored points can coincide, for instance at y = 0; stamping the same index again changes
    // nothing.
    for (const auto& pt : points) stamp_square(target, pt[0], pt[1], p, c);
    // The error term shrinks as y grows; once it drops below zero, x steps inward and the term is
    // raised to match.
    const i64 d = e - 2 * y + 1;
    ++y;
    if (d < 0) {
      e = d + 2 * x - 2;
      --x;
    } else {
      e = d;
    }
  }
}

}  // namespace kovra
