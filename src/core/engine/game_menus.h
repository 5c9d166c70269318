#pragma once
// The pieces the games' title, bookmark and in-game menus share: building and nesting menus, the
// yes/no confirmation, the start over prompt of a loaded bookmark, and the ways out of a menu. A game
// keeps its items, texts and what each choice does.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/engine/engine_state.h"

namespace kovra {

using MenuHandler = MenuResult (*)(EngineState&, std::int32_t);
using MenuDrawer = void (*)(EngineState&, std::span<const MenuItem>);

/// Answers of the confirmation dialog, and the value of a menu left by cancel.
inline constexpr std::int32_t CONFIRM_YES = 1;
inline constexpr std::int32_t CONFIRM_NO = 2;
inline constexpr std::int32_t MENU_CANCELLED = -1;

/// A menu value that shows the menu again.
inline constexpr MenuResult MENU_STAYS = MenuResult::of_value(0);

/// A new menu of `items` with its option count and default option, and the handler and drawer
/// where not null.
std::shared_ptr<Menu> make_menu(std::vector<MenuItem> items, std::int32_t option_count, std::int32_t default_option,
                                MenuHandler handler = nullptr, MenuDrawer drawer = nullptr);

/// Runs a menu from inside another: the caller's WaitKind is kept when it ends with a value. The
/// menu's result.
MenuResult run_nested_menu(EngineState& state, std::shared_ptr<Menu> menu, bool cancel_allowed);

/// A one-line item of 24-pixel characters centred on a screen `screen_width` wide.
MenuItem centred_menu_line(std::string_view utf8, std::int32_t y, std::int32_t value, std::int32_t screen_width);

/// The yes/no confirmation under `message` on a screen `screen_width` wide: values CONFIRM_YES
/// and CONFIRM_NO; the keys reach both, auto mode selects none.
std::shared_ptr<Menu> confirm_dialog(std::string_view message, std::int32_t screen_width);

/// What a confirmed menu item gives back when the player does not say yes.
struct UnconfirmedValues {
  std::int32_t cancelled;  ///< after a cancel
  std::int32_t no;         ///< after no
};

/// Asks `message` in the confirmation dialog; on yes the result of `act()`, else the value for
/// the answer. An abort of the dialog comes back as is.
template <typename Act>
MenuResult confirmed_item(EngineState& state, std::string_view message, std::int32_t screen_width,
                          UnconfirmedValues values, Act&& act) {
  const MenuResult answer = run_nested_menu(state, confirm_dialog(message, screen_width), true);
  if (answer.is_abort()) return answer;
  if (answer.value() == MENU_CANCELLED) return MenuResult::of_value(values.cancelled);
  if (answer.value() != CONFIRM_YES) return MenuResult::of_value(values.no);
  return std::forward<Act>(act)();
}

/// A game's way out of a menu to a new run or the title: the screen cleared, then the menu closed
/// with the code (or the clearing's own code).
using MenuLeave = MenuResult (*)(EngineState& state, FlowCode code);

/// The in-game menu's load item (value 2): asks "ロードします。"; on yes `load` and the way out to a
/// new run. A cancel stays, a no gives 2.
MenuResult load_menu_item(EngineState& state, std::int32_t screen_width, void (*load)(EngineState&), MenuLeave leave);

/// The in-game menu's save item (value 3): asks "セーブします。"; on yes `save`. A cancel stays,
/// yes and no give 3.
MenuResult save_menu_item(EngineState& state, std::int32_t screen_width, void (*save)(EngineState&));

/// The in-game menu's end item (value 6): asks "終了します。"; on yes the way out to the title. A
/// cancel stays, a no gives 6.
MenuResult end_menu_item(EngineState& state, std::int32_t screen_width, MenuLeave leave);

/// The start of play from a freshly loaded bookmark: when its save point holds a scene, asks
/// `prompt` whether to start over and calls `restart` for the value `from_start`. None when play
/// starts; else what the menu hands back (an abort, or MENU_STAYS after a cancel).
std::optional<MenuResult> ask_start_over(EngineState& state, std::shared_ptr<Menu> prompt, std::int32_t from_start,
                                         void (*restart)(EngineState&));

/// Closes the menu with `code` once the screen's way out `exit` went on; the way out's code
/// otherwise.
MenuResult close_menu_after(EngineState& state, FlowCode exit, FlowCode code);

/// `value` once `r` went on; r's code otherwise.
MenuResult value_after(FlowCode r, std::int32_t value);

}  // namespace kovra
