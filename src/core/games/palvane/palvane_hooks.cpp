/*
 * Binds palvane's functions to the engine's hook table, which the engine receives by reference.
 * Most entries point straight at functions of the other palvane units; the two small adapters here
 * only bridge differences in parameters between a hook and the function behind it.
 */
#include "core/games/palvane/palvane_hooks.h"

#include "core/games/palvane/palvane_bookmark.h"
#include "core/games/palvane/palvane_commands.h"
#include "core/games/palvane/palvane_menus.h"
#include "core/games/palvane/palvane_opening.h"
#include "core/games/palvane/palvane_script.h"
#include "core/games/palvane/palvane_stage.h"
#include "core/games/palvane/palvane_state.h"
#include "core/games/palvane/palvane_text.h"

namespace kovra {

// The executable is looked for in the game directory the engine was started on.
FlowCode palvane_load_startup_resources(EngineState& state) {
  return palvane_load_startup_resources_from(state, state.game_root);
}

namespace {

// The hook is given the whole engine state, while the digest is computed from the palvane part
// alone.
StateDigest state_digest(const EngineState& state) { return palvane_state_digest_of(palvane_game(state)); }

// The variables go to savepoint_vars of the scratch part, so the vars of a running game are not
// touched by decoding.
void decode_bookmark(std::span<const std::uint8_t> bytes, ScenePoint& point, GamePart& scratch) {
  decode_palvane_bookmark(bytes, point, scratch.get<PalvaneGameState>().savepoint_vars);
}

constexpr GameHooks PALVANE_HOOKS{
    .new_game_part = palvane_game_state_new,
    .prepare = palvane_load_startup_resources,
    .logo = palvane_logo,
    .opening_and_title = palvane_opening_and_title,
    .title = palvane_title,
    .run_block = palvane_run_block,
    .load_background = palvane_load_background,
    .redraw_layers = palvane_draw_sprites,
    // The palvane engine answers host commands itself.
    .host_command = palvane_host_command,
    .ingame_menu = palvane_ingame_menu,
    .show_backlog_page = palvane_show_backlog_page,
    .state_digest = state_digest,
    .decode_bookmark = decode_bookmark,
};

}  // namespace

const GameHooks& palvane_game_hooks() { return PALVANE_HOOKS; }

}  // namespace kovra
