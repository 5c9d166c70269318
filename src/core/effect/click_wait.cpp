#include "core/effect/click_wait.h"

#include "core/effect/scene_show.h"
#include "core/effect/transitions.h"
#include "core/engine/backlog.h"
#include "core/engine/choice_menu.h"
#include "core/engine/compose.h"
#include "core/engine/frame_tick.h"
#include "core/engine/text_output.h"

namespace kovra {
namespace {

// The cursor cell is 24x24 plus its two shadow pixels.
constexpr std::int32_t CURSOR_BOX = 26;

// The glyph follows the wait kind, which wait_click set and every menu of the wait restores.
void draw_wait_cursor(EngineState& state) {
  TextPage& text = state.page();
  text.wait_cursor_col = text.cursor_col;
  text.wait_cursor_row = text.cursor_row;
  draw_wait_cursor_glyph(state);
  display_commit_rect(state.display, text_cell_x(text, text.cursor_row, text.cursor_col),
                      text_cell_y(text.cursor_row), CURSOR_BOX, CURSOR_BOX);
  state.wait_cursor_shown = 1;
}

void erase_cursor_cell(EngineState& state) {
  const TextPage& text = state.page();
  const std::int32_t x = text_cell_x(text, text.wait_cursor_row, text.wait_cursor_col);
  const std::int32_t y = text_cell_y(text.wait_cursor_row);
  display_put_image_rect(state.display, state.canvas, x, y, CURSOR_BOX, CURSOR_BOX, x, y);
  display_commit_rect(state.display, x, y, CURSOR_BOX, CURSOR_BOX);
  state.wait_cursor_shown = 0;
}

// The right-click menu, the hidden window or the backlog, whichever the input of this frame asks
// for; 255 when none or when it was left normally.
FlowCode serve_wait_input(EngineState& state) {
  if (state.cancel) return run_right_click_menu(state);
  if (state.window_hidden) return show_picture_until_input(state);
  if (state.up) return view_backlog(state);
  return FLOW_GO_ON;
}

FlowCode leave_wait(EngineState& state, FlowCode code) {
  state.in_click_wait = false;
  return code;
}

}  // namespace

FlowCode show_picture_until_input(EngineState& state) {
  state.window_hidden = true;
  state.click = false;
  state.cancel = false;
  state.text_shown = false;
  FlowCode r = show_faded_in(state);
  if (!r.goes_on()) return r;
  // The picture stays for at least one frame, even when skip mode is on or the input that ends
  // the wait came during the fade.
  do {
    r = frame_tick(state, true);
    if (!r.goes_on()) return r;
  } while (!state.click && !state.cancel && !state.skip && state.window_hidden);
  // The input that brings the text back is used up here; it does not also end a wait.
  state.click = false;
  state.cancel = false;
  state.window_hidden = false;
  return dim_for_text(state);
}

FlowCode run_right_click_menu(EngineState& state) {
  state.text_shown = false;
  const std::shared_ptr<Menu> menu = state.hooks->ingame_menu();
  const WaitKind kind = state.wait_kind;
  const MenuResult result = run_choice_menu(state, menu, true);
  if (result.is_abort()) return result.flow();
  state.wait_kind = kind;
  state.text_shown = true;
  compose_frame(state);
  state.cancel = false;
  return FLOW_GO_ON;
}

FlowCode wait_click(EngineState& state, bool page) {
  state.wait_kind = page ? WaitKind::PAGE_END : WaitKind::LINE_END;
  // A click made while the text was written (the one that finished the page) does not end this wait.
  state.click = false;
  state.cancel = false;
  state.window_hidden = false;
  state.up = false;
  if (state.skip) return FLOW_GO_ON;

  state.in_click_wait = true;
  ++state.wait_counter;
  const std::int32_t limit = page ? AUTO_PAGE_END_FRAMES : AUTO_LINE_END_FRAMES;
  std::int32_t idle = 0;
  std::int32_t phase = 0;
  for (;;) {
    const FlowCode r = frame_tick(state, true);
    if (!r.goes_on()) return leave_wait(state, r);
    if (state.click || state.skip) break;
    // Frames spent inside the menu, the hidden window or the backlog do not count as idle.
    if (state.auto_mode && ++idle > limit) break;
    const FlowCode served = serve_wait_input(state);
    if (!served.goes_on()) return leave_wait(state, served);
    if (phase == 0) {
      if (state.wait_cursor_shown != 0) {
        erase_cursor_cell(state);
      } else {
        draw_wait_cursor(state);
      }
    }
    phase = (phase + 1) % WAIT_CURSOR_PHASE;
  }
  state.in_click_wait = false;
  erase_wait_cursor(state);
  // Skip mode is left as it is, so it runs on through the following waits.
  state.click = false;
  return FLOW_GO_ON;
}

FlowCode wait_and_clear_page(EngineState& state) {
  const FlowCode r = wait_click(state, true);
  if (!r.goes_on()) return r;
  clear_text_page(state);
  compose_frame(state);
  return FLOW_GO_ON;
}

void erase_wait_cursor(EngineState& state) {
  if (state.wait_cursor_shown != 0) erase_cursor_cell(state);
}

}  // namespace kovra
