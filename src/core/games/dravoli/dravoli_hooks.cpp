/*
 * Gathers the game's functions into the one table through which the engine calls them, with two
 * small adapters where the signatures differ.
 */
#include "core/games/dravoli/dravoli_hooks.h"

#include "core/games/dravoli/dravoli_bookmark.h"
#include "core/games/dravoli/dravoli_digest.h"
#include "core/games/dravoli/dravoli_menus.h"
#include "core/games/dravoli/dravoli_opening.h"
#include "core/games/dravoli/dravoli_script.h"
#include "core/games/dravoli/dravoli_stage.h"

namespace kovra {
namespace {

// Wraps a fresh game state in the engine's generic holder.
GamePart new_game_part() { return GamePart::make(dravoli_game_state_new()); }

// The engine passes its whole state; the digest needs only the game's own part.
StateDigest state_digest(const EngineState& state) { return dravoli_state_digest(dravoli_game(state)); }

// Designated initialisers must follow the order in which GameHooks declares its members.
constexpr GameHooks DRAVOLI_HOOKS{
    .new_game_part = new_game_part,
    .prepare = dravoli_preload_effects,
    .logo = dravoli_logo,
    .opening_and_title = dravoli_opening_and_title,
    .title = dravoli_title,
    .run_block = dravoli_run_block,
    .load_background = dravoli_load_background,
    .redraw_layers = dravoli_redraw_layers,
    .host_command = dravoli_host_command,
    .ingame_menu = dravoli_ingame_menu,
    .show_backlog_page = dravoli_show_backlog_page,
    .state_digest = state_digest,
    .decode_bookmark = decode_dravoli_bookmark_hook,
};

}  // namespace

// The table lives as long as the program, so the reference may be kept.
const GameHooks& dravoli_game_hooks() { return DRAVOLI_HOOKS; }

}  // namespace kovra
