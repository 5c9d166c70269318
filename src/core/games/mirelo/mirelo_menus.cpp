#include "core/games/mirelo/mirelo_menus.h"

#include <algorithm>

#include "core/effect/click_wait.h"
#include "core/effect/scene_show.h"
#include "core/effect/transitions.h"
#include "core/engine/backlog.h"
#include "core/engine/choice_menu.h"
#include "core/engine/resources.h"
#include "core/games/mirelo/mirelo_bookmark.h"
#include "core/games/mirelo/mirelo_state.h"

namespace kovra {
namespace {

constexpr TransitionKind TITLE_TRANSITION = 3;
constexpr TransitionKind LEAVE_TRANSITION = 4;

// Confirmation outcomes.
constexpr std::int32_t YES = 1;
constexpr std::int32_t NO = 2;
constexpr std::int32_t CANCELLED = -1;

// The menus of this game keep the caller's WaitKind across a menu that ends with a value.
MenuResult run_menu(EngineState& state, std::shared_ptr<Menu> menu, bool cancel_allowed) {
  const WaitKind kind = state.wait_kind;
  const MenuResult result = run_choice_menu(state, std::move(menu), cancel_allowed);
  if (!result.is_abort()) state.wait_kind = kind;
  return result;
}

std::shared_ptr<Menu> make_menu(std::vector<MenuItem> items, std::int32_t option_count, std::int32_t default_option,
                                MenuResult (*handler)(EngineState&, std::int32_t)) {
  auto menu = std::make_shared<Menu>();
  menu->items = std::move(items);
  if (handler != nullptr) menu->on_choice = handler;
  menu->option_count = option_count;
  menu->default_option = default_option;
  return menu;
}

std::int32_t code_points(std::string_view utf8) {
  return static_cast<std::int32_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A line of n characters centred on the 640-pixel screen.
MenuItem centred_line(std::string_view text, std::int32_t y, std::int32_t value) {
  const std::int32_t w = 24 * code_points(text);
  return MenuItem{std::string(text), (640 - w) / 2, y, w, 24, value};
}

void zero_new_game_flags(MireloFlags& flags) {
  for (std::size_t i : {2, 3, 4, 5, 6, 9, 10, 11, 12, 13}) flags[i] = 0;
}

MenuResult pass_up(FlowCode code) { return MenuResult::of_abort(code); }

// The erase before a new run or the title: instant while skipping, else transition kind 4.
FlowCode clear_screen(EngineState& state) { return clear_with_transition(state, LEAVE_TRANSITION); }

MenuResult confirm(EngineState& state, std::string_view message) {
  return run_menu(state, mirelo_confirm_dialog(message), true);
}

MenuResult load_item(EngineState& state) {
  const MenuResult answer = confirm(state, "ロードします。");
  if (answer.is_abort()) return answer;
  if (answer.value() == CANCELLED) return MenuResult::of_value(0);
  if (answer.value() != YES) return MenuResult::of_value(2);
  load_mirelo_bookmark(state);
  const FlowCode r = clear_screen(state);
  if (!r.goes_on()) return pass_up(r);
  return close_menu_with_result(state, FLOW_NEW_RUN);
}

MenuResult save_item(EngineState& state) {
  const MenuResult answer = confirm(state, "セーブします。");
  if (answer.is_abort()) return answer;
  if (answer.value() == CANCELLED) return MenuResult::of_value(0);
  if (answer.value() == YES) save_mirelo_bookmark(state);
  return MenuResult::of_value(3);
}

MenuResult previous_choice_item(EngineState& state) {
  MireloGameState& game = mirelo_game(state);
  state.save_point = state.select_point;
  game.savepoint_flags = game.selectpoint_flags;
  const FlowCode r = clear_screen(state);
  if (!r.goes_on()) return pass_up(r);
  return close_menu_with_result(state, FLOW_NEW_RUN);
}

MenuResult end_item(EngineState& state) {
  const MenuResult answer = confirm(state, "終了します。");
  if (answer.is_abort()) return answer;
  if (answer.value() == CANCELLED) return MenuResult::of_value(0);
  if (answer.value() != YES) return MenuResult::of_value(6);
  const FlowCode r = clear_screen(state);
  if (!r.goes_on()) return pass_up(r);
  return close_menu_with_result(state, FLOW_TITLE);
}

const std::string* text_argument(const TimelineArg& arg) { return std::get_if<std::string>(&arg); }

std::string_view name_of(const TimelineArg& arg) {
  const std::string* name = text_argument(arg);
  return name != nullptr ? std::string_view(*name) : std::string_view();
}

}  // namespace

std::shared_ptr<Menu> mirelo_title_menu() {
  return make_menu({{"ゲームを始める", 236, 232, 168, 24, 1},
                    {"しおりの初期化", 236, 264, 168, 24, 2},
                    {"終了する", 272, 296, 96, 24, 3}},
                   3, 1, mirelo_title_menu_handler);
}

std::shared_ptr<Menu> mirelo_bookmark_menu() {
  return make_menu({{"しおり　１", 260, 168, 120, 24, 1},
                    {"しおり　２", 260, 200, 120, 24, 2},
                    {"しおり　３", 260, 232, 120, 24, 3}},
                   3, 1, mirelo_bookmark_start_handler);
}

std::shared_ptr<Menu> mirelo_start_over_menu() {
  return make_menu({{"初めから始める", 236, 168, 168, 24, 1}, {"続きから始める", 236, 200, 168, 24, 2}}, 2, 1,
                   nullptr);
}

std::shared_ptr<Menu> mirelo_bookmark_init_menu() {
  return make_menu({centred_line("初期化するしおりを選択して下さい", 200, 0),
                    {"しおり　１", 260, 232, 120, 24, 1},
                    {"しおり　２", 260, 264, 120, 24, 2},
                    {"しおり　３", 260, 296, 120, 24, 3}},
                   3, 1, mirelo_bookmark_init_handler);
}

std::shared_ptr<Menu> mirelo_ingame_menu() {
  return make_menu({{"文字を消す", 260, 104, 120, 24, 1},
                    {"ロードする", 260, 136, 120, 24, 2},
                    {"セーブする", 260, 168, 120, 24, 3},
                    {"シナリオ回想", 248, 200, 144, 24, 4},
                    {"一つ前の選択肢に戻る", 200, 232, 240, 24, 5},
                    {"ゲーム終了", 260, 264, 120, 24, 6}},
                   6, 0, mirelo_ingame_menu_handler);
}

std::shared_ptr<Menu> mirelo_confirm_dialog(std::string_view message) {
  return make_menu({centred_line(message, 136, 0),
                    {"よろしいですか？", 224, 168, 192, 24, 0},
                    {"はい", 296, 232, 48, 24, YES},
                    {"いいえ", 284, 264, 72, 24, NO}},
                   2, 0, nullptr);
}

FlowCode mirelo_title(EngineState& state) {
  Timeline title(5);
  title[0].op = TimelineOp::CALL;
  title[0].fn = mirelo_load_image_step;
  title[0].first = std::string("TITLE0.QKG");
  title[1].op = TimelineOp::CALL;
  title[1].fn = mirelo_keyed_overlay_step;
  title[1].first = std::string("TITLE.QKG");
  title[2].op = TimelineOp::TRANSITION_IN;
  title[2].transition = TITLE_TRANSITION;
  title[3].op = TimelineOp::CLICK_WAIT;
  title[4].op = TimelineOp::END_SKIP_TARGET;
  const FlowCode r = run_timeline(state, title);
  if (!r.goes_on()) return r;
  return mirelo_run_title_menu(state);
}

FlowCode mirelo_run_title_menu(EngineState& state) {
  const MenuResult result = run_menu(state, mirelo_title_menu(), false);
  // Every way out of the title menu is an abort code; should it ever end with a value, the
  // title is shown again.
  return result.is_abort() ? result.flow() : FLOW_TITLE;
}

MenuResult mirelo_title_menu_handler(EngineState& state, std::int32_t value) {
  switch (value) {
    case 1: {
      const FlowCode r = transition_out(state, TITLE_TRANSITION);
      if (!r.goes_on()) return pass_up(r);
      const MenuResult chosen = run_menu(state, mirelo_bookmark_menu(), true);
      if (chosen.is_abort()) return chosen;
      return MenuResult::of_value(0);
    }
    case 2: {
      const MenuResult chosen = run_menu(state, mirelo_bookmark_init_menu(), true);
      if (chosen.is_abort()) return chosen;
      return MenuResult::of_value(0);
    }
    case 3: {
      const FlowCode r = transition_out(state, TITLE_TRANSITION);
      if (!r.goes_on()) return pass_up(r);
      return close_menu_with_result(state, FLOW_STOP);
    }
    default:
      return MenuResult::of_value(0);
  }
}

MenuResult mirelo_bookmark_start_handler(EngineState& state, std::int32_t value) {
  MireloGameState& game = mirelo_game(state);
  game.siori_no = value;
  load_mirelo_bookmark(state);
  if (state.save_point.scn != 0) {
    const MenuResult answer = run_menu(state, mirelo_start_over_menu(), true);
    if (answer.is_abort()) return answer;
    if (answer.value() == CANCELLED) return MenuResult::of_value(0);
    if (answer.value() == 1) {
      // Start over in memory only: the file keeps its content until the next save.
      state.save_point = mirelo_fresh_save_point();
      zero_new_game_flags(game.savepoint_flags);
    }
  }
  return close_menu_with_result(state, FLOW_NEW_RUN);
}

MenuResult mirelo_bookmark_init_handler(EngineState& state, std::int32_t value) {
  mirelo_game(state).siori_no = value;
  mirelo_reset_bookmark_state(state);
  save_mirelo_bookmark(state);
  return MenuResult::of_value(value);
}

MenuResult mirelo_ingame_menu_handler(EngineState& state, std::int32_t value) {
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
      return previous_choice_item(state);
    case 6:
      return end_item(state);
    default:
      return MenuResult::of_value(0);
  }
}

TimelineStepResult mirelo_load_image_step(EngineState& state, TimelineCursor&, const TimelineArg& name,
                                          const TimelineArg&) {
  state.background = IndexedImage{};
  load_image_into(state, name_of(name), state.background);
  image_put_on_canvas(state.background, state.canvas, state.canvas.fill);
  const std::int32_t count = std::clamp(state.canvas.palette_count, 0, PALETTE_SIZE);
  for (std::int32_t i = 0; i < count; ++i) {
    const Rgb c = state.canvas.palette[static_cast<std::size_t>(i)];
    state.display.palette[static_cast<std::size_t>(i)] = (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
  }
  return {false, 1};
}

TimelineStepResult mirelo_keyed_overlay_step(EngineState& state, TimelineCursor&, const TimelineArg& name,
                                             const TimelineArg&) {
  if (const auto picture = load_image(state, name_of(name))) image_blit_keyed(*picture, state.canvas, 0, 0);
  return {false, 1};
}

}  // namespace kovra
