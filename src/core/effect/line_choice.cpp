#include "core/effect/line_choice.h"

#include "core/effect/click_wait.h"
#include "core/engine/compose.h"
#include "core/engine/frame_tick.h"
#include "core/engine/text_output.h"

namespace kovra {
namespace {

constexpr std::int32_t HIGHLIGHT = 0;  // redraw_link_cells: text colour
constexpr std::int32_t PLAIN = 1;      // redraw_link_cells: link colour

void move_selection(EngineState& state, std::int32_t to) {
  if (state.selection != 0) redraw_link_cells(state, PLAIN);
  state.selection = to;
  redraw_link_cells(state, HIGHLIGHT);
}

void key_up(EngineState& state, std::int32_t n) {
  if (state.selection == 0) {
    state.selection = n;
    redraw_link_cells(state, HIGHLIGHT);
  } else if (state.selection > 1) {
    move_selection(state, state.selection - 1);
  }
  state.up = false;
}

void key_down(EngineState& state, std::int32_t n) {
  if (state.selection == 0) {
    state.selection = 1;
    redraw_link_cells(state, HIGHLIGHT);
  } else if (state.selection < n) {
    move_selection(state, state.selection + 1);
  }
  state.down = false;
}

// The upper 31 bits of one generator output, scaled onto 1..n.
std::int32_t random_line(EngineState& state, std::int32_t n) {
  const auto r = static_cast<std::int64_t>(state.rng.next() >> 33);
  return static_cast<std::int32_t>((r * n) >> 31) + 1;
}

// What the right-click menu, its boxes and the backlog took (their selection, a click, a key) was
// theirs: the choice takes none of it. A menu uses up the number key it takes, so a number still
// pending was pressed after the menu closed and is the choice's. The menu hands the page back with
// nothing selected; the highlight starts again from the pointer's position, none when the pointer
// is over no line, so the next click or Return takes only the line the player sees lit.
void resume_after_menu(EngineState& state) {
  state.click = state.up = state.down = state.pointer_moved = false;
  update_hover(state);
}

enum class Pass { GO_ON, CHOSEN, ABORT };

struct PassResult {
  Pass pass = Pass::GO_ON;
  FlowCode code = FLOW_GO_ON;
};

// Acts on the first pending input of this frame, in the order click, cancel, pointer, up, down,
// number; with none pending, auto mode counts the frame as idle.
PassResult serve_choice_input(EngineState& state, std::int32_t n, std::int32_t& idle) {
  if (state.click) {
    if (state.selection != 0) return {Pass::CHOSEN};
    state.click = false;
  } else if (state.cancel) {
    const FlowCode r = run_right_click_menu(state);
    if (!r.goes_on()) return {Pass::ABORT, r};
    resume_after_menu(state);
  } else if (state.pointer_moved) {
    update_hover(state);
    state.pointer_moved = false;
  } else if (state.up) {
    key_up(state, n);
  } else if (state.down) {
    key_down(state, n);
  } else if (state.choice_number > 0) {
    if (state.choice_number <= n) {
      state.selection = state.choice_number;
      return {Pass::CHOSEN};
    }
    state.choice_number = 0;
  } else if (state.auto_mode) {
    ++idle;
    if (idle == AUTO_CHOICE_PICK_FRAME) move_selection(state, random_line(state, n));
    if (idle > AUTO_CHOICE_TAKE_FRAME) return {Pass::CHOSEN};
  }
  return {};
}

MenuResult leave_choice(EngineState& state, FlowCode code) {
  state.in_click_wait = false;
  state.choice_count = 0;
  return MenuResult::of_abort(code);
}

}  // namespace

MenuResult choose_text_line(EngineState& state, std::int32_t n) {
  state.wait_kind = WaitKind::LINE_CHOICE;
  // Skip mode stops at a choice.
  state.force_skip = false;
  state.selection = 0;
  state.choice_number = 0;
  state.click = state.cancel = state.skip = state.up = state.down = state.pointer_moved = false;
  state.choice_count = n;
  state.in_click_wait = true;
  ++state.wait_counter;
  std::int32_t idle = 0;
  for (;;) {
    const FlowCode r = frame_tick(state, true);
    if (!r.goes_on()) return leave_choice(state, r);
    const PassResult pass = serve_choice_input(state, n, idle);
    if (pass.pass == Pass::ABORT) return leave_choice(state, pass.code);
    if (pass.pass == Pass::CHOSEN) break;
  }
  state.in_click_wait = false;
  state.choice_count = 0;
  state.click = state.cancel = state.up = state.down = state.pointer_moved = false;
  clear_text_page(state);
  compose_frame(state);
  return MenuResult::of_value(state.selection - 1);
}

}  // namespace kovra
