#include "core/games/mirelo/mirelo_state.h"

#include <algorithm>

namespace kovra {

GamePart mirelo_game_state_new() {
  MireloGameState game;
  game.sprite_layer = image_new(MIRELO_SCREEN_WIDTH, MIRELO_SCREEN_HEIGHT);
  game.sprite_layer.transparent = MIRELO_SPRITE_EMPTY;
  game.sprite_layer.palette_count = 15;
  return GamePart::make(std::move(game));
}

MireloGameState& mirelo_game(EngineState& state) { return state.game.get<MireloGameState>(); }

const MireloGameState& mirelo_game(const EngineState& state) {
  return state.game.get<MireloGameState>();
}

ScenePoint mirelo_fresh_save_point() {
  ScenePoint point;
  point.scn_offset = 0;
  point.bg_no = 0;
  point.character_no = {MIRELO_NO_CHARACTER, MIRELO_NO_CHARACTER, MIRELO_NO_CHARACTER};
  point.scn = 0;
  point.blk = 1;
  point.current_music = 0;
  point.bg_type = 2;
  return point;
}

ScenePoint mirelo_live_scene(const EngineState& state) {
  ScenePoint point;
  point.scn_offset = static_cast<std::int64_t>(state.script_position - state.block_start);
  point.bg_no = state.bg_no;
  point.character_no = state.character_no;
  point.scn = state.scn;
  point.blk = state.blk;
  point.current_music = static_cast<std::int32_t>(state.music_track);
  point.bg_type = state.bg_type;
  return point;
}

}  // namespace kovra
