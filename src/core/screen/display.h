#pragma once
// The 32-bit screen of one running game. Drawing goes into `work`; present copies it whole into
// the committed and the shown frame, commit copies one rectangle, shake shows the committed frame
// displaced. The host copies only `shown`. The committed frame is the shown frame itself unless a
// shake displaced it (display_committed).
// Pixels and palette entries are 0x00RRGGBB; pixel (x, y) is element y*width + x. Every write is
// clipped to the display pixel by pixel; no operation fails, and a display of zero size swallows
// every drawing.
//
// The display also records what changed, so that present, composition and the host's copy work
// only there: every drawing call marks the work pixels it may have written (`drawn`, and
// `overdrawn` for composition), present and commit mark the shown pixels they wrote
// (`shown_changed`). Code that writes a frame directly announces it with display_touch first.
//
// Rows that a composition presents whole from the canvas go into the shown frame only: work is
// `behind` on them and takes them from the committed frame when something next draws or commits
// there, so a changed frame costs one written frame, not two. Read work through display_work.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/image/indexed_image.h"
#include "core/screen/dirty_rows.h"

namespace kovra {

struct Display {
  std::vector<std::uint32_t> work;       ///< the frame every drawing operation writes
  std::vector<std::uint32_t> shown;      ///< what the host copies
  /// The committed picture while `displaced`; its content means nothing otherwise.
  std::vector<std::uint32_t> held;
  std::array<std::uint32_t, PALETTE_SIZE> palette{};
  std::int32_t width = 0;
  std::int32_t height = 0;
  /// Entries kept_first .. kept_first + kept_count - 1 are the game's own (its text colours):
  /// palette loads from an image leave them as they are.
  std::int32_t kept_first = 0;
  std::int32_t kept_count = 0;
  /// +1 for every present, commit and shake.
  std::uint64_t generation = 0;
  /// Work pixels that may differ from the committed frame: drawn since present or commit last
  /// copied them.
  DirtyRows drawn;
  /// Work pixels drawn since display_present_image_rows last wrote their rows.
  DirtyRows overdrawn;
  /// Shown pixels written since the host last took the frame; the engine clears it once the frame
  /// was handed over (a host copies only these, so a still frame costs no pixel copy).
  DirtyRows shown_changed;
  /// Whole rows of work that hold stale pixels: their true content is that of the committed frame.
  /// Never overlaps `drawn`.
  DirtyRows behind;
  /// A shake displaced shown: the committed picture is in `held`, and present copies the whole
  /// work frame into shown.
  bool displaced = false;
};

/// The last committed picture, the source of display_shake: `held` while displaced, else `shown`.
const std::vector<std::uint32_t>& display_committed(const Display& display);

/// Frames of width*height zero pixels (empty when width*height is not positive), black
/// palette, generation 0; the whole frame counts as overdrawn and its shown frame as changed.
Display display_new(std::int32_t width, std::int32_t height);

/// Copies the whole work frame into committed and shown (copying only what was drawn since they
/// last received it).
void display_present(Display& display);

/// Draws rows v0..v1-1 of an image of exactly the display's size placed at (0, 0) through the
/// palette into work, committed and shown in one pass: the same pixels as display_put_image
/// followed by a present of those rows. Rows outside the image are skipped. Unless a shake
/// displaced the frame, work takes them only when next drawn on (`behind`).
void display_present_image_rows(Display& display, const IndexedImage& image, std::int32_t v0,
                                std::int32_t v1);

/// Draws the image rectangle as display_put_image_rect does, into work, committed and shown in one
/// pass: the same pixels as display_put_image_rect followed by display_commit_rect of the drawn
/// rectangle, except that it adds nothing to the generation.
void display_present_image_rect(Display& display, const IndexedImage& image, std::int32_t sx,
                                std::int32_t sy, std::int32_t w, std::int32_t h, std::int32_t dx,
                                std::int32_t dy);

/// Announces that the caller is about to write the rectangle of work (and shown, when it writes
/// that) directly: brings those rows of work up to date and records the writing; clipped to the
/// display.
void display_touch(Display& display, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);

/// The whole work frame, brought up to date.
const std::vector<std::uint32_t>& display_work(Display& display);

/// Palette entries 0..min(max(palette_count, 0), 256)-1 from the image at fade level L: unchanged
/// colours at 16 or more, else each channel * max(L, 0) >> 4. Later entries, and the kept ones,
/// keep their value.
void display_load_palette(Display& display, const IndexedImage& image, std::int32_t level);

/// The same entries blended toward white: c + ((255 - c) * W >> 4); W is clamped to 0..16 (0 the
/// image colours, 16 pure white).
void display_load_palette_white(Display& display, const IndexedImage& image, std::int32_t white);

/// From now on palette loads leave entries first .. first + count - 1 alone (clipped to the
/// palette); a count of 0 or less keeps none.
void display_keep_entries(Display& display, std::int32_t first, std::int32_t count);

/// Draws the whole image through the palette with its top-left at the image's (x0, y0).
void display_put_image(Display& display, const IndexedImage& image);

/// Draws the image rectangle at (sx, sy) of size w x h with its top-left at display (dx, dy); the
/// source is in image coordinates (x0, y0 unused), clipped to the image and the display.
void display_put_image_rect(Display& display, const IndexedImage& image, std::int32_t sx,
                            std::int32_t sy, std::int32_t w, std::int32_t h, std::int32_t dx,
                            std::int32_t dy);

/// A 24x24 glyph of three 8-pixel strips (bytes 24s..24s+23) at (x, y); set bits in
/// palette[c mod 256] (mathematical modulo: -1 is entry 255), clear bits leave the pixel. Bytes
/// missing from a glyph shorter than 72 bytes draw nothing.
void display_draw_glyph_strips(Display& display, std::int32_t x, std::int32_t y, std::int32_t c,
                               std::span<const std::uint8_t> glyph);

/// As display_draw_glyph_strips for a glyph of 24 rows of 3 bytes.
void display_draw_glyph_rows(Display& display, std::int32_t x, std::int32_t y, std::int32_t c,
                             std::span<const std::uint8_t> glyph);

/// Copies the rectangle of work, clipped, into committed and shown (nothing unless w, h > 0).
void display_commit_rect(Display& display, std::int32_t x, std::int32_t y, std::int32_t w,
                         std::int32_t h);

/// shown(x + dx, y + dy) = committed(x, y) for source pixels in columns -2r..width+2r-1 and rows
/// -2r..height+2r-1 whose source and target lie in the display; other shown pixels keep their value.
void display_shake(Display& display, std::int32_t dx, std::int32_t dy, std::int32_t r);

/// Phase p (mathematical modulo 16) of the ordered dissolve of the 16x16 tile at (x, y): display
/// pixel (x + DISSOLVE_X[p] + 4m, y + DISSOLVE_Y[p] + 4k) takes the image pixel at that same
/// position, or palette[0] where the image has none.
void display_dissolve_tile(Display& display, const IndexedImage& image, std::int32_t x,
                           std::int32_t y, std::int32_t phase);

/// Step n (as unsigned; above 30 nothing) of the corner reveal of the 32x32 block at (x, y): the
/// four mirrored pixels of every (u, v) with u + v = n, 0 <= u, v <= 15, from the image pixel at that
/// same position, or palette[0] where the image has none.
void display_corner_step(Display& display, const IndexedImage& image, std::int32_t x,
                         std::int32_t y, std::int32_t step);

/// One-pixel outline of the rectangle in palette[c mod 256] (mathematical modulo).
void display_draw_rect(Display& display, std::int32_t x, std::int32_t y, std::int32_t w,
                       std::int32_t h, std::int32_t c);

}  // namespace kovra
