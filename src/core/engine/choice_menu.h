#pragma once
// Choice menus: every title, bookmark, in-game, confirmation and scenario-choice menu is a Menu
// that the game builds and run_choice_menu runs over the dimmed picture.

#include <memory>

#include "core/engine/engine_state.h"

namespace kovra {

/// Runs the menu until an option is taken: by a click on the highlighted item, a number key, a
/// cancel (when allowed: value -1, the choice callback is not called) or auto mode. Returns the
/// chosen value, the value the choice callback returned (a callback value 0 shows the menu
/// again), or an abort with the code of a frame or of the callback. Holds its own reference to
/// the menu while it runs. The selection is 0 once an option is taken (the callback gets the value
/// taken); a number key the menu read is used up (the choice number is 0), one that came with the
/// input that took an option is left. Leaves WaitKind at MENU; the caller restores what it needs.
MenuResult run_choice_menu(EngineState& state, std::shared_ptr<Menu> menu, bool cancel_allowed);

/// With a menu: the menu slot holds it (releasing what it held); the overlay list is untouched.
/// With none: the overlay list is emptied and the slot left empty.
void set_choice_mode(EngineState& state, std::shared_ptr<Menu> menu);

/// Empties the menu slot and the overlay list and returns an abort with `code`; a choice callback
/// returns it to end the running menu, and every menu around it, with that code.
MenuResult close_menu_with_result(EngineState& state, FlowCode code);

/// Empties the menu slot and the overlay list.
void close_menu(EngineState& state);

}  // namespace kovra
