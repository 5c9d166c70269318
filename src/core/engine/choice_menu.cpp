#include "core/engine/choice_menu.h"

#include <optional>

#include "core/engine/compose.h"
#include "core/engine/frame_tick.h"

namespace kovra {

namespace {

// Auto mode highlights the default option on this idle frame of a pass...
constexpr std::int32_t AUTO_HIGHLIGHT_FRAME = 30;
// ...and takes the selection on the first idle frame after this one.
constexpr std::int32_t AUTO_TAKE_AFTER = 120;

// The value of the first item under the pointer, or none.
std::optional<std::int32_t> item_at(const Menu& menu, std::int32_t px, std::int32_t py) {
  for (const MenuItem& item : menu.items) {
    if (item.x <= px && std::int64_t{px} < std::int64_t{item.x} + item.w && item.y <= py &&
        std::int64_t{py} < std::int64_t{item.y} + item.h) {
      return item.value;
    }
  }
  return std::nullopt;
}

void clear_input_flags(EngineState& state) {
  state.click = false;
  state.cancel = false;
  state.up = false;
  state.down = false;
  state.pointer_moved = false;
}

// One pass of the menu: from the pass start to the frame on which an option is taken.
struct Pass {
  std::int32_t idle = 0;
  bool redraw_wanted = false;
};

void start_pass(EngineState& state, const std::shared_ptr<Menu>& menu) {
  state.fade_level = state.dim_level;
  state.selection = 0;
  clear_input_flags(state);
  state.choice_number = 0;
  set_choice_mode(state, menu);
  if (const auto hit = item_at(*menu, state.pointer_x, state.pointer_y)) state.selection = *hit;
  compose_frame(state);
}

// Looks at this frame's input; true when the selection is to be taken.
bool handle_input(EngineState& state, const Menu& menu, bool cancel_allowed, Pass& pass) {
  if (state.click) {
    if (state.selection != 0) return true;
    state.click = false;
  } else if (state.cancel) {
    if (cancel_allowed) {
      state.selection = 0;
      return true;
    }
    state.cancel = false;
  } else if (state.pointer_moved) {
    if (const auto hit = item_at(menu, state.pointer_x, state.pointer_y)) {
      state.selection = *hit;
      pass.redraw_wanted = true;
    }
    state.pointer_moved = false;
  } else if (state.up) {
    if (state.selection == 0) {
      state.selection = menu.option_count;
    } else if (state.selection > 1) {
      --state.selection;
    }
    state.up = false;
    pass.redraw_wanted = true;
  } else if (state.down) {
    if (state.selection < menu.option_count) ++state.selection;
    state.down = false;
    pass.redraw_wanted = true;
  } else if (state.choice_number > 0) {
    const std::int32_t n = state.choice_number;
    // Used up either way: the wait or choice the menu returns to never takes it too.
    state.choice_number = 0;
    if (n <= menu.option_count) {
      state.selection = n;
      return true;
    }
  } else if (state.auto_mode) {
    ++pass.idle;
    if (pass.idle == AUTO_HIGHLIGHT_FRAME) {
      state.selection = menu.default_option;
      pass.redraw_wanted = true;
    }
    if (pass.idle > AUTO_TAKE_AFTER) return true;
  }
  return false;
}

// Runs frames until an option is taken; the selection, or an abort from a frame.
std::optional<FlowCode> wait_for_take(EngineState& state, const Menu& menu, bool cancel_allowed) {
  Pass pass;
  for (;;) {
    const FlowCode flow = frame_tick(state, true);
    if (!flow.goes_on()) return flow;
    // While a background effect runs, frame_tick composes every frame itself.
    if (pass.redraw_wanted && !(state.background_effects && state.frame_effect)) {
      compose_frame(state);
      pass.redraw_wanted = false;
    }
    if (handle_input(state, menu, cancel_allowed, pass)) return std::nullopt;
  }
}

}  // namespace

MenuResult run_choice_menu(EngineState& state, std::shared_ptr<Menu> menu, bool cancel_allowed) {
  state.wait_kind = WaitKind::MENU;
  for (;;) {
    start_pass(state, menu);
    if (const auto aborted = wait_for_take(state, *menu, cancel_allowed)) {
      return MenuResult::of_abort(*aborted);
    }
    // The selection ends with the menu: a wait or choice under it composes its page again, and a
    // link there must not be lit by the menu's value.
    const std::int32_t taken = state.selection;
    state.selection = 0;
    set_choice_mode(state, nullptr);
    compose_frame(state);
    std::int32_t value = taken == 0 ? -1 : taken;
    if (taken != 0 && menu->on_choice) {
      // Copied before the call: the callback may drop the builder's reference or run other menus.
      const auto on_choice = menu->on_choice;
      const MenuResult chosen = on_choice(state, taken);
      if (chosen.is_abort()) return MenuResult::of_abort(chosen.flow());
      if (chosen.value() == 0) continue;
      value = chosen.value();
    }
    clear_input_flags(state);
    return MenuResult::of_value(value);
  }
}

void set_choice_mode(EngineState& state, std::shared_ptr<Menu> menu) {
  if (menu == nullptr) state.overlays.clear();
  state.menu_slot.reset();
  state.menu_slot.menu = std::move(menu);
}

MenuResult close_menu_with_result(EngineState& state, FlowCode code) {
  close_menu(state);
  return MenuResult::of_abort(code);
}

void close_menu(EngineState& state) {
  state.menu_slot.reset();
  state.overlays.clear();
}

}  // namespace kovra
