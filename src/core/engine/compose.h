#pragma once
// Frame composition: the canvas at the fade level, the current menu, the text page; interface
// strings recorded as overlay items; hover over links.

#include <cstdint>
#include <span>
#include <string_view>

#include "core/engine/engine_state.h"

namespace kovra {

/// Rebuilds the whole screen from the state and presents it: the page carries the highlighted link
/// and the wait cursor of a running click wait. Empties the overlay list first.
void compose_frame(EngineState& state);

/// Draws EUC-JP text at (x, y), 24 pixels a character, into the work frame (plain 0: text colour,
/// else link colour). While a menu is current, records it as an OverlayItem.
void draw_text_at(EngineState& state, std::int32_t x, std::int32_t y,
                  std::span<const std::uint8_t> euc, std::int32_t plain);

/// draw_text_at of a UTF-8 text converted to EUC-JP.
void draw_ui_text(EngineState& state, std::int32_t x, std::int32_t y, std::string_view utf8,
                  std::int32_t plain);

/// Draws the wait cursor into the work frame at the page's wait-cursor cell: the page-end glyph
/// while the wait kind is PAGE_END, else the line-end glyph, in the text colour.
void draw_wait_cursor_glyph(EngineState& state);

/// Follows the pointer over the current page: a new link under it becomes the selection and is
/// highlighted, the old one goes back to the link colour.
void update_hover(EngineState& state);

/// Redraws and commits the cells whose link id is the selection (plain 0: text colour, else link).
void redraw_link_cells(EngineState& state, std::int32_t plain);

}  // namespace kovra
