#include "core/games/palvane_hooks.h"

#include "core/engine/palvane_commands.h"
#include "core/games/palvane/palvane_bookmark.h"

namespace kovra {

// The executable is looked for in the game directory the engine was started on.
FlowCode palvane_load_startup_resources(EngineState& state) {
  return palvane_load_startup_resources_from(state, state.game_root);
}

// The palvane engine answers host commands itself.
FlowCode palvane_host_command(EngineState& state, std::string_view text) {
  return palvane_engine_host_command(state, text);
}

StateDigest palvane_state_digest(const EngineState& state) { return palvane_state_digest_of(palvane_game(state)); }

void decode_palvane_bookmark(std::span<const std::uint8_t> bytes, ScenePoint& point, GamePart& scratch) {
  decode_palvane_bookmark(bytes, point, scratch.get<PalvaneGameState>().savepoint_vars);
}

}  // namespace kovra
