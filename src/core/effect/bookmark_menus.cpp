/*
 * Maps the number chosen in a title, bookmark or in-game menu to its action and turns the outcome
 * into a MenuResult. That result either keeps the menu open, closes it with a value or passes an
 * abort upwards. Whatever differs between games is called through the function pointers handed in.
 */
#include "core/effect/bookmark_menus.h"

#include <utility>

#include "core/effect/click_wait.h"
#include "core/effect/scene_show.h"
#include "core/effect/transitions.h"
#include "core/engine/backlog.h"
#include "core/engine/choice_menu.h"

namespace kovra {
namespace {

constexpr TransitionKind QUIT_TRANSITION = 3;
constexpr TransitionKind LEAVE_TRANSITION = 4;
constexpr std::int32_t FROM_THE_BEGINNING = 1;

// The screen cleared before a new run or the title.
MenuResult leave_menu(EngineState& state, FlowCode code) {
  return close_menu_after(state, clear_with_transition(state, LEAVE_TRANSITION), code);
}

// Drops the value of a nested menu, so that its ending cannot close the menu it was opened from;
// only an abort gets through.
MenuResult stay_unless_abort(const MenuResult& chosen) { return chosen.is_abort() ? chosen : MENU_STAYS; }

}  // namespace

MenuResult title_menu_choice(EngineState& state, std::int32_t value, const TitleMenuGame& game) {
  switch (value) {
    case 1: {
      const FlowCode r = game.before_bookmarks(state);
      // An abort here must go up before the bookmark menu is built or run.
      if (!r.goes_on()) return MenuResult::of_abort(r);
      const MenuResult chosen = run_nested_menu(state, game.bookmark_menu(), true);
      // The value is read only once an abort is ruled out.
      if (!chosen.is_abort() && chosen.value() > 0) return MenuResult::of_value(1);
      return stay_unless_abort(chosen);
    }
    case 2:
      return stay_unless_abort(run_nested_menu(state, game.init_menu(), true));
    case 3:
      return close_menu_after(state, transition_out(state, QUIT_TRANSITION), FLOW_STOP);
    default:
      return MENU_STAYS;
  }
}

MenuResult bookmark_start_choice(EngineState& state, std::shared_ptr<Menu> prompt, void (*restart)(EngineState&),
                                 MenuLeave leave) {
  // An answer from the prompt is final and returned as it is; only without one does the new run
  // start.
  if (const auto answer = ask_start_over(state, std::move(prompt), FROM_THE_BEGINNING, restart)) return *answer;
  return leave(state, FLOW_NEW_RUN);
}

MenuResult ingame_menu_choice(EngineState& state, std::int32_t value, const IngameMenuGame& game) {
  switch (value) {
    case 1:
      return value_after(show_picture_until_input(state), 1);
    case 2:
      return load_menu_item(state, game.screen_width, game.load, leave_menu);
    case 3:
      return save_menu_item(state, game.screen_width, game.save);
    case 4:
      return value_after(view_backlog(state), 4);
    case 5:
      // The save point must be replaced before the menus end, since the new run is requested right
      // after.
      game.back_to_select_point(state);
      return leave_menu(state, FLOW_NEW_RUN);
    case 6:
      return end_menu_item(state, game.screen_width, leave_menu);
    default:
      return MenuResult::of_value(value);
  }
}

}  // namespace kovra
