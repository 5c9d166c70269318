/*
 * Builds menus as shared objects and runs them through run_choice_menu, whose MenuResult holds
 * either a value or the flow code of an abort. The in-game items go through confirmed_item, which
 * shows confirm_dialog by way of run_nested_menu and calls the item's own action on yes. An abort
 * is passed up before a value is looked at, so a code that ends the flow is not taken for an
 * answer.
 */
#include "core/engine/game_menus.h"

#include <algorithm>
#include <string>

#include "core/engine/choice_menu.h"

namespace kovra {
namespace {

// Counts the bytes that do not continue a UTF-8 sequence (10xxxxxx), so "はい" with its six bytes
// gives 2.
std::int32_t code_points(std::string_view utf8) {
  return static_cast<std::int32_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

std::shared_ptr<Menu> make_menu(std::vector<MenuItem> items, std::int32_t option_count, std::int32_t default_option,
                                MenuHandler handler, MenuDrawer drawer) {
  auto menu = std::make_shared<Menu>();
  menu->items = std::move(items);
  // A null handler or drawer leaves in place what Menu itself starts with.
  if (handler != nullptr) menu->on_choice = handler;
  if (drawer != nullptr) menu->draw = drawer;
  menu->option_count = option_count;
  menu->default_option = default_option;
  return menu;
}

MenuResult run_nested_menu(EngineState& state, std::shared_ptr<Menu> menu, bool cancel_allowed) {
  // Read before the run, since the inner menu works on the same state; after an abort the field
  // stays as the inner menu left it.
  const WaitKind kind = state.wait_kind;
  const MenuResult result = run_choice_menu(state, std::move(menu), cancel_allowed);
  if (!result.is_abort()) state.wait_kind = kind;
  return result;
}

MenuItem centred_menu_line(std::string_view utf8, std::int32_t y, std::int32_t value, std::int32_t screen_width) {
  // Takes each character as full width: the six of "終了します。" give w = 144, so x = 248 on a screen
  // 640 wide.
  const std::int32_t w = 24 * code_points(utf8);
  return MenuItem{std::string(utf8), (screen_width - w) / 2, y, w, 24, value};
}

std::shared_ptr<Menu> confirm_dialog(std::string_view message, std::int32_t screen_width) {
  // The two lines of value 0 are text, and the option count of 2 matches yes and no. The fixed
  // lines have their middle at x = 320 (224 + 192 / 2, 284 + 72 / 2); only the message follows
  // screen_width.
  return make_menu({centred_menu_line(message, 136, 0, screen_width),
                    {"よろしいですか？", 224, 168, 192, 24, 0},
                    {"はい", 296, 232, 48, 24, CONFIRM_YES},
                    {"いいえ", 284, 264, 72, 24, CONFIRM_NO}},
                   2, 0);
}

MenuResult load_menu_item(EngineState& state, std::int32_t screen_width, void (*load)(EngineState&), MenuLeave leave) {
  // The load comes before the leave, so the way out already works on the loaded state.
  return confirmed_item(state, "ロードします。", screen_width, {0, 2}, [&] {
    load(state);
    return leave(state, FLOW_NEW_RUN);
  });
}

MenuResult save_menu_item(EngineState& state, std::int32_t screen_width, void (*save)(EngineState&)) {
  return confirmed_item(state, "セーブします。", screen_width, {0, 3}, [&] {
    save(state);
    return MenuResult::of_value(3);
  });
}

MenuResult end_menu_item(EngineState& state, std::int32_t screen_width, MenuLeave leave) {
  return confirmed_item(state, "終了します。", screen_width, {0, 6}, [&] { return leave(state, FLOW_TITLE); });
}

std::optional<MenuResult> ask_start_over(EngineState& state, std::shared_ptr<Menu> prompt, std::int32_t from_start,
                                         void (*restart)(EngineState&)) {
  if (state.save_point.scn == 0) return std::nullopt;
  const MenuResult answer = run_nested_menu(state, std::move(prompt), true);
  if (answer.is_abort()) return answer;
  if (answer.value() == MENU_CANCELLED) return MENU_STAYS;
  // Any other answer keeps the loaded save point, and play starts from there.
  if (answer.value() == from_start) restart(state);
  return std::nullopt;
}

MenuResult close_menu_after(EngineState& state, FlowCode exit, FlowCode code) {
  // A way out that did not go on keeps its own code, and the menu is then not closed here.
  if (!exit.goes_on()) return MenuResult::of_abort(exit);
  return close_menu_with_result(state, code);
}

MenuResult value_after(FlowCode r, std::int32_t value) {
  return r.goes_on() ? MenuResult::of_value(value) : MenuResult::of_abort(r);
}

}  // namespace kovra
