#pragma once
// The first game's hook table for the engine.

#include "core/engine/engine_state.h"

namespace kovra {

/// A static table; every hook set.
const GameHooks& mirelo_game_hooks();

}  // namespace kovra
