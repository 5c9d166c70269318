#pragma once
// One page of on-screen text: a fixed grid of glyph cells that the engine writes and the host layer
// reads (as plain text and as a text layout).

#include <array>
#include <cstdint>

namespace kovra {

inline constexpr int TEXT_ROWS = 16;
inline constexpr int TEXT_COLUMNS = 26;
/// x pixel of column 0 of a row after clearing.
inline constexpr std::int32_t TEXT_ROW_X_ORIGIN = 16;
/// Cell (r, c) is drawn at x = x_origin + TEXT_CELL_WIDTH * c, y = TEXT_ROW_HEIGHT * r + TEXT_TOP.
inline constexpr std::int32_t TEXT_CELL_WIDTH = 24;
inline constexpr std::int32_t TEXT_ROW_HEIGHT = 32;
inline constexpr std::int32_t TEXT_TOP = 8;
/// Glyph cells are 24 x 24 pixels.
inline constexpr std::int32_t TEXT_GLYPH_SIZE = 24;

struct TextCell {
  std::uint32_t glyph = 0;  ///< glyph number; 0 = empty cell
  std::uint32_t attr = 0;   ///< link id: 0 plain text, n > 0 the cell belongs to link n
};

struct TextRow {
  std::array<TextCell, TEXT_COLUMNS> cells{};
  std::int32_t x_origin = TEXT_ROW_X_ORIGIN;  ///< x pixel of column 0
};

/// A default-constructed page is a cleared page: empty cells, x origins 16, cursors at 0.
struct TextPage {
  std::array<TextRow, TEXT_ROWS> rows{};
  std::int32_t cursor_col = 0;       ///< column of the next cell to write
  std::int32_t cursor_row = 0;       ///< row of the next cell to write
  std::int32_t wait_cursor_col = 0;  ///< where the wait cursor was last drawn
  std::int32_t wait_cursor_row = 0;
};

}  // namespace kovra
