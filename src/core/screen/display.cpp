#include "core/screen/display.h"

#include <algorithm>
#include <cstring>

#include "core/image/glyph_bits.h"
#include "core/screen/palette_expand.h"

namespace kovra {
namespace {

// Coordinates are widened to 64 bits before any addition, so no position can overflow.
using i64 = std::int64_t;

constexpr int CORNER_LAST_STEP = 30;
constexpr int CORNER_HALF = 16;
constexpr i64 GLYPH_SIZE = 24;
constexpr i64 DISSOLVE_TILE = 16;

std::size_t at(const Display& d, i64 x, i64 y) { return static_cast<std::size_t>(y * d.width + x); }

bool inside(const Display& d, i64 x, i64 y) { return x >= 0 && y >= 0 && x < d.width && y < d.height; }

// Colour arguments select an entry modulo 256; the cast is the mathematical modulo, so a negative
// colour still lands inside the palette.
std::uint32_t palette_colour(const Display& d, std::int32_t c) { return d.palette[static_cast<std::uint8_t>(c)]; }

// The palette entry of the image pixel at display position (x, y), or entry 0 where the image has
// no pixel there.
std::uint32_t image_colour_at(const Display& d, const IndexedImage& image, i64 x, i64 y) {
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) return d.palette[0];
  return d.palette[image.pixels[static_cast<std::size_t>(y * image.width + x)]];
}

void copy_span(const Display& d, const std::vector<std::uint32_t>& from, std::vector<std::uint32_t>& to,
               i64 y, i64 x0, i64 x1) {
  std::memcpy(&to[at(d, x0, y)], &from[at(d, x0, y)], static_cast<std::size_t>(x1 - x0) * 4);
}

// Brings the rows [y0, y1) of work up to date: rows behind take the committed frame's pixels.
void catch_up(Display& d, i64 y0, i64 y1) {
  if (d.behind.empty()) return;
  const auto top = static_cast<std::int32_t>(std::max<i64>(y0, 0));
  const auto bottom = static_cast<std::int32_t>(std::min<i64>(y1, d.height));
  const std::vector<std::uint32_t>& committed = display_committed(d);
  for (std::int32_t y = top; y < bottom; ++y) {
    if (d.behind.row_marked(y)) copy_span(d, committed, d.work, y, 0, d.width);
  }
  d.behind.clear_rows(top, bottom);
}

// Records a drawing into work over [x0, x1) x [y0, y1) (clipped by the records), before it is
// drawn.
void mark_drawn(Display& d, i64 x0, i64 y0, i64 x1, i64 y1) {
  catch_up(d, y0, y1);
  d.drawn.add(x0, y0, x1, y1);
  d.overdrawn.add(x0, y0, x1, y1);
}

void plot(Display& d, i64 x, i64 y, std::uint32_t colour) {
  if (inside(d, x, y)) d.work[at(d, x, y)] = colour;
}

void copy_from_image(Display& d, const IndexedImage& image, i64 x, i64 y) {
  if (inside(d, x, y)) d.work[at(d, x, y)] = image_colour_at(d, image, x, y);
}

// Entries 0..n-1 from n colours given as a flat run of R, G, B bytes: each channel c is first
// brought to the fade level, b = (c * scale) >> 4, then blended toward white, (b * 16 + (255 - b) *
// white) >> 4; scale 16 leaves the colours, white 0 leaves the level. The loop touches nothing but
// the two arrays, so the compiler vectorises it. At most 256 entries a load: no processor-specific
// copy is worth a loader-time resolver (which the thread sanitizer cannot run).
void expand_palette(const std::uint8_t* __restrict rgb, std::uint32_t* __restrict out, std::int32_t n,
                    std::uint32_t scale, std::uint32_t white) {
  for (std::int32_t i = 0; i < n; ++i) {
    std::uint32_t c[3];
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t b = (rgb[3 * i + k] * scale) >> 4;
      c[k] = (b * 16 + (255 - b) * white) >> 4;
    }
    out[i] = c[0] << 16 | c[1] << 8 | c[2];
  }
}

void load_palette(Display& d, const IndexedImage& image, std::uint32_t scale, std::uint32_t white) {
  static_assert(sizeof(Rgb) == 3, "the palette is read as a flat run of bytes");
  const auto first = static_cast<std::size_t>(d.kept_first);
  const auto count = static_cast<std::size_t>(d.kept_count);
  std::array<std::uint32_t, PALETTE_SIZE> kept;
  std::copy_n(d.palette.begin() + first, count, kept.begin());
  expand_palette(&image.palette[0].r, d.palette.data(), std::clamp(image.palette_count, 0, PALETTE_SIZE), scale,
                 white);
  std::copy_n(kept.begin(), count, d.palette.begin() + first);
}

