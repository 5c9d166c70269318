/*
 * Builds the game's menus and carries out what is chosen in them or sent by the host. Each handler
 * is attached to its menu by make_menu, and the title and in-game handlers pass the choice to
 * shared engine code together with a table of this game's functions. The bookmark handlers, the
 * loader and the saver share siori_no in the game state, so it must be set before either of them
 * is called.
 */
#include "core/games/dravoli/dravoli_menus.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/effect/bookmark_menus.h"
#include "core/effect/click_wait.h"
#include "core/effect/scene_show.h"
#include "core/effect/timeline.h"
#include "core/engine/choice_menu.h"
#include "core/engine/game_menus.h"
#include "core/games/dravoli/dravoli_bookmark.h"
#include "core/games/dravoli/dravoli_opening.h"
#include "core/games/dravoli/dravoli_state.h"

namespace kovra {
namespace {

constexpr TransitionKind TITLE_TRANSITION = 3;
constexpr TransitionKind START_TRANSITION = 6;

// The backdrop of the bookmark menu comes in over the title.
FlowCode show_backdrop(EngineState& state) {
  // Three steps, filled in by index: load the picture, bring it in, end.
  Timeline backdrop(3);
  backdrop[0].op = TimelineOp::CALL;
  backdrop[0].fn = dravoli_load_image_step;
  backdrop[0].first = std::string("OP2_BACK.QKG");
  backdrop[1].op = TimelineOp::TRANSITION_IN;
  backdrop[1].transition = TITLE_TRANSITION;
  backdrop[2].op = TimelineOp::END_SKIP_TARGET;
  return run_timeline(state, backdrop);
}

// The screen is cleared with a fade before a chosen bookmark starts.
MenuResult start_run(EngineState& state, FlowCode code) {
  // The clearing runs first, and its result goes to close_menu_after along with the code the menu
  // should close with.
  return close_menu_after(state, clear_with_transition(state, START_TRANSITION), code);
}

constexpr TitleMenuGame TITLE_MENU = {show_backdrop, dravoli_bookmark_start_menu, dravoli_bookmark_init_menu};
constexpr IngameMenuGame INGAME_MENU = {DRAVOLI_SCREEN_WIDTH, load_dravoli_bookmark, save_dravoli_bookmark,
                                        dravoli_back_to_select_point};

}  // namespace

std::shared_ptr<Menu> dravoli_title_menu() {
  // Each item is text, x, y, width, height and value. The boxes are centred by hand on the
  // 640-pixel screen: 236 + 168 / 2 = 320, and 272 + 96 / 2 = 320.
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
  // The heading makes four lines, but the choices are still 1 to 3, so the key count stays 3.
  return make_menu({centred_menu_line("初期化するしおりを選択して下さい", 200, 0, DRAVOLI_SCREEN_WIDTH),
                    {"しおり　１", 260, 232, 120, 24, 1},
                    {"しおり　２", 260, 264, 120, 24, 2},
                    {"しおり　３", 260, 296, 120, 24, 3}},
                   3, 1, dravoli_bookmark_init_handler);
}

std::shared_ptr<Menu> dravoli_continue_prompt() {
  // No handler of its own: dravoli_bookmark_start_handler passes this prompt to
  // bookmark_start_choice.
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
  return title_menu_choice(state, value, TITLE_MENU);
}

MenuResult dravoli_bookmark_start_handler(EngineState& state, std::int32_t value) {
  // The loader takes no bookmark number, so the choice has to be stored first. The bookmark is
  // loaded before the prompt is handed over.
  dravoli_game(state).siori_no = value;
  load_dravoli_bookmark(state);
  return bookmark_start_choice(state, dravoli_continue_prompt(), dravoli_restart_save_point, start_run);
}

MenuResult dravoli_bookmark_init_handler(EngineState& state, std::int32_t value) {
  // Number, clear, save, in this order: the cleared state is what gets written to the chosen
  // bookmark. The values are 1 to 3, never 0, so returning one closes the menu.
  dravoli_game(state).siori_no = value;
  dravoli_clear_bookmark_state(state);
  save_dravoli_bookmark(state);
  return MenuResult::of_value(value);
}

MenuResult dravoli_ingame_menu_handler(EngineState& state, std::int32_t value) {
  return ingame_menu_choice(state, value, INGAME_MENU);
}

FlowCode dravoli_run_title_menu(EngineState& state) {
  const MenuResult result = run_nested_menu(state, dravoli_title_menu(), false);
  // An ordinary choice of any value means go on; only an abort carries its own code out.
  return result.is_abort() ? result.flow() : FLOW_GO_ON;
}

FlowCode dravoli_host_command(EngineState& state, std::string_view text) {
  if (text == "save") {
    // Saves to the bookmark siori_no names at this moment; the host cannot give another.
    save_dravoli_bookmark(state);
  } else if (text == "load") {
    // The loaded save point counts from the next run start.
    load_dravoli_bookmark(state);
  } else if (text == "image") {
    // The only command whose own flow code is returned; the others end in FLOW_GO_ON.
    return show_picture_until_input(state);
  } else if (text == "select") {
    // Skipping starts only when the current text was read before; otherwise the command does
    // nothing.
    if (state.read_before) state.skip = true;
  } else if (text == "before") {
    dravoli_back_to_select_point(state);
  }
  return FLOW_GO_ON;
}

}  // namespace kovra
