#pragma once
// The list of the games. Whoever starts the engine (the runtime, tools, tests) picks a game here and
// hands its profile and hooks to the engine; the engine itself never names a game.

#include <span>

#include "core/engine/engine_state.h"

namespace kovra {

/// Every game, one entry each, in GameKind order; static.
std::span<const GameEntry> game_list();

/// The profile of a game; an out-of-range kind reads as mirelo's (callers map host ids first).
const GameProfile& game_profile(GameKind kind);

/// The hooks of a game, chosen as game_profile chooses; static tables, never null.
const GameHooks& game_hooks(GameKind kind);

}  // namespace kovra
