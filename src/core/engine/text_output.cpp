/*
 * Writes message text to the current page and the display together. put_string turns UTF-8 into
 * EUC-JP byte pairs and glyph numbers, and put_char stores each glyph in the page's grid, moves
 * the cursor and draws it. The page revision rises when a cell is stored, the page is cleared or a
 * page is made current, so a reader can compare it to notice a change. Pixel positions are worked
 * out in 64 bits and then clipped.
 */
#include "core/engine/text_output.h"

#include <algorithm>
#include <limits>

#include "core/encoding/text_codec.h"

namespace kovra {
namespace {

void draw_glyph(EngineState& state, std::int32_t x, std::int32_t y, std::uint8_t colour,
                std::span<const std::uint8_t> bits) {
  if (state.profile->glyph_layout == GlyphLayout::ROWS) {
    display_draw_glyph_rows(state.display, x, y, colour, bits);
  } else {
    display_draw_glyph_strips(state.display, x, y, colour, bits);
  }
}

}  // namespace

std::int32_t clip_to_i32(std::int64_t v) {
  // Two values at this limit add up to 2^31, one past the int32 range, so anything smaller can be
  // added without overflow.
  constexpr std::int64_t FAR = std::int64_t{1} << 30;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, -FAR, FAR));
}

void draw_glyph_cell(EngineState& state, std::uint32_t glyph, std::int32_t x, std::int32_t y,
                     std::uint8_t colour) {
  const auto bits = glyph_bytes(state.glyphs, glyph);
  const std::uint8_t shadow = state.profile->shadow_colour;
  // The shadows go first, one row down and 1 and 2 pixels right, so that the glyph itself lies on
  // top.
  draw_glyph(state, clip_to_i32(std::int64_t{x} + 1), clip_to_i32(std::int64_t{y} + 1), shadow, bits);
  draw_glyph(state, clip_to_i32(std::int64_t{x} + 2), clip_to_i32(std::int64_t{y} + 1), shadow, bits);
  draw_glyph(state, x, y, colour, bits);
}

std::int32_t text_cell_x(const TextPage& page, std::int64_t row, std::int64_t col) {
  const std::int64_t origin =
      row >= 0 && row < TEXT_ROWS ? page.rows[static_cast<std::size_t>(row)].x_origin : TEXT_ROW_X_ORIGIN;
  return clip_to_i32(origin + TEXT_CELL_WIDTH * col);
}

std::int32_t text_cell_y(std::int64_t row) { return clip_to_i32(TEXT_ROW_HEIGHT * row + TEXT_TOP); }

void put_char(EngineState& state, std::uint32_t glyph, std::uint32_t attr) {
  TextPage& page = state.page();
  const std::int64_t col = page.cursor_col;
  const std::int64_t row = page.cursor_row;
  // Outside the grid nothing is stored, yet the cursor still moves and the glyph is still drawn.
  if (row >= 0 && row < TEXT_ROWS && col >= 0 && col < TEXT_COLUMNS) {
    page.rows[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(col)] = {glyph, attr};
    ++state.page_revision;
  }
  page.cursor_col = clip_to_i32(col + 1);
  // Glyph 0 acts as a blank: it has taken its cell and moved the cursor, but draws nothing.
  if (glyph == 0) return;
  // Uses the row and column saved at the top, because the cursor has already moved on.
  const std::int32_t x = text_cell_x(page, row, col);
  const std::int32_t y = text_cell_y(row);
  draw_glyph_cell(state, glyph, x, y, attr == 0 ? state.profile->text_colour : state.profile->link_colour);
  display_commit_rect(state.display, x, y, 26, 26);
}

void put_string(EngineState& state, std::string_view utf8, std::uint32_t attr) {
  const std::string euc = encode_euc_jp(utf8);
  // Each pair takes one cell, even when the font map has no glyph for it. The two bytes of "!?"
  // (0x21, 0x3F) make one pair and so one character.
  for_each_euc_pair(as_bytes(euc), [&](std::uint8_t b0, std::uint8_t b1) {
    put_char(state, glyph_for_code(state.font_map, b0, b1), attr);
  });
}

void new_line(EngineState& state) {
  TextPage& page = state.page();
  page.cursor_col = 0;
  // The row may run past the grid; nothing scrolls or wraps.
  page.cursor_row = clip_to_i32(std::int64_t{page.cursor_row} + 1);
  state.frames_per_char = 1;
}

void set_line_margin(EngineState& state, std::int32_t x) {
  TextPage& page = state.page();
  if (page.cursor_row > TEXT_ROWS - 1) return;
  // Starts at row 0 when the cursor is above the grid. With the cursor on row 14, rows 14 and 15
  // change.
  for (int row = std::max(page.cursor_row, 0); row < TEXT_ROWS; ++row) page.rows[row].x_origin = x;
}

void clear_text_page(EngineState& state) {
  // Replacing the whole page also resets its cursor and row origins, not just the cells.
  state.page() = TextPage{};
  ++state.page_revision;
}

void make_page_current(EngineState& state, std::int32_t index) {
  state.current_page = index == 1 ? 1 : 0;
  ++state.page_revision;
}

}  // namespace kovra
