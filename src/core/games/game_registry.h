#pragma once
// The one table that names the games: each GameKind's hooks.

#include "core/engine/engine_state.h"

namespace kovra {

/// The hooks of a game; static tables, never null.
const GameHooks& game_hooks(GameKind kind);

}  // namespace kovra
