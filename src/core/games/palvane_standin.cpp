/*
 * Implements the palvane hook functions by passing most calls to the shared table from
 * standin_game_hooks(), whose logo, title and block entries return FLOW_STOP. Creating the game
 * part and answering host commands are handled without that table.
 */
#include "core/engine/palvane_commands.h"
#include "core/games/game_registry.h"
#include "core/games/palvane_hooks.h"

namespace kovra {

// Creates a part holding a PalvaneGameState, where the shared table's own entry would give an
// empty GamePart.
GamePart palvane_game_state_new() { return GamePart::make(PalvaneGameState{}); }
FlowCode palvane_load_startup_resources(EngineState& state) {
  return standin_game_hooks().prepare(state);
}
FlowCode palvane_logo(EngineState& state) { return standin_game_hooks().logo(state); }
FlowCode palvane_opening_and_title(EngineState& state) {
  return standin_game_hooks().opening_and_title(state);
}
FlowCode palvane_title(EngineState& state) { return standin_game_hooks().title(state); }
FlowCode palvane_run_block(EngineState& state) { return standin_game_hooks().run_block(state); }
// The palvane engine answers host commands itself, game logic or not.
FlowCode palvane_host_command(EngineState& state, std::string_view text) {
  return palvane_engine_host_command(state, text);
}
void palvane_load_background(EngineState& state, std::int32_t bg_no) {
  standin_game_hooks().load_background(state, bg_no);
}
// The weather draws call this between their two particle layers; the table's redraw entry does
// nothing, so both layers then lie directly on the background.
void palvane_draw_sprites(EngineState& state) { standin_game_hooks().redraw_layers(state); }
std::shared_ptr<Menu> palvane_ingame_menu() { return standin_game_hooks().ingame_menu(); }
FlowCode palvane_show_backlog_page(EngineState& state, std::int32_t entry) {
  return standin_game_hooks().show_backlog_page(state, entry);
}
StateDigest palvane_state_digest(const EngineState& state) {
  return standin_game_hooks().state_digest(state);
}
void decode_palvane_bookmark(std::span<const std::uint8_t> bytes, ScenePoint& point, GamePart& scratch) {
  standin_game_hooks().decode_bookmark(bytes, point, scratch);
}

}  // namespace kovra
