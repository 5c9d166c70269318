#include "core/games/dravoli/dravoli_menus.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/effect/click_wait.h"
#include "core/effect/scene_show.h"
#include "core/effect/timeline.h"
#include "core/effect/transitions.h"
#include "core/engine/backlog.h"
#include "core/engine/choice_menu.h"
#include "core/engine/game_menus.h"
#include "core/games/dravoli/dravoli_bookmark.h"
#include "core/games/dravoli/dravoli_opening.h"
#include "core/games/dravoli/dravoli_state.h"

namespace kovra {
namespace {

constexpr TransitionKind TITLE_TRANSITION = 3;
constexpr TransitionKind LEAVE_TRANSITION = 4;
constexpr TransitionKind START_TRANSITION = 6;

constexpr std::int32_t FROM_THE_BEGINNING = 1;

// Erases the screen before a new run or the title.
MenuResult leave_menu(EngineState& state, FlowCode code) {
  return close_menu_after(state, clear_with_transition(state, LEAVE_TRANSITION), code);
}

MenuResult start_item(EngineState& state) {
  Timeline backdrop(3);
  backdrop[0].op = TimelineOp::CALL;
  backdrop[0].fn = dravoli_load_image_step;
  backdrop[0].first = std::string("OP2_BACK.QKG");
  backdrop[1].op = TimelineOp::TRANSITION_IN;
  backdrop[1].transition = TITLE_TRANSITION;
  backdrop[2].op = TimelineOp::END_SKIP_TARGET;
  const FlowCode r = run_timeline(state, backdrop);
  if (!r.goes_on()) return MenuResult::of_abort(r);
  const MenuResult chosen = run_nested_menu(state, dravoli_bookmark_start_menu(), true);
  if (chosen.is_abort()) return chosen;
  return chosen.value() > 0 ? MenuResult::of_value(1) : MENU_STAYS;
}

}  // namespace

std::shared_ptr<Menu> dravoli_title_menu() {
  return make_menu({{"ゲームを始める", 236, 232, 168, 24, 1},
                    {"しおりの初期化", 236, 264, 168, 24, 2},
                    {"終了する", 272, 296, 96, 24, 3}},
                   3, 1, dravoli_title_menu_handler);
}

std::shared_ptr<Menu> dravoli_bookmark_start_menu() {
  return make_menu({{"しおり　１", 260, 168, 120, 24, 1},
                    {"しおり　２", 260, 200, 120, 24, 2},
                    {"しおり　３", 260, 232, 120, 24, 3}},
                   3, 1, dravoli_bookmark_start_handler);
}

std::shared_ptr<Menu> dravoli_bookmark_init_menu() {
  return make_menu({centred_menu_line("初期化するしおりを選択して下さい", 200, 0, DRAVOLI_SCREEN_WIDTH),
                    {"しおり　１", 260, 232, 120, 24, 1},
                    {"しおり　２", 260, 264, 120, 24, 2},
                    {"しおり　３", 260, 296, 120, 24, 3}},
                   3, 1, dravoli_bookmark_init_handler);
}

std::shared_ptr<Menu> dravoli_continue_prompt() {
  return make_menu({{"初めから始める", 236, 168, 168, 24, 1}, {"続きから始める", 236, 200, 168, 24, 2}}, 2, 1,
                   nullptr);
}

std::shared_ptr<Menu> dravoli_ingame_menu() {
  // Item 6 is reached by the pointer only: keys and host choice numbers stop at 5.
  return make_menu({{"文字を消す", 260, 104, 120, 24, 1},
                    {"ロードする", 260, 136, 120, 24, 2},
                    {"セーブする", 260, 168, 120, 24, 3},
                    {"シナリオ回想", 248, 200, 144, 24, 4},
                    {"一つ前の選択肢に戻る", 200, 232, 240, 24, 5},
                    {"ゲーム終了", 260, 264, 120, 24, 6}},
                   5, 0, dravoli_ingame_menu_handler);
}

std::shared_ptr<Menu> dravoli_confirm_dialog(std::string_view message) {
  return confirm_dialog(message, DRAVOLI_SCREEN_WIDTH);
}

MenuResult dravoli_title_menu_handler(EngineState& state, std::int32_t value) {
  switch (value) {
    case 1:
      return start_item(state);
    case 2: {
      const MenuResult chosen = run_nested_menu(state, dravoli_bookmark_init_menu(), true);
      return chosen.is_abort() ? chosen : MENU_STAYS;
    }
    case 3:
      return close_menu_after(state, transition_out(state, TITLE_TRANSITION), FLOW_STOP);
    default:
      return MENU_STAYS;
  }
}

MenuResult dravoli_bookmark_start_handler(EngineState& state, std::int32_t value) {
  dravoli_game(state).siori_no = value;
  load_dravoli_bookmark(state);
  if (const auto answer = ask_start_over(state, dravoli_continue_prompt(), FROM_THE_BEGINNING,
                                         dravoli_restart_save_point)) {
    return *answer;
  }
  return close_menu_after(state, clear_with_transition(state, START_TRANSITION), FLOW_NEW_RUN);
}

MenuResult dravoli_bookmark_init_handler(EngineState& state, std::int32_t value) {
  dravoli_game(state).siori_no = value;
  dravoli_clear_bookmark_state(state);
  save_dravoli_bookmark(state);
  return MenuResult::of_value(value);
}

MenuResult dravoli_ingame_menu_handler(EngineState& state, std::int32_t value) {
  switch (value) {
    case 1:
      return value_after(show_picture_until_input(state), 1);
    case 2:
      return load_menu_item(state, DRAVOLI_SCREEN_WIDTH, load_dravoli_bookmark, leave_menu);
    case 3:
      return save_menu_item(state, DRAVOLI_SCREEN_WIDTH, save_dravoli_bookmark);
    case 4:
      return value_after(view_backlog(state), 4);
    case 5:
      dravoli_back_to_select_point(state);
      return leave_menu(state, FLOW_NEW_RUN);
    case 6:
      return end_menu_item(state, DRAVOLI_SCREEN_WIDTH, leave_menu);
    default:
      return MenuResult::of_value(value);
  }
}

FlowCode dravoli_run_title_menu(EngineState& state) {
  const MenuResult result = run_nested_menu(state, dravoli_title_menu(), false);
  return result.is_abort() ? result.flow() : FLOW_GO_ON;
}

FlowCode dravoli_host_command(EngineState& state, std::string_view text) {
  if (text == "save") {
    save_dravoli_bookmark(state);
  } else if (text == "load") {
    // The loaded save point counts from the next run start.
    load_dravoli_bookmark(state);
  } else if (text == "image") {
    return show_picture_until_input(state);
  } else if (text == "select") {
    if (state.read_before) state.skip = true;
  } else if (text == "before") {
    dravoli_back_to_select_point(state);
  }
  return FLOW_GO_ON;
}

}  // namespace kovra
