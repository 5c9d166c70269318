#pragma once
// The second game's hook table for the engine, and its game part.

#include "core/engine/engine_state.h"
#include "core/games/dravoli/dravoli_state.h"

namespace kovra {

/// A static table; every hook set.
const GameHooks& dravoli_game_hooks();

}  // namespace kovra
