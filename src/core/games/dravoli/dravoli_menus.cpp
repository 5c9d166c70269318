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
#include "core/games/dravoli/dravoli_bookmark.h"
#include "core/games/dravoli/dravoli_opening.h"
#include "core/games/dravoli/dravoli_state.h"

namespace kovra {
namespace {

constexpr TransitionKind TITLE_TRANSITION = 3;
constexpr TransitionKind LEAVE_TRANSITION = 4;
constexpr TransitionKind START_TRANSITION = 6;

constexpr std::int32_t YES = 1;
constexpr std::int32_t CANCELLED = -1;
constexpr std::int32_t FROM_THE_BEGINNING = 1;

constexpr MenuResult STAY = MenuResult::of_value(0);

// Every nested menu keeps the caller's WaitKind when it ends with a value.
MenuResult run_menu(EngineState& state, std::shared_ptr<Menu> menu, bool cancel_allowed) {
  const WaitKind kind = state.wait_kind;
  const MenuResult result = run_choice_menu(state, std::move(menu), cancel_allowed);
  if (!result.is_abort()) state.wait_kind = kind;
  return result;
}

std::shared_ptr<Menu> make_menu(std::vector<MenuItem> items, std::int32_t highest, std::int32_t default_id,
                                MenuResult (*handler)(EngineState&, std::int32_t)) {
  auto menu = std::make_shared<Menu>();
  menu->items = std::move(items);
  if (handler != nullptr) menu->on_choice = handler;
  menu->option_count = highest;
  menu->default_option = default_id;
  return menu;
}

std::int32_t characters(std::string_view utf8) {
  return static_cast<std::int32_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A caption of c characters centred on the 640-pixel screen.
MenuItem centred_caption(std::string_view text, std::int32_t y) {
  const std::int32_t w = 24 * characters(text);
  return MenuItem{std::string(text), (640 - w) / 2, y, w, 24, 0};
}

MenuResult pass_up(FlowCode code) { return MenuResult::of_abort(code); }

// Erases the screen before a new run or the title.
FlowCode screen_exit(EngineState& state, TransitionKind kind) { return clear_with_transition(state, kind); }

MenuResult leave_menu(EngineState& state, FlowCode code) {
  const FlowCode r = screen_exit(state, LEAVE_TRANSITION);
  if (!r.goes_on()) return pass_up(r);
  return close_menu_with_result(state, code);
}

MenuResult confirm(EngineState& state, std::string_view message) {
  return run_menu(state, dravoli_confirm_dialog(message), true);
}

MenuResult load_item(EngineState& state) {
  const MenuResult answer = confirm(state, "ロードします。");
  if (answer.is_abort()) return answer;
  if (answer.value() == CANCELLED) return STAY;
  if (answer.value() != YES) return MenuResult::of_value(2);
  load_dravoli_bookmark(state);
  return leave_menu(state, FLOW_NEW_RUN);
}

MenuResult save_item(EngineState& state) {
  const MenuResult answer = confirm(state, "セーブします。");
  if (answer.is_abort()) return answer;
  if (answer.value() == CANCELLED) return STAY;
  if (answer.value() == YES) save_dravoli_bookmark(state);
  return MenuResult::of_value(3);
}

MenuResult end_item(EngineState& state) {
  const MenuResult answer = confirm(state, "終了します。");
  if (answer.is_abort()) return answer;
  if (answer.value() == CANCELLED) return STAY;
  if (answer.value() != YES) return MenuResult::of_value(6);
  return leave_menu(state, FLOW_TITLE);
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
  if (!r.goes_on()) return pass_up(r);
  const MenuResult chosen = run_menu(state, dravoli_bookmark_start_menu(), true);
  if (chosen.is_abort()) return chosen;
  return chosen.value() > 0 ? MenuResult::of_value(1) : STAY;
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
  return make_menu({centred_caption("初期化するしおりを選択して下さい", 200),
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
  return make_menu({centred_caption(message, 136),
                    {"よろしいですか？", 224, 168, 192, 24, 0},
                    {"はい", 296, 232, 48, 24, 1},
                    {"いいえ", 284, 264, 72, 24, 2}},
                   2, 0, nullptr);
}

MenuResult dravoli_title_menu_handler(EngineState& state, std::int32_t value) {
  switch (value) {
    case 1:
      return start_item(state);
    case 2: {
      const MenuResult chosen = run_menu(state, dravoli_bookmark_init_menu(), true);
      return chosen.is_abort() ? chosen : STAY;
    }
    case 3: {
      const FlowCode r = transition_out(state, TITLE_TRANSITION);
      if (!r.goes_on()) return pass_up(r);
      return close_menu_with_result(state, FLOW_STOP);
    }
    default:
      return STAY;
  }
}

MenuResult dravoli_bookmark_start_handler(EngineState& state, std::int32_t value) {
  dravoli_game(state).siori_no = value;
  load_dravoli_bookmark(state);
  if (state.save_point.scn != 0) {
    const MenuResult answer = run_menu(state, dravoli_continue_prompt(), true);
    if (answer.is_abort()) return answer;
    if (answer.value() == CANCELLED) return STAY;
    if (answer.value() == FROM_THE_BEGINNING) dravoli_restart_save_point(state);
  }
  const FlowCode r = screen_exit(state, START_TRANSITION);
  if (!r.goes_on()) return pass_up(r);
  return close_menu_with_result(state, FLOW_NEW_RUN);
}

MenuResult dravoli_bookmark_init_handler(EngineState& state, std::int32_t value) {
  dravoli_game(state).siori_no = value;
  dravoli_clear_bookmark_state(state);
  save_dravoli_bookmark(state);
  return MenuResult::of_value(value);
}

MenuResult dravoli_ingame_menu_handler(EngineState& state, std::int32_t value) {
  switch (value) {
    case 1: {
      const FlowCode r = show_picture_until_input(state);
      if (!r.goes_on()) return pass_up(r);
      return MenuResult::of_value(1);
    }
    case 2:
      return load_item(state);
    case 3:
      return save_item(state);
    case 4: {
      const FlowCode r = view_backlog(state);
      if (!r.goes_on()) return pass_up(r);
      return MenuResult::of_value(4);
    }
    case 5:
      dravoli_back_to_select_point(state);
      return leave_menu(state, FLOW_NEW_RUN);
    case 6:
      return end_item(state);
    default:
      return MenuResult::of_value(value);
  }
}

FlowCode dravoli_run_title_menu(EngineState& state) {
  const WaitKind kind = state.wait_kind;
  const MenuResult result = run_choice_menu(state, dravoli_title_menu(), false);
  if (result.is_abort()) return result.flow();
  state.wait_kind = kind;
  return FLOW_GO_ON;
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
