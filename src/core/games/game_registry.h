#pragma once
// The one table that names the games: each GameKind's hooks.

#include "core/engine/engine_state.h"

namespace kovra {

/// The hooks of a game; static tables, never null.
const GameHooks& game_hooks(GameKind kind);

/// Hooks that do nothing and end the game at once (logo, opening, title and run return 2); the
/// table of a game whose logic is not built in.
const GameHooks& standin_game_hooks();

}  // namespace kovra
