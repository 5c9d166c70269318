/*
 * Answers the engine's calls for this game by passing them on to the hook table that
 * standin_game_hooks returns. Each forwarding function fetches that table anew, hands its
 * arguments over unchanged and returns the result as it came, so abort codes reach the caller
 * untouched. The exception is dravoli_game_state_new, which builds the game part itself around a
 * 640x400 image. No state is kept here between calls.
 */
#include "core/games/dravoli_hooks.h"
#include "core/games/game_registry.h"

namespace kovra {

GamePart dravoli_game_state_new() {
  DravoliGameState part;
  part.first_image = image_new(640, 400);
  part.first_image.fill = 15;
  image_clear_canvas(part.first_image);
  return GamePart::make(std::move(part));
}
FlowCode dravoli_preload_effects(EngineState& state) { return standin_game_hooks().prepare(state); }
FlowCode dravoli_logo(EngineState& state) { return standin_game_hooks().logo(state); }
FlowCode dravoli_opening_and_title(EngineState& state) {
  return standin_game_hooks().opening_and_title(state);
}
FlowCode dravoli_title(EngineState& state) { return standin_game_hooks().title(state); }
FlowCode dravoli_run_block(EngineState& state) { return standin_game_hooks().run_block(state); }
FlowCode dravoli_host_command(EngineState& state, std::string_view text) {
  return standin_game_hooks().host_command(state, text);
}
void dravoli_load_background(EngineState& state, std::int32_t bg_no) {
  standin_game_hooks().load_background(state, bg_no);
}
void dravoli_redraw_layers(EngineState& state) { standin_game_hooks().redraw_layers(state); }
std::shared_ptr<Menu> dravoli_ingame_menu() { return standin_game_hooks().ingame_menu(); }
FlowCode dravoli_show_backlog_page(EngineState& state, std::int32_t entry) {
  return standin_game_hooks().show_backlog_page(state, entry);
}
StateDigest dravoli_state_digest(const EngineState& state) {
  return standin_game_hooks().state_digest(state);
}
// Nothing is returned: the decoded bookmark comes back through point and scratch, which the caller
// owns.
void decode_dravoli_bookmark(std::span<const std::uint8_t> bytes, ScenePoint& point, GamePart& scratch) {
  standin_game_hooks().decode_bookmark(bytes, point, scratch);
}

}  // namespace kovra
