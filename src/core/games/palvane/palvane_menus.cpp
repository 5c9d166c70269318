/*
 * Builds the title and in-game menus and carries out what is picked in them. Both lead to the same
 * five-row bookmark picker, which gets its meaning from the handler and the drawer passed to it.
 * Handlers answer with a value, with MENU_STAYS to keep the menu open, or with an abort code that
 * is passed outwards through the nested menus. Starting or loading a game sets the save point
 * first, then clears the screen and closes the menu with FLOW_NEW_RUN. Menu texts are EUC-JP where
 * digits are patched in by byte position.
 */
#include "core/games/palvane/palvane_menus.h"

#include <string>

#include "core/effect/scene_show.h"
#include "core/effect/transitions.h"
#include "core/encoding/text_codec.h"
#include "core/engine/backlog.h"
#include "core/engine/choice_menu.h"
#include "core/engine/compose.h"
#include "core/engine/frame_tick.h"
#include "core/engine/game_menus.h"
#include "core/games/palvane/palvane_bookmark.h"
#include "core/games/palvane/palvane_calendar.h"
#include "core/games/palvane/palvane_local_time.h"
#include "core/games/palvane/palvane_state.h"
#include "core/games/palvane/palvane_text.h"
#include "core/screen/display.h"

namespace kovra {
namespace {

// The first erase is used when a game starts from the title, the second when a running scene is
// left.
constexpr TransitionKind START_ERASE = 6;
constexpr TransitionKind LEAVE_ERASE = 4;
constexpr std::int32_t CONTINUE = 1;
constexpr std::int32_t FROM_START = 2;
// These two are text styles for the drawing calls; the three colours below are for the picker's
// frames and equal the shadow, link and text colours of PALVANE_PROFILE.
constexpr std::int32_t HIGHLIGHT = 0;
constexpr std::int32_t PLAIN = 1;
constexpr std::int32_t SHADOW_COLOUR = 232;
constexpr std::int32_t PLAIN_COLOUR = 233;
constexpr std::int32_t HIGHLIGHT_COLOUR = 234;

// Asks whether all bookmarks may be reset. Yes has the value 1 and no the value 2.
std::shared_ptr<Menu> initialise_all_menu() {
  return make_menu({centred_menu_line("全てのしおりを初期化します", 296, 0, PALVANE_SCREEN_WIDTH),
                    {"よろしいですか？", 224, 328, 192, 24, 0},
                    {"はい", 296, 360, 48, 24, 1},
                    {"いいえ", 284, 392, 72, 24, 2}},
                   2, 2);
}

// Clears the screen before a new run: at once while skipping, else with the erase transition.
MenuResult leave_and_close(EngineState& state, TransitionKind kind, FlowCode code) {
  return close_menu_after(state, clear_with_transition(state, kind), code);
}

MenuResult leave_menu(EngineState& state, FlowCode code) { return leave_and_close(state, LEAVE_ERASE, code); }

MenuResult run_picker(EngineState& state, MenuHandler handler, MenuDrawer drawer) {
  return run_nested_menu(state, make_menu(palvane_bookmark_picker_items(), 5, 0, handler, drawer), true);
}

// `closes_with` after a value above 0 closed the picker; stay after a cancel.
MenuResult picker_item(EngineState& state, MenuHandler handler, MenuDrawer drawer, std::int32_t closes_with) {
  // The picker's drawer takes the dates from the game state, so they have to be read before it
  // opens.
  palvane_read_bookmark_times(state);
  const MenuResult picked = run_picker(state, handler, drawer);
  if (picked.is_abort()) return picked;
  return picked.value() > 0 ? MenuResult::of_value(closes_with) : MENU_STAYS;
}

// Encodes one fresh bookmark and writes the same bytes to every slot, replacing what was there.
// Apart from the story day and weekday, its variables are zero.
void write_new_game_bookmarks(EngineState& state) {
  ScenePoint point = palvane_fresh_save_point();
  PalvaneVars vars{};
  vars[STORY_DAY_VAR] = NEW_GAME_STORY_DAY;
  vars[WEEKDAY_VAR] = NEW_GAME_WEEKDAY;
  const std::vector<std::uint8_t> bytes = encode_palvane_bookmark(point, vars);
  for (std::int32_t n = 1; n <= static_cast<std::int32_t>(PALVANE_BOOKMARKS); ++n) {
    // Bookmarks are numbered from 1, but the path function is called with numbers from 0.
    palvane_write_file(palvane_slot_path(state, n - 1), bytes);
  }
}

MenuResult hide_text(EngineState& state) {
  state.window_hidden = true;
  // Drops the click that picked this menu item; otherwise the loop below would end at once.
  state.click = false;
  state.cancel = false;
  state.text_shown = false;
  FlowCode r = show_faded_in(state);
  if (!r.goes_on()) return MenuResult::of_abort(r);
  // Also ends when window_hidden is cleared during a frame.
  while (state.window_hidden && !state.click && !state.cancel && !state.skip) {
    r = frame_tick(state, true);
    if (!r.goes_on()) return MenuResult::of_abort(r);
  }
  // The input that brought the text back is used up here, so that it does not act on the text as
  // well.
  state.click = false;
  state.cancel = false;
  state.window_hidden = false;
  r = dim_for_text(state);
  if (!r.goes_on()) return MenuResult::of_abort(r);
  return MenuResult::of_value(1);
}

// The save point and its variables are replaced together, since a new run starts from the pair.
// The "before" host command copies the same pair but starts no run.
MenuResult back_to_previous_choice(EngineState& state) {
  PalvaneGameState& game = palvane_game(state);
  state.save_point = state.select_point;
  game.savepoint_vars = game.selectpoint_vars;
  return leave_and_close(state, LEAVE_ERASE, FLOW_NEW_RUN);
}

void draw_heading(EngineState& state, std::string_view heading) {
  draw_ui_text(state, state.page().rows[0].x_origin + 48, 8, heading, HIGHLIGHT);
}

// Each kana, kanji and full-width digit takes two bytes here, which lets callers patch digits at
// fixed offsets.
std::vector<std::uint8_t> euc_bytes(std::string_view utf8) {
  const std::string euc = encode_euc_jp(utf8);
  return std::vector<std::uint8_t>(euc.begin(), euc.end());
}

}  // namespace

// The items are start the game, reset the bookmarks and quit; their values are the ones
// palvane_title_menu_handler tests.
std::shared_ptr<Menu> palvane_title_menu() {
  return make_menu({{"ゲームを始める", 236, 264, 168, 24, 1},
                    {"しおりの初期化", 236, 296, 168, 24, 2},
                    {"終了する", 272, 328, 96, 24, 3}},
                   3, 1, palvane_title_menu_handler);
}

// The items are hide the text, load, save, scenario backlog, back to the previous choice and quit,
// numbered as in the handler's switch.
std::shared_ptr<Menu> palvane_ingame_menu() {
  return make_menu({{"文字を消す", 260, 168, 120, 24, 1},
                    {"ロードする", 260, 200, 120, 24, 2},
                    {"セーブする", 260, 232, 120, 24, 3},
                    {"シナリオ回想", 248, 264, 144, 24, 4},
                    {"一つ前の選択肢に戻る", 200, 296, 240, 24, 5},
                    {"ゲーム終了", 260, 328, 120, 24, 6}},
                   6, 0, palvane_ingame_menu_handler, palvane_ingame_menu_draw);
}

// Labels are empty because palvane_draw_bookmark_list paints the rows, and its frames must match
// these rectangles. Rows start every 86 pixels and are 82 high, so the last covers y 384 to 465.
// The value k + 1 is the bookmark number.
std::vector<MenuItem> palvane_bookmark_picker_items() {
  std::vector<MenuItem> items;
  for (std::int32_t k = 0; k < 5; ++k) items.push_back(MenuItem{"", 64, 40 + 86 * k, 512, 82, k + 1});
  return items;
}

MenuResult palvane_title_menu_handler(EngineState& state, std::int32_t value) {
  if (value == 3) return close_menu_with_result(state, FLOW_STOP);
  if (value == 1) return picker_item(state, palvane_bookmark_start_handler, palvane_draw_load_picker, 1);
  if (value == 2) {
    palvane_read_bookmark_times(state);
    const MenuResult answer = run_nested_menu(state, initialise_all_menu(), true);
    if (answer.is_abort()) return answer;
    if (answer.value() == CONFIRM_YES) write_new_game_bookmarks(state);
  }
  return MENU_STAYS;
}

// Loads the bookmark before asking whether to continue or start from the beginning. An answer from
// ask_start_over ends the handler; without one the new run begins.
MenuResult palvane_bookmark_start_handler(EngineState& state, std::int32_t n) {
  load_palvane_system_file(state);
  load_palvane_bookmark(state, n);
  const std::shared_ptr<Menu> prompt =
      make_menu({{"続きから始める", 236, 264, 168, 24, CONTINUE}, {"初めから始める", 236, 296, 168, 24, FROM_START}}, 2, 1);
  if (const auto answer = ask_start_over(state, prompt, FROM_START, reset_palvane_savepoint)) return *answer;
  return leave_and_close(state, START_ERASE, FLOW_NEW_RUN);
}

// A cancel or a no leaves the picker on the bookmark picked.
MenuResult palvane_load_picker_select(EngineState& state, std::int32_t n) {
  return confirmed_item(state, "ロードします。", PALVANE_SCREEN_WIDTH, {n, n}, [&] {
    // The files are read inside the callback, so that declining leaves the current state as it
    // was.
    load_palvane_system_file(state);
    load_palvane_bookmark(state, n);
    return leave_and_close(state, LEAVE_ERASE, FLOW_NEW_RUN);
  });
}

MenuResult palvane_save_picker_select(EngineState& state, std::int32_t n) {
  return confirmed_item(state, "セーブします。", PALVANE_SCREEN_WIDTH, {n, n}, [&] {
    save_palvane_bookmark(state, n);
    // n is at least 1, and a value above 0 is what tells picker_item that a bookmark was chosen.
    return MenuResult::of_value(n);
  });
}

MenuResult palvane_ingame_menu_handler(EngineState& state, std::int32_t value) {
  switch (value) {
    case 1:
      return hide_text(state);
    case 2:
      return picker_item(state, palvane_load_picker_select, palvane_draw_load_picker, 2);
    case 3:
      return picker_item(state, palvane_save_picker_select, palvane_draw_save_picker, 3);
    case 4:
      return value_after(view_backlog(state), 4);
    case 5:
      return back_to_previous_choice(state);
    case 6:
      return end_menu_item(state, PALVANE_SCREEN_WIDTH, leave_menu);
    default:
      return MenuResult::of_value(value);
  }
}

// Writes 25 as A3 B2 A3 B5 and 7 as A1 A1 A3 B7. Both bytes are digits only for values up to 99,
// and a buffer under four bytes is left alone.
void palvane_put_fullwidth_number(std::span<std::uint8_t> buffer, std::int32_t v) {
  if (buffer.size() < 4) return;
  if (v <= -10 || v >= 10) {
    buffer[0] = 0xA3;
    buffer[1] = static_cast<std::uint8_t>(0xB0 + v / 10);
  } else {
    buffer[0] = 0xA1;
    buffer[1] = 0xA1;
  }
  buffer[2] = 0xA3;
  buffer[3] = static_cast<std::uint8_t>(0xB0 + v % 10);
}

void palvane_ingame_menu_draw(EngineState& state, std::span<const MenuItem> items) {
  std::vector<std::uint8_t> date = euc_bytes("　０月　０日　");
  const auto [month, day] = palvane_story_date(palvane_game(state).vars[STORY_DAY_VAR]);
  palvane_put_fullwidth_number(std::span(date).subspan(0), month);
  palvane_put_fullwidth_number(std::span(date).subspan(6), day);
  // Seven characters of 24 pixels are 168 wide, so on a 640-pixel screen the line starts at x =
  // 236.
  const auto chars = static_cast<std::int32_t>(date.size() / 2);
  draw_text_at(state, (state.profile->screen_width - 24 * chars) / 2, 104, date, HIGHLIGHT);
  for (const MenuItem& item : items) {
    draw_ui_text(state, item.x, item.y, item.label, item.value == state.selection ? HIGHLIGHT : PLAIN);
  }
}

void palvane_draw_load_picker(EngineState& state, std::span<const MenuItem>) {
  draw_heading(state, "ロードするしおりを選択してください");
  palvane_draw_bookmark_list(state);
}

void palvane_draw_save_picker(EngineState& state, std::span<const MenuItem>) {
  draw_heading(state, "セーブするしおりを選択してください");
  palvane_draw_bookmark_list(state);
}

void palvane_draw_bookmark_list(EngineState& state) {
  std::vector<std::uint8_t> label =
      euc_bytes(std::string("しおり　０　") + std::string(PROTAGONIST_NAMES[PROTAGONIST_NICKNAME]));
  std::vector<std::uint8_t> date = euc_bytes("　０月　０日　０時　０分");
  const PalvaneGameState& game = palvane_game(state);
  for (std::int32_t k = 0; k < 5; ++k) {
    const std::int32_t e = 86 * k;
    // Byte 9 is the low byte of the full-width zero, the fifth character. Raising it once per row
    // turns it into 1 to 5.
    label[9] = static_cast<std::uint8_t>(label[9] + 1);
    const std::int64_t t = game.bookmark_times[static_cast<std::size_t>(k)];
    // The offset is looked up for each bookmark's own time, so summer and winter dates in one list
    // can differ.
    const PalvaneLocalTime local = palvane_local_fields(t, palvane_tzif_utc_offset(t));
    // Each field is three characters long, blank, digit and unit, so the numbers start at bytes 0,
    // 6, 12 and 18.
    palvane_put_fullwidth_number(std::span(date).subspan(0), local.month);
    palvane_put_fullwidth_number(std::span(date).subspan(6), local.day);
    palvane_put_fullwidth_number(std::span(date).subspan(12), local.hour);
    palvane_put_fullwidth_number(std::span(date).subspan(18), local.minute);
    // Four nested rectangles, each one pixel further in, make a thick frame. The shadow lies two
    // pixels right and down and must be drawn before the frame that overlaps it.
    for (std::int32_t i = 0; i < 4; ++i) {
      display_draw_rect(state.display, 66 + i, 42 + e + i, 512 - 2 * i, 82 - 2 * i, SHADOW_COLOUR);
    }
    const bool highlighted = state.selection == k + 1;
    for (std::int32_t i = 0; i < 4; ++i) {
      display_draw_rect(state.display, 64 + i, 40 + e + i, 512 - 2 * i, 82 - 2 * i,
                        highlighted ? HIGHLIGHT_COLOUR : PLAIN_COLOUR);
    }
    const std::int32_t plain = highlighted ? HIGHLIGHT : PLAIN;
    draw_text_at(state, 96, 56 + e, label, plain);
    draw_text_at(state, 264, 86 + e, date, plain);
  }
}

FlowCode palvane_run_title_menu(EngineState& state) {
  const MenuResult result = run_nested_menu(state, palvane_title_menu(), false);
  return result.is_abort() ? result.flow() : FLOW_GO_ON;
}

}  // namespace kovra
