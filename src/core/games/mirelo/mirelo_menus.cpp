/*
 * Builds the game's menus and handles what the player picks in them. The title draws its pictures
 * through a timeline, then runs the title menu, whose choices lead on to the bookmark menus.
 * Handlers that work on a slot store its number in siori_no first, because loading and saving take
 * the file name from it. The shared menu logic is called with small tables of this game's
 * functions.
 */
#include "core/games/mirelo/mirelo_menus.h"

#include <algorithm>

#include "core/effect/bookmark_menus.h"
#include "core/effect/timeline_steps.h"
#include "core/effect/transitions.h"
#include "core/engine/choice_menu.h"
#include "core/engine/game_menus.h"
#include "core/engine/resources.h"
#include "core/games/mirelo/mirelo_bookmark.h"
#include "core/games/mirelo/mirelo_state.h"

namespace kovra {
namespace {

constexpr TransitionKind TITLE_TRANSITION = 3;

// Slots 0, 1, 7 and 8 keep their values, so starting over retains more than initialising a
// bookmark, which keeps slot 1 alone.
void zero_new_game_flags(MireloFlags& flags) {
  for (std::size_t i : {2, 3, 4, 5, 6, 9, 10, 11, 12, 13}) flags[i] = 0;
}

// Start over in memory only: the file keeps its content until the next save.
void start_over(EngineState& state) {
  state.save_point = mirelo_fresh_save_point();
  zero_new_game_flags(mirelo_game(state).savepoint_flags);
}

// Point and flags are copied together, since flags from another moment would not fit the scene.
// Live flags are left alone.
void back_to_select_point(EngineState& state) {
  MireloGameState& game = mirelo_game(state);
  state.save_point = state.select_point;
  game.savepoint_flags = game.selectpoint_flags;
}

// The title is erased before the bookmark menu comes up.
FlowCode erase_title(EngineState& state) { return transition_out(state, TITLE_TRANSITION); }

// Both tables are filled by position, so the order must match the fields of TitleMenuGame and
// IngameMenuGame. Two neighbours of the same type could be swapped without a compile error.
constexpr TitleMenuGame TITLE_MENU = {erase_title, mirelo_bookmark_menu, mirelo_bookmark_init_menu};
constexpr IngameMenuGame INGAME_MENU = {MIRELO_SCREEN_WIDTH, load_mirelo_bookmark, save_mirelo_bookmark,
                                        back_to_select_point};

}  // namespace

// Lines are centred by hand at 24 pixels a character: seven characters are 168 wide, and (640 -
// 168) / 2 gives x 236. A changed label needs a new x and width. Rows lie 32 apart.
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
  // No handler is attached, as mirelo_bookmark_start_handler passes this menu to
  // bookmark_start_choice together with the start_over action.
  return make_menu({{"初めから始める", 236, 168, 168, 24, 1}, {"続きから始める", 236, 200, 168, 24, 2}}, 2, 1,
                   nullptr);
}

std::shared_ptr<Menu> mirelo_bookmark_init_menu() {
  // The heading is a fourth line, yet the count passed below stays 3, the number of lines that
  // stand for a slot.
  return make_menu({centred_menu_line("初期化するしおりを選択して下さい", 200, 0, MIRELO_SCREEN_WIDTH),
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
  return confirm_dialog(message, MIRELO_SCREEN_WIDTH);
}

FlowCode mirelo_title(EngineState& state) {
  // The order matters: the first step puts the background on the canvas and sets the display
  // palette, the second draws the lettering picture over it, and only then does the transition
  // bring the result in.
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
  // An abort during the pictures or the click wait ends the title here, before the menu is built.
  if (!r.goes_on()) return r;
  return mirelo_run_title_menu(state);
}

FlowCode mirelo_run_title_menu(EngineState& state) {
  const MenuResult result = run_nested_menu(state, mirelo_title_menu(), false);
  // Every way out of the title menu is an abort code; should it ever end with a value, the
  // title is shown again.
  return result.is_abort() ? result.flow() : FLOW_TITLE;
}

MenuResult mirelo_title_menu_handler(EngineState& state, std::int32_t value) {
  return title_menu_choice(state, value, TITLE_MENU);
}

MenuResult mirelo_bookmark_start_handler(EngineState& state, std::int32_t value) {
  // The slot must be set before the load, which builds the file name from it.
  mirelo_game(state).siori_no = value;
  load_mirelo_bookmark(state);
  // Play starts from the loaded save point without clearing the screen.
  return bookmark_start_choice(state, mirelo_start_over_menu(), start_over, close_menu_with_result);
}

MenuResult mirelo_bookmark_init_handler(EngineState& state, std::int32_t value) {
  mirelo_game(state).siori_no = value;
  // The old file is not read first, so the slot 1 flag that the reset keeps is the one in memory,
  // and that value goes into the new file.
  mirelo_reset_bookmark_state(state);
  save_mirelo_bookmark(state);
  return MenuResult::of_value(value);
}

MenuResult mirelo_ingame_menu_handler(EngineState& state, std::int32_t value) {
  return ingame_menu_choice(state, value, INGAME_MENU);
}

TimelineStepResult mirelo_load_image_step(EngineState& state, TimelineCursor&, const TimelineArg& name,
                                          const TimelineArg&) {
  // The background is emptied before loading, so a missing picture cannot leave the previous one
  // in place.
  state.background = IndexedImage{};
  load_image_into(state, timeline_text(name), state.background);
  image_put_on_canvas(state.background, state.canvas, state.canvas.fill);
  // The clamp keeps the loop inside the palette arrays whatever count the canvas carries. Display
  // entries from the count upwards keep their colours.
  const std::int32_t count = std::clamp(state.canvas.palette_count, 0, PALETTE_SIZE);
  for (std::int32_t i = 0; i < count; ++i) {
    const Rgb c = state.canvas.palette[static_cast<std::size_t>(i)];
    // Packs a colour as 0xRRGGBB: {0x33, 0x44, 0x44} becomes 0x334444.
    state.display.palette[static_cast<std::size_t>(i)] = (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
  }
  return {false, 1};
}

TimelineStepResult mirelo_keyed_overlay_step(EngineState& state, TimelineCursor&, const TimelineArg& name,
                                             const TimelineArg&) {
  // Only the canvas is drawn on, so state.background stays without the overlay. The picture's own
  // palette is not loaded, so its pixel indices show in the colours already on display.
  if (const auto picture = load_image(state, timeline_text(name))) image_blit_keyed(*picture, state.canvas, 0, 0);
  return {false, 1};
}

}  // namespace kovra