// Copies the rows of the rectangle [x0, x1) x [y0, y1) (already clipped) from one frame to another.
void copy_rect(const Display& d, const std::vector<std::uint32_t>& from, std::vector<std::uint32_t>& to,
               i64 x0, i64 y0, i64 x1, i64 y1) {
  for (i64 y = y0; y < y1; ++y) copy_span(d, from, to, y, x0, x1);
}

// A source rectangle of an image and where it lands on the display, clipped to both.
struct ImageRect {
  i64 src_x, src_y, dst_x, dst_y, w, h;
  bool empty() const { return w <= 0 || h <= 0; }
};

ImageRect clip_image_rect(const Display& display, const IndexedImage& image, i64 src_x, i64 src_y, i64 cw, i64 ch,
                          i64 dst_x, i64 dst_y) {
  if (src_x < 0) cw += src_x, dst_x -= src_x, src_x = 0;
  if (src_y < 0) ch += src_y, dst_y -= src_y, src_y = 0;
  if (dst_x < 0) cw += dst_x, src_x -= dst_x, dst_x = 0;
  if (dst_y < 0) ch += dst_y, src_y -= dst_y, dst_y = 0;
  cw = std::min({cw, image.width - src_x, display.width - dst_x});
  ch = std::min({ch, image.height - src_y, display.height - dst_y});
  return ImageRect{src_x, src_y, dst_x, dst_y, cw, ch};
}

// Expands the clipped rectangle through the palette into one frame, and into a second one as
// well when it is given. Whole rows follow each other without a gap in image and display alike:
// they go as one run, long enough for the vector path to pay for its set-up once.
void expand_rect(Display& d, const IndexedImage& image, const ImageRect& r, std::vector<std::uint32_t>& out,
                 std::vector<std::uint32_t>* also) {
  const bool whole_rows = r.src_x == 0 && r.dst_x == 0 && r.w == image.width && r.w == d.width;
  const i64 runs = whole_rows ? 1 : r.h;
  const auto length = static_cast<std::size_t>(whole_rows ? r.w * r.h : r.w);
  for (i64 k = 0; k < runs; ++k) {
    const std::uint8_t* from = &image.pixels[static_cast<std::size_t>((r.src_y + k) * image.width + r.src_x)];
    const std::size_t first = at(d, r.dst_x, r.dst_y + k);
    palette_expand(from, &out[first], also == nullptr ? nullptr : &(*also)[first], length, d.palette);
  }
}

}  // namespace

const std::vector<std::uint32_t>& display_committed(const Display& display) {
  return display.displaced ? display.held : display.shown;
}

Display display_new(std::int32_t width, std::int32_t height) {
  Display d;
  d.width = width;
  d.height = height;
  const i64 n = i64{width} * height;
  if (width > 0 && height > 0) {
    d.work.assign(static_cast<std::size_t>(n), 0);
    d.shown.assign(static_cast<std::size_t>(n), 0);
    // Sized now so that a shake allocates nothing.
    d.held.assign(static_cast<std::size_t>(n), 0);
  }
  d.drawn = DirtyRows(width, height);
  d.overdrawn = DirtyRows(width, height);
  d.shown_changed = DirtyRows(width, height);
  d.behind = DirtyRows(width, height);
  // Nothing has been put on the new frames yet, and the host has not seen them.
  d.overdrawn.add_all();
  d.shown_changed.add_all();
  return d;
}

void display_present(Display& display) {
  // Outside `drawn`, work already equals the committed frame, which is shown unless displaced;
  // once work is shown whole, nothing is displaced and held is not needed.
  if (!display.displaced) {
    display.drawn.for_each([&](std::int32_t y, std::int32_t x0, std::int32_t x1) {
      copy_span(display, display.work, display.shown, y, x0, x1);
    });
    display.shown_changed.add(display.drawn);
  } else {
    catch_up(display, 0, display.height);
    std::copy(display.work.begin(), display.work.end(), display.shown.begin());
    display.shown_changed.add_all();
    display.displaced = false;
  }
  display.drawn.clear();
  ++display.generation;
}

