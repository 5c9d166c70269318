#pragma once
// The first game's own part of the engine state, the fixed numbers its files and scripts use, and
// the two scene-point helpers that the game's interpreter, menus and sequences share.

#include <array>
#include <cstdint>
#include <memory>

#include "core/effect/timeline.h"
#include "core/engine/engine_state.h"
#include "core/games/mirelo/mirelo_hooks.h"

namespace kovra {

/// Scenario flag slots: numbers 0, 1 and 64..75 of the scripts.
inline constexpr std::size_t MIRELO_FLAG_SLOTS = 14;
/// One read mark per scenario number 0..204.
inline constexpr std::size_t MIRELO_SEEN_FLAGS = 205;
inline constexpr std::int32_t MIRELO_SCREEN_WIDTH = MIRELO_PROFILE.screen_width;
inline constexpr std::int32_t MIRELO_SCREEN_HEIGHT = MIRELO_PROFILE.screen_height;
/// The sprite layer's empty pixel after a full clear.
inline constexpr std::uint8_t MIRELO_SPRITE_EMPTY = 15;
inline constexpr std::int32_t MIRELO_NO_CHARACTER = 255;

using MireloFlags = std::array<std::int32_t, MIRELO_FLAG_SLOTS>;
using MireloSeenFlags = std::array<std::int32_t, MIRELO_SEEN_FLAGS>;

struct MireloGameState {
  /// 640x400 layer of the three character sprites above the background.
  IndexedImage sprite_layer;
  MireloFlags flags{};
  MireloFlags savepoint_flags{};
  MireloFlags selectpoint_flags{};
  /// Built on first use and shared with every timeline that plays them.
  std::shared_ptr<ImageStepList> animation_a;
  std::shared_ptr<ImageStepList> animation_b;
  std::shared_ptr<ImageStepList> opening_s;
  std::shared_ptr<ImageStepList> opening_l;
  MireloSeenFlags seen_flag{};
  std::int32_t siori_no = 0;
};

/// A new game part: the layer all index 0 with transparent index 15 and palette count 15; flags,
/// marks and the bookmark slot 0.
GamePart mirelo_game_state_new();

/// The mirelo part of a state; raises EngineFault when the state holds another game's part.
MireloGameState& mirelo_game(EngineState& state);
const MireloGameState& mirelo_game(const EngineState& state);

/// The start position of a new game: scenario 0, block 1, scene background 0, no characters, no music.
ScenePoint mirelo_fresh_save_point();

/// The live scene as a scene point, its offset measured from the block start to the script position.
ScenePoint mirelo_live_scene(const EngineState& state);

}  // namespace kovra
