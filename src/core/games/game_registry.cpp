/*
 * Maps a GameKind to its profile and hook table through one static array, with both lookups going
 * through the same fallback, so they cannot disagree about the game.
 */
#include "core/games/game_registry.h"

#include <array>

#include "core/games/dravoli/dravoli_hooks.h"
#include "core/games/mirelo/mirelo_hooks.h"
#include "core/games/palvane/palvane_hooks.h"

namespace kovra {
namespace {

// The kind's numeric value is the index, so the array must stay in GameKind order. A negative
// value turns into a huge index and also falls back to entry 0.
const GameEntry& entry(GameKind kind) {
  const std::span<const GameEntry> games = game_list();
  const auto index = static_cast<std::size_t>(kind);
  return index < games.size() ? games[index] : games[0];
}

}  // namespace

std::span<const GameEntry> game_list() {
  static const std::array<GameEntry, 3> GAMES{{
      {&MIRELO_PROFILE, &mirelo_game_hooks()},
      {&DRAVOLI_PROFILE, &dravoli_game_hooks()},
      {&PALVANE_PROFILE, &palvane_game_hooks()},
  }};
  return GAMES;
}

const GameProfile& game_profile(GameKind kind) { return *entry(kind).profile; }

const GameHooks& game_hooks(GameKind kind) { return *entry(kind).hooks; }

}  // namespace kovra
