#include "core/engine/compose.h"

#include <cstring>

#include <fmt/format.h>

#include "core/encoding/text_codec.h"
#include "core/engine/text_output.h"

namespace kovra {
namespace {

std::uint8_t colour_for(const EngineState& state, std::int32_t plain) {
  return plain == 0 ? state.profile->text_colour : state.profile->link_colour;
}

void draw_menu_slot(EngineState& state) {
  if (state.menu_slot.menu) {
    // Held and copied: the callback may release the slot or replace its own draw function.
    const std::shared_ptr<Menu> menu = state.menu_slot.menu;
    if (menu->draw) {
      const auto draw = menu->draw;
      draw(state, menu->items);
      return;
    }
    for (const MenuItem& item : menu->items) {
      draw_ui_text(state, item.x, item.y, item.label, item.value != state.selection ? 1 : 0);
    }
    return;
  }
  if (state.menu_slot.draw) {
    const auto draw = state.menu_slot.draw;
    draw(state);
  }
}

// A wait draws its cursor and its highlighted link straight onto the screen, and a frame that
// composes (a running background effect composes every frame) would cover them: the page is
// composed with them, for as long as the wait shows them.
void draw_page(EngineState& state) {
  const TextPage& page = state.page();
  const std::uint32_t highlighted = state.in_click_wait ? static_cast<std::uint32_t>(state.selection) : 0;
  for (int row = 0; row < TEXT_ROWS; ++row) {
    for (int col = 0; col < TEXT_COLUMNS; ++col) {
      const TextCell& cell = page.rows[row].cells[col];
      if (cell.glyph == 0) continue;
      const bool in_text_colour = cell.attr == 0 || cell.attr == highlighted;
      draw_glyph_cell(state, cell.glyph, text_cell_x(page, row, col), text_cell_y(row),
                      colour_for(state, in_text_colour ? 0 : 1));
    }
  }
  const bool cursor_wait = state.wait_kind == WaitKind::LINE_END || state.wait_kind == WaitKind::PAGE_END;
  if (state.in_click_wait && cursor_wait && state.wait_cursor_shown != 0 && state.current_page == 0) {
    draw_wait_cursor_glyph(state);
  }
}

// After a composition that found every canvas row changed (an effect redrawing the whole canvas
// each frame), this many more put the canvas whole without comparing or recording it: the
// comparison would stop at each row's first pixel and the record would cost a copy of the canvas
// a frame. A canvas that has stopped changing is put this many times for nothing.
constexpr std::int32_t WHOLE_PUTS_AFTER_A_WHOLE_CHANGE = 3;

// Puts the canvas on the display. A canvas of exactly the display's size at (0, 0) goes straight
// into all three frames, and only its rows that differ from the last composition: other indices,
// another palette, or something drawn over them since. Any other canvas is drawn whole into work.
void put_canvas(EngineState& state) {
  Display& display = state.display;
  const IndexedImage& canvas = state.canvas;
  ComposedCanvas& last = state.composed;
  if (canvas.width != display.width || canvas.height != display.height || canvas.x0 != 0 || canvas.y0 != 0 ||
      canvas.pixels.empty()) {
    last.pixels.clear();
    last.whole_puts = 0;
    display_put_image(display, canvas);
    return;
  }
  if (last.whole_puts > 0) {
    --last.whole_puts;
    display_present_image_rows(display, canvas, 0, canvas.height);
    return;
  }
  if (last.pixels.size() != canvas.pixels.size() || last.palette != display.palette) {
    last.pixels.assign(canvas.pixels.begin(), canvas.pixels.end());
    last.palette = display.palette;
    display_present_image_rows(display, canvas, 0, canvas.height);
    return;
  }
  const auto width = static_cast<std::size_t>(canvas.width);
  // Puts the rows [y0, y1) and records them; a run of every row drops the record instead, and the
  // first composition after the whole puts records the canvas afresh.
  const auto put_rows = [&](std::int32_t y0, std::int32_t y1) {
    display_present_image_rows(display, canvas, y0, y1);
    if (y0 == 0 && y1 == canvas.height) {
      last.pixels.clear();
      last.whole_puts = WHOLE_PUTS_AFTER_A_WHOLE_CHANGE;
      return;
    }
    const std::size_t first = static_cast<std::size_t>(y0) * width;
    std::memcpy(&last.pixels[first], &canvas.pixels[first], static_cast<std::size_t>(y1 - y0) * width);
  };
  std::int32_t run = -1;  // first row of the current run of rows to put
  for (std::int32_t y = 0; y < canvas.height; ++y) {
    const std::size_t first = static_cast<std::size_t>(y) * width;
    if (display.overdrawn.row_marked(y) || std::memcmp(&canvas.pixels[first], &last.pixels[first], width) != 0) {
      if (run < 0) run = y;
    } else if (run >= 0) {
      put_rows(run, y);
      run = -1;
    }
  }
  if (run >= 0) put_rows(run, canvas.height);
}

}  // namespace

void compose_frame(EngineState& state) {
  state.overlays.clear();
  display_load_palette(state.display, state.canvas, state.fade_level);
  put_canvas(state);
  if (!state.menu_slot.empty()) draw_menu_slot(state);
  if (state.text_shown) draw_page(state);
  display_present(state.display);
}

void draw_text_at(EngineState& state, std::int32_t x, std::int32_t y,
                  std::span<const std::uint8_t> euc, std::int32_t plain) {
  const std::uint8_t colour = colour_for(state, plain);
  const bool recording = !state.menu_slot.empty();
  OverlayItem item;
  std::int64_t pen = x;
  for (std::size_t i = 0; i < euc.size() && euc[i] != 0; i += 2) {
    const std::size_t len = i + 1 < euc.size() ? 2 : 1;
    const std::uint8_t b1 = len == 2 ? euc[i + 1] : 0;
    const std::uint32_t glyph = glyph_for_code(state.font_map, euc[i], b1);
    if (glyph != 0) draw_glyph_cell(state, glyph, clip_to_i32(pen), y, colour);
    if (recording) {
      // A lone last byte is decoded alone: its 0 partner would put a NUL into the host's text.
      const std::string decoded = decode_text(euc.subspan(i, len));
      const auto start = static_cast<std::uint32_t>(item.text.size());
      item.text += decoded;
      if (glyph != 0 && !decoded.empty()) {
        item.clusters.push_back({start, static_cast<std::uint32_t>(item.text.size()), static_cast<float>(pen),
                                 static_cast<float>(y), 24.0f, 24.0f});
      }
    }
    pen += TEXT_CELL_WIDTH;
  }
  if (!recording || item.clusters.empty()) return;
  const std::size_t n = state.overlays.size();
  const bool menu = state.wait_kind == WaitKind::MENU;
  item.id = fmt::format("{}-{}", menu ? "choice" : "ui", n);
  item.role = menu ? LayoutRole::CHOICE : LayoutRole::UI;
  item.writing_mode = WritingMode::LTR;
  state.overlays.push_back(std::move(item));
}

void draw_ui_text(EngineState& state, std::int32_t x, std::int32_t y, std::string_view utf8,
                  std::int32_t plain) {
  const std::string euc = encode_euc_jp(utf8);
  draw_text_at(state, x, y, as_bytes(euc), plain);
}

void draw_wait_cursor_glyph(EngineState& state) {
  const TextPage& page = state.page();
  const std::uint32_t glyph = state.wait_kind == WaitKind::PAGE_END ? state.profile->page_end_cursor
                                                                    : state.profile->line_end_cursor;
  draw_glyph_cell(state, glyph, text_cell_x(page, page.wait_cursor_row, page.wait_cursor_col),
                  text_cell_y(page.wait_cursor_row), state.profile->text_colour);
}

void update_hover(EngineState& state) {
  const TextPage& page = state.page();
  const std::int64_t row = (std::int64_t{state.pointer_y} - TEXT_TOP) / TEXT_ROW_HEIGHT;
  // The row is checked before its origin is read.
  if (row < 0 || row >= TEXT_ROWS) return;
  const std::int64_t origin = page.rows[static_cast<std::size_t>(row)].x_origin;
  const std::int64_t col = (std::int64_t{state.pointer_x} - origin) / TEXT_CELL_WIDTH;
  if (col < 0 || col >= TEXT_COLUMNS) return;
  const auto id = static_cast<std::int32_t>(
      page.rows[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(col)].attr);
  if (id == state.selection) return;
  if (state.selection != 0) redraw_link_cells(state, 1);
  state.selection = id;
  if (id != 0) redraw_link_cells(state, 0);
}

void redraw_link_cells(EngineState& state, std::int32_t plain) {
  const auto id = static_cast<std::uint32_t>(state.selection);
  const std::uint8_t colour = colour_for(state, plain);
  const TextPage& page = state.page();
  for (int row = 0; row < TEXT_ROWS; ++row) {
    for (int col = 0; col < TEXT_COLUMNS; ++col) {
      const TextCell& cell = page.rows[row].cells[col];
      if (cell.glyph == 0 || cell.attr != id) continue;
      const std::int32_t x = text_cell_x(page, row, col);
      const std::int32_t y = text_cell_y(row);
      draw_glyph_cell(state, cell.glyph, x, y, colour);
      display_commit_rect(state.display, x, y, 26, 26);
    }
  }
}

}  // namespace kovra