void display_present_image_rows(Display& display, const IndexedImage& image, std::int32_t v0,
                                std::int32_t v1) {
  v0 = std::max(v0, 0);
  v1 = std::min({v1, image.height, display.height});
  if (v0 >= v1 || image.width != display.width || display.width <= 0) return;
  if (display.displaced) {
    display_present_image_rect(display, image, 0, v0, image.width, v1 - v0, 0, v0);
  } else {
    // Shown is the committed frame: the rows go there alone, and work is behind on them.
    const ImageRect r = clip_image_rect(display, image, 0, v0, image.width, v1 - v0, 0, v0);
    expand_rect(display, image, r, display.shown, nullptr);
    display.behind.add(0, v0, display.width, v1);
    display.shown_changed.add(0, v0, display.width, v1);
  }
  // The rows are whole in every frame now: nothing of them is left to present.
  display.drawn.clear_rows(v0, v1);
  display.overdrawn.clear_rows(v0, v1);
}

void display_touch(Display& display, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  if (w <= 0 || h <= 0) return;
  const i64 x1 = i64{x} + w;
  const i64 y1 = i64{y} + h;
  mark_drawn(display, x, y, x1, y1);
  display.shown_changed.add(x, y, x1, y1);
}

const std::vector<std::uint32_t>& display_work(Display& display) {
  catch_up(display, 0, display.height);
  return display.work;
}

void display_load_palette(Display& display, const IndexedImage& image, std::int32_t level) {
  load_palette(display, image, static_cast<std::uint32_t>(std::clamp(level, 0, 16)), 0);
}

void display_load_palette_white(Display& display, const IndexedImage& image, std::int32_t white) {
  // Levels beyond 0..16 would leave the byte range; callers mean the nearest end.
  load_palette(display, image, 16, static_cast<std::uint32_t>(std::clamp(white, 0, 16)));
}

void display_keep_entries(Display& display, std::int32_t first, std::int32_t count) {
  const i64 begin = std::clamp<i64>(first, 0, PALETTE_SIZE);
  const i64 end = std::clamp<i64>(i64{first} + std::max(count, 0), begin, PALETTE_SIZE);
  display.kept_first = static_cast<std::int32_t>(begin);
  display.kept_count = static_cast<std::int32_t>(end - begin);
}

void display_put_image(Display& display, const IndexedImage& image) {
  display_put_image_rect(display, image, 0, 0, image.width, image.height, image.x0, image.y0);
}

void display_put_image_rect(Display& display, const IndexedImage& image, std::int32_t sx,
                            std::int32_t sy, std::int32_t w, std::int32_t h, std::int32_t dx,
                            std::int32_t dy) {
  const ImageRect r = clip_image_rect(display, image, sx, sy, w, h, dx, dy);
  if (r.empty()) return;
  mark_drawn(display, r.dst_x, r.dst_y, r.dst_x + r.w, r.dst_y + r.h);
  expand_rect(display, image, r, display.work, nullptr);
}

void display_present_image_rect(Display& display, const IndexedImage& image, std::int32_t sx,
                                std::int32_t sy, std::int32_t w, std::int32_t h, std::int32_t dx,
                                std::int32_t dy) {
  const ImageRect r = clip_image_rect(display, image, sx, sy, w, h, dx, dy);
  if (r.empty()) return;
  const i64 x1 = r.dst_x + r.w;
  const i64 y1 = r.dst_y + r.h;
  // Work and committed agree on the rectangle afterwards, so `drawn` needs nothing more; the
  // composition still has to know that work no longer shows its canvas there.
  display.overdrawn.add(r.dst_x, r.dst_y, x1, y1);
  catch_up(display, r.dst_y, y1);
  expand_rect(display, image, r, display.work, &display.shown);
  if (display.displaced) copy_rect(display, display.work, display.held, r.dst_x, r.dst_y, x1, y1);
  display.shown_changed.add(r.dst_x, r.dst_y, x1, y1);
}

void display_draw_glyph_strips(Display& display, std::int32_t x, std::int32_t y, std::int32_t c,
                               std::span<const std::uint8_t> glyph) {
  const std::uint32_t colour = palette_colour(display, c);
  mark_drawn(display, x, y, i64{x} + GLYPH_SIZE, i64{y} + GLYPH_SIZE);
  glyph_bits::for_each_strips(glyph, x, y, [&](i64 px, i64 py) { plot(display, px, py, colour); });
}

void display_draw_glyph_rows(Display& display, std::int32_t x, std::int32_t y, std::int32_t c,
                             std::span<const std::uint8_t> glyph) {
  const std::uint32_t colour = palette_colour(display, c);
  mark_drawn(display, x, y, i64{x} + GLYPH_SIZE, i64{y} + GLYPH_SIZE);
  glyph_bits::for_each_rows(glyph, x, y, [&](i64 px, i64 py) { plot(display, px, py, colour); });
}

