/*
 * Holds the second game's own state beside the engine's: one array of words for read marks, flags
 * and colour effects, plus the sprite layer and the preloaded effect animations. The 28 script
 * flags exist three times, as live, save-point and select-point copies, and the functions here
 * move them together with the matching scene point. A run start copies save point to live, a
 * refresh copies live to save point, and going back copies select point to save point.
 */
#include "core/games/dravoli/dravoli_state.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/engine/read_mark.h"

namespace kovra {
namespace {

constexpr std::uint32_t EFFECT_FRAME_MS = 100;

// No range check: base plus the count used by the caller must stay inside the array.
std::int32_t* word_range(DravoliVars& vars, std::size_t base) { return vars.data() + base; }

// The 28 flags at `from` copied to the 28 words at `to`.
void copy_flags(DravoliVars& vars, std::size_t to, std::size_t from) {
  std::copy_n(word_range(vars, from), FLAG_COUNT, word_range(vars, to));
}

void zero_words(DravoliVars& vars, std::size_t first, std::size_t count) {
  std::fill_n(word_range(vars, first), count, 0);
}

// Kind-1 steps for each picture, a 100 ms wait step and an end step.
std::shared_ptr<ImageStepList> effect_list(EngineState& state, const std::vector<std::string>& names) {
  auto list = std::make_shared<ImageStepList>();
  for (const std::string& name : names) {
    ImageStep step;
    step.name = name;
    step.ms = EFFECT_FRAME_MS;
    step.kind = 1;
    list->push_back(std::move(step));
  }
  ImageStep wait;
  wait.ms = EFFECT_FRAME_MS;
  wait.kind = 7;
  list->push_back(std::move(wait));
  list->push_back(ImageStep{});
  fill_image_cache(state, *list);
  return list;
}

// Both ends are included: 5 to 11 with "CLAW{:02}W.QKG" gives seven names, CLAW05W.QKG to
// CLAW11W.QKG.
std::vector<std::string> numbered(std::string_view pattern, int first, int last) {
  std::vector<std::string> names;
  for (int i = first; i <= last; ++i) names.push_back(fmt::format(fmt::runtime(pattern), i));
  return names;
}

}  // namespace

// Gives the sprite layer its full size here; the clearing functions only refill existing pixels
// and never allocate.
DravoliGameState dravoli_game_state_new() {
  DravoliGameState game;
  game.sprite_layer = image_new(DRAVOLI_SCREEN_WIDTH, DRAVOLI_SCREEN_HEIGHT);
  return game;
}

DravoliGameState& dravoli_game(EngineState& state) { return state.game.get<DravoliGameState>(); }

const DravoliGameState& dravoli_game(const EngineState& state) { return state.game.get<DravoliGameState>(); }

FlowCode dravoli_preload_effects(EngineState& state) {
  state.display.palette[DRAVOLI_TEXT_ENTRY] = DRAVOLI_TEXT_COLOUR;
  state.display.palette[DRAVOLI_LINK_ENTRY] = DRAVOLI_LINK_COLOUR;
  // Text and menus are drawn in these two entries over every picture, dimmed or not, so no
  // picture's palette (the title's overlays bring more than 16 colours) may change them.
  display_keep_entries(state.display, static_cast<std::int32_t>(DRAVOLI_TEXT_ENTRY), 2);
  state.canvas.fill = 0;
  state.background.fill = 0;
  DravoliGameState& game = dravoli_game(state);
  // The engine's start-up leaves the game's first image at the empty sprite index; the engine
  // names no game's state, so the game does it here, first thing after start-up.
  std::fill(game.sprite_layer.pixels.begin(), game.sprite_layer.pixels.end(), DRAVOLI_SPRITE_EMPTY);
  game.blood_steps = effect_list(state, numbered("BLDW{}.QKG", 0, 3));
  game.claw_steps_a = effect_list(state, numbered("CLAW{:02}W.QKG", 1, 4));
  game.claw_steps_b = effect_list(state, numbered("CLAW{:02}W.QKG", 5, 11));
  return FLOW_GO_ON;
}

// Reads and writes both go through this mapping, so an operand without a word reads as 0 and a
// write to it is dropped.
std::optional<std::size_t> dravoli_flag_word(std::uint8_t operand) {
  if (operand == FLAG_S_OPERAND) return FLAG_S;
  if (operand <= LAST_FLAG_OPERAND) return FLAG_BASE + operand;
  return std::nullopt;
}

std::int32_t dravoli_read_flag(const DravoliVars& vars, std::uint8_t operand) {
  const auto word = dravoli_flag_word(operand);
  return word ? vars[*word] : 0;
}

void dravoli_write_flag(DravoliVars& vars, std::uint8_t operand, std::int32_t value) {
  if (const auto word = dravoli_flag_word(operand)) vars[*word] = value;
}

ScenePoint dravoli_fresh_save_point() { return fresh_scene_point(); }

ScenePoint dravoli_live_scene(const EngineState& state) { return live_scene_point(state); }

// From DRAVOLI_VAR_COUNT on the number would index past the array, so a null mark is passed
// instead.
void dravoli_mark_read(EngineState& state, std::int32_t m) {
  // Scenario numbers past the stored marks share the words above them; a negative one uses word 0.
  std::int32_t* mark = state.scn <= static_cast<std::int32_t>(DRAVOLI_VAR_COUNT - 1)
                           ? &dravoli_game(state).vars[static_cast<std::size_t>(std::max(state.scn, 0))]
                           : nullptr;
  set_read_outcome(state, take_read_mark(state, mark, m));
}

// The fill byte and the transparent index must be the same value, or the keyed blit would paint
// the empty layer over the picture. The character numbers are reset with the pixels so that the
// two agree.
void dravoli_clear_sprite_layer(EngineState& state) {
  IndexedImage& layer = dravoli_game(state).sprite_layer;
  std::fill(layer.pixels.begin(), layer.pixels.end(), DRAVOLI_SPRITE_EMPTY);
  layer.transparent = DRAVOLI_SPRITE_EMPTY;
  layer.palette_count = 15;
  state.character_no = {DRAVOLI_NO_CHARACTER, DRAVOLI_NO_CHARACTER, DRAVOLI_NO_CHARACTER};
}

// The select point starts out equal to the save point, so going back before any select point is
// captured returns to the start of this run.
void dravoli_start_run_flags(EngineState& state) {
  DravoliVars& vars = dravoli_game(state).vars;
  copy_flags(vars, FLAG_BASE, SAVEPOINT_FLAGS);
  state.select_point = state.save_point;
  copy_flags(vars, SELECTPOINT_FLAGS, SAVEPOINT_FLAGS);
}

// Scene and flags are saved as a pair; clearing the pending mark makes one request count once.
void dravoli_refresh_save_point(EngineState& state) {
  state.save_point = dravoli_live_scene(state);
  copy_flags(dravoli_game(state).vars, SAVEPOINT_FLAGS, FLAG_BASE);
  state.save_point_pending = false;
}

void dravoli_capture_select_point(EngineState& state) {
  state.select_point = dravoli_live_scene(state);
  copy_flags(dravoli_game(state).vars, SELECTPOINT_FLAGS, FLAG_BASE);
}

// Changes only the save point. The live scene and flags follow when dravoli_start_run next
// restores from it.
void dravoli_back_to_select_point(EngineState& state) {
  state.save_point = state.select_point;
  copy_flags(dravoli_game(state).vars, SAVEPOINT_FLAGS, SELECTPOINT_FLAGS);
}

// The copy has to come first, because the restart then zeroes the first 10 save-point flags. Flag
// 12 set during the run survives the ending, flag 3 goes back to 0.
void dravoli_ending_save_point(EngineState& state) {
  copy_flags(dravoli_game(state).vars, SAVEPOINT_FLAGS, FLAG_BASE);
  dravoli_restart_save_point(state);
}

void dravoli_restart_save_point(EngineState& state) {
  state.save_point = dravoli_fresh_save_point();
  zero_words(dravoli_game(state).vars, SAVEPOINT_FLAGS, 10);
}

// The second range starts at word 0, so its count is also its end: words below SELECTPOINT_FLAGS
// are zeroed, and the select-point scene is left alone.
void dravoli_clear_bookmark_state(EngineState& state) {
  DravoliVars& vars = dravoli_game(state).vars;
  state.save_point = dravoli_fresh_save_point();
  zero_words(vars, CHANGE_PALETTE_VAR, 3);
  zero_words(vars, 0, SELECTPOINT_FLAGS);
}

}  // namespace kovra
