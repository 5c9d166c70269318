#pragma once
// 8-bit palette images and the raster operations every game picture is composed with before the
// display turns the canvas into 32-bit pixels. Positions and sizes are 32-bit signed; "target" is
// the image written, "source" the image read. Every write is clipped to the target pixel by pixel,
// and nothing is drawn from a source whose width or height is not positive. No operation fails;
// only merge_palette reports anything (a log line when the target palette is full).

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace kovra {

/// One palette colour.
struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr int PALETTE_SIZE = 256;
using ImagePalette = std::array<Rgb, PALETTE_SIZE>;

/// Target index per source palette index, filled by merge_palette; callers pass it zero-filled.
using PaletteMap = std::array<std::uint32_t, PALETTE_SIZE>;

/// An 8-bit palette image. `pixels` holds exactly width*height bytes (none when either is not
/// positive), row-major, top row first: pixel (u, v) is byte v*width + u.
struct IndexedImage {
  std::vector<std::uint8_t> pixels;
  ImagePalette palette{};
  std::int32_t x1 = 0;            ///< exclusive right edge of the placement (decoders set it)
  std::int32_t y1 = 0;            ///< exclusive bottom edge of the placement
  std::int32_t x0 = 0;            ///< left edge of the placement, used by blits and put-on-canvas
  std::int32_t y0 = 0;            ///< top edge of the placement
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t transparent = -1;  ///< index keyed blits skip; outside 0..255 skips nothing
  std::uint8_t fill = 0;          ///< index a canvas is cleared with
  std::int32_t palette_count = 0; ///< entries of `palette` in use (0..256)
};

/// The ordered 4x4 dissolve: phase p (0..15) selects pixel (DISSOLVE_X[p], DISSOLVE_Y[p]) of every
/// 4x4 cell; the 16 phases visit each position of a cell once. Shared by the display's dissolve tile.
inline constexpr std::array<std::uint8_t, 16> DISSOLVE_X = {3, 1, 1, 3, 2, 0, 0, 2,
                                                            3, 1, 1, 3, 2, 0, 0, 2};
inline constexpr std::array<std::uint8_t, 16> DISSOLVE_Y = {0, 2, 0, 2, 1, 3, 1, 3,
                                                            1, 3, 1, 3, 0, 2, 0, 2};

/// A new image of width*height pixels of index 0 (no pixels when either is not positive), placed at
/// (0, 0) with x1 = width, y1 = height, no transparent index, palette count 0, all colours black.
IndexedImage image_new(std::int32_t width, std::int32_t height);

/// Clears a canvas: every pixel becomes its `fill` index, palette count 0, transparent -1.
void image_clear_canvas(IndexedImage& canvas);

/// Copies the source's transparent index, palette count and first min(max(count, 0), 256) colours
/// into the target; then, when both have the same size, every pixel byte for byte; otherwise clears
/// the target to `fill` and copies the source in at its (x0, y0), clipped.
void image_put_on_canvas(const IndexedImage& source, IndexedImage& target, std::uint8_t fill);

/// Source pixel (u, v) to target (dx + x0 + u, dy + y0 + v) unless it equals the source's
/// transparent index.
void image_blit_keyed(const IndexedImage& source, IndexedImage& target, std::int32_t dx, std::int32_t dy);

/// As image_blit_keyed, each index first mapped into the target palette by merge_palette (colours
/// left unmapped by a full palette draw as index 0).
void image_blit_remapped(const IndexedImage& source, IndexedImage& target, std::int32_t dx,
                         std::int32_t dy);

/// Maps source colours 0..min(count, 256)-1 (skipping index `transparent`) to the first target
/// entry with the same colour (the target's own transparent entry never matches), appending the
/// colours the target lacks. A target already holding 256 colours logs "WARN: over palette!! {}/{}"
/// and stops; entries not reached stay as the caller left them. Nothing happens when count <= 0.
void merge_palette(IndexedImage& target, const ImagePalette& source_palette, std::int32_t transparent,
                   std::int32_t count, PaletteMap& map);

/// As image_blit_keyed, writing (index + add) modulo 256.
void image_blit_offset(const IndexedImage& source, IndexedImage& target, std::int32_t dx,
                       std::int32_t dy, std::int32_t add);

/// As image_blit_offset, but only onto target pixels whose index equals mask (a mask outside
/// 0..255 matches nothing).
void image_blit_offset_masked(const IndexedImage& source, IndexedImage& target, std::int32_t dx,
                              std::int32_t dy, std::int32_t add, std::int32_t mask);

/// As image_blit_offset for the pixels of dissolve phases 0..min(n, 16)-1 only, the 4x4 grid
/// anchored at the source's own origin; n <= 0 draws nothing, n >= 16 the whole image.
void image_dissolve_blit(const IndexedImage& source, IndexedImage& target, std::int32_t dx,
                         std::int32_t dy, std::int32_t phases, std::int32_t add);

/// Copies the w x h rectangle at source (sx, sy) to target (dx, dy), all pixels, clipped to both
/// images; a negative position clips the rectangle as if the part outside were cut off.
void image_copy_rect(const IndexedImage& source, IndexedImage& target, std::int32_t sx,
                     std::int32_t sy, std::int32_t w, std::int32_t h, std::int32_t dx, std::int32_t dy);

/// Nearest-neighbour scale of the source rectangle (sx, sy, sw, sh) onto the target rectangle
/// (dx, dy, dw, dh), clipped to the target: target (x, y) takes source
/// (sx + (x - dx) * sw / dw, sy + (y - dy) * sh / dh), division truncating toward zero; a position
/// outside the source image gives index 0. Nothing unless dw and dh are both positive.
void image_scale_copy(const IndexedImage& source, std::int32_t sx, std::int32_t sy, std::int32_t sw,
                      std::int32_t sh, IndexedImage& target, std::int32_t dx, std::int32_t dy,
                      std::int32_t dw, std::int32_t dh);

/// A 24x24 one-bit glyph as three 8-pixel-wide strips (bytes 24s..24s+23, one per row) with its
/// top-left at (x, y); set bits write index c, clear bits leave the pixel. Bytes missing from a
/// glyph shorter than 72 bytes draw nothing.
void image_draw_glyph_strips(IndexedImage& target, std::int32_t x, std::int32_t y, std::uint8_t c,
                             std::span<const std::uint8_t> glyph);

/// As image_draw_glyph_strips for a glyph stored as 24 rows of 3 bytes.
void image_draw_glyph_rows(IndexedImage& target, std::int32_t x, std::int32_t y, std::uint8_t c,
                           std::span<const std::uint8_t> glyph);

/// Thick circle outline: p x p squares of index c stamped along the midpoint circle of radius r
/// about (cx, cy). Nothing when r < 0 or p <= 0.
void image_draw_ring(IndexedImage& target, std::int32_t cx, std::int32_t cy, std::int32_t r,
                     std::int32_t p, std::uint8_t c);

}  // namespace kovra