void display_commit_rect(Display& display, std::int32_t x, std::int32_t y, std::int32_t w,
                         std::int32_t h) {
  ++display.generation;
  if (w <= 0 || h <= 0) return;
  const i64 x0 = std::max<i64>(x, 0);
  const i64 y0 = std::max<i64>(y, 0);
  const i64 x1 = std::min<i64>(i64{x} + w, display.width);
  const i64 y1 = std::min<i64>(i64{y} + h, display.height);
  if (x0 >= x1 || y0 >= y1) return;
  catch_up(display, y0, y1);
  copy_rect(display, display.work, display.shown, x0, y0, x1, y1);
  if (display.displaced) copy_rect(display, display.work, display.held, x0, y0, x1, y1);
  display.shown_changed.add(x0, y0, x1, y1);
}

void display_shake(Display& display, std::int32_t dx, std::int32_t dy, std::int32_t r) {
  ++display.generation;
  // The source loops run over -2r .. size + 2r - 1; only the part inside the display, whose target
  // is inside as well, moves a pixel.
  const i64 margin = 2 * i64{r};
  const i64 x0 = std::max<i64>({-margin, 0, -i64{dx}});
  const i64 y0 = std::max<i64>({-margin, 0, -i64{dy}});
  const i64 x1 = std::min<i64>({display.width + margin, display.width, display.width - i64{dx}});
  const i64 y1 = std::min<i64>({display.height + margin, display.height, display.height - i64{dy}});
  // Only a still shake over the whole frame brings the committed picture back everywhere.
  const bool displacing = !(dx == 0 && dy == 0 && x0 == 0 && y0 == 0 && x1 == display.width && y1 == display.height);
  if (!display.displaced) {
    // Shown is the committed picture: nothing moves unless it is kept aside first.
    if (!displacing) return;
    display.held = display.shown;
  }
  display.displaced = displacing;
  if (x0 >= x1 || y0 >= y1) return;
  for (i64 y = y0; y < y1; ++y) {
    std::memcpy(&display.shown[at(display, x0 + dx, y + dy)], &display.held[at(display, x0, y)],
                static_cast<std::size_t>(x1 - x0) * 4);
  }
  display.shown_changed.add(x0 + dx, y0 + dy, x1 + dx, y1 + dy);
}

void display_dissolve_tile(Display& display, const IndexedImage& image, std::int32_t x,
                           std::int32_t y, std::int32_t phase) {
  const std::size_t p = static_cast<std::size_t>(phase & 15);  // mathematical modulo 16
  mark_drawn(display, x, y, i64{x} + DISSOLVE_TILE, i64{y} + DISSOLVE_TILE);
  for (i64 k = 0; k < 4; ++k) {
    for (i64 m = 0; m < 4; ++m) {
      copy_from_image(display, image, i64{x} + DISSOLVE_X[p] + 4 * m, i64{y} + DISSOLVE_Y[p] + 4 * k);
    }
  }
}

void display_corner_step(Display& display, const IndexedImage& image, std::int32_t x,
                         std::int32_t y, std::int32_t step) {
  const std::uint32_t n = static_cast<std::uint32_t>(step);
  if (n > CORNER_LAST_STEP) return;
  const i64 far = 2 * CORNER_HALF - 1;
  mark_drawn(display, x, y, x + far + 1, y + far + 1);
  for (i64 u = 0; u < CORNER_HALF; ++u) {
    const i64 v = i64{n} - u;
    if (v < 0 || v >= CORNER_HALF) continue;
    copy_from_image(display, image, x + u, y + v);
    copy_from_image(display, image, x + far - u, y + v);
    copy_from_image(display, image, x + u, y + far - v);
    copy_from_image(display, image, x + far - u, y + far - v);
  }
}

void display_draw_rect(Display& display, std::int32_t x, std::int32_t y, std::int32_t w,
                       std::int32_t h, std::int32_t c) {
  const std::uint32_t colour = palette_colour(display, c);
  const i64 right = i64{x} + w - 1;
  const i64 bottom = i64{y} + h - 1;
  if (h >= 1) {
    mark_drawn(display, x, y, i64{x} + 1, bottom + 1);
    mark_drawn(display, right, y, right + 1, bottom + 1);
    for (i64 row = std::max<i64>(y, 0); row <= std::min<i64>(bottom, display.height - 1); ++row) {
      plot(display, x, row, colour);
      plot(display, right, row, colour);
    }
  }
  if (w >= 1) {
    mark_drawn(display, x, y, right + 1, i64{y} + 1);
    mark_drawn(display, x, bottom, right + 1, bottom + 1);
    for (i64 col = std::max<i64>(x, 0); col <= std::min<i64>(right, display.width - 1); ++col) {
      plot(display, col, y, colour);
      plot(display, col, bottom, colour);
    }
  }
}

}  // namespace kovra
