#pragma once
// Writing the text page: glyph cells stored at the cursor and drawn at once.

#include <cstdint>
#include <span>
#include <string_view>

#include "core/engine/engine_state.h"

namespace kovra {

/// Calls fn(b0, b1) for each pair of `euc`, stopping at the end or at a 0 first byte; a lone last
/// byte pairs with 0.
template <typename Fn>
void for_each_euc_pair(std::span<const std::uint8_t> euc, Fn&& fn) {
  for (std::size_t i = 0; i < euc.size() && euc[i] != 0; i += 2) {
    fn(euc[i], i + 1 < euc.size() ? euc[i + 1] : std::uint8_t{0});
  }
}

/// Draws glyph g at (x, y) in `colour` with its two shadows, into the work frame only.
void draw_glyph_cell(EngineState& state, std::uint32_t glyph, std::int32_t x, std::int32_t y,
                     std::uint8_t colour);

/// A 64-bit position clipped to +-2^30: far off any screen, and callees may still add to it.
std::int32_t clip_to_i32(std::int64_t v);

/// Top-left pixel of a cell of the page (row origin, 16 for a row outside the grid), computed in
/// 64 bits and clipped.
std::int32_t text_cell_x(const TextPage& page, std::int64_t row, std::int64_t col);
std::int32_t text_cell_y(std::int64_t row);

/// Stores (glyph, attr) at the cursor when inside the grid, always advances the cursor, and draws
/// and commits a non-zero glyph (text colour for attr 0, else link colour).
void put_char(EngineState& state, std::uint32_t glyph, std::uint32_t attr);

/// Writes a UTF-8 text with put_char through EUC-JP and the font map; unknown characters are glyph 0.
void put_string(EngineState& state, std::string_view utf8, std::uint32_t attr);

/// Cursor to column 0 of the next row; frames per character back to 1.
void new_line(EngineState& state);

/// x origin of the cursor's row and every row below it (nothing when the cursor is below row 15).
void set_line_margin(EngineState& state, std::int32_t x);

/// Empties the current page; draws nothing.
void clear_text_page(EngineState& state);

/// Makes page `index` (0 story, 1 backlog) the current page; any other index counts as 0.
void make_page_current(EngineState& state, std::int32_t index);

}  // namespace kovra
