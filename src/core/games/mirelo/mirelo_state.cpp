/*
 * Creates the game's own state part and gives typed access to it; the scene-point helpers only
 * forward to the engine's.
 */
#include "core/games/mirelo/mirelo_state.h"

#include <algorithm>

namespace kovra {

GamePart mirelo_game_state_new() {
  MireloGameState game;
  game.sprite_layer = image_new(MIRELO_SCREEN_WIDTH, MIRELO_SCREEN_HEIGHT);
  game.sprite_layer.transparent = MIRELO_SPRITE_EMPTY;
  // Indices 0 to 14 count as colours; the transparent 15 lies just past them.
  game.sprite_layer.palette_count = 15;
  return GamePart::make(std::move(game));
}

MireloGameState& mirelo_game(EngineState& state) { return state.game.get<MireloGameState>(); }

const MireloGameState& mirelo_game(const EngineState& state) {
  return state.game.get<MireloGameState>();
}

ScenePoint mirelo_fresh_save_point() { return fresh_scene_point(); }

ScenePoint mirelo_live_scene(const EngineState& state) { return live_scene_point(state); }

}  // namespace kovra
