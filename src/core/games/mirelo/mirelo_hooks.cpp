/*
 * Gathers the game's functions into one constant table through which the engine calls them. Most
 * entries point straight at the game's own functions, and two small adapters bridge signatures
 * that differ from what the table expects. The table holds no state: the functions work on what
 * the engine passes in.
 */
#include "core/games/mirelo/mirelo_hooks.h"

#include "core/games/mirelo/mirelo_bookmark.h"
#include "core/games/mirelo/mirelo_commands.h"
#include "core/games/mirelo/mirelo_menus.h"
#include "core/games/mirelo/mirelo_opening.h"
#include "core/games/mirelo/mirelo_script.h"
#include "core/games/mirelo/mirelo_stage.h"
#include "core/games/mirelo/mirelo_state.h"
#include "core/games/mirelo/mirelo_text.h"

namespace kovra {
namespace {

// The preparation has no result for this game.
FlowCode prepare(EngineState& state) {
  mirelo_new_game_reset(state);
  return FLOW_GO_ON;
}

// The hook passes a signed number and the loader takes an unsigned one, so -1 arrives there as
// 4294967295.
void load_background(EngineState& state, std::int32_t n) {
  mirelo_load_background(state, static_cast<std::uint32_t>(n));
}

// Designated initialisers must follow the order in which GameHooks declares its members, so a new
// hook goes in at its declared place.
constexpr GameHooks MIRELO_HOOKS{
    .new_game_part = mirelo_game_state_new,
    .prepare = prepare,
    .logo = mirelo_logo,
    .opening_and_title = mirelo_opening_and_title,
    .title = mirelo_title,
    .run_block = mirelo_run_block,
    .load_background = load_background,
    .redraw_layers = mirelo_redraw_layers,
    .host_command = mirelo_host_command,
    .ingame_menu = mirelo_ingame_menu,
    .show_backlog_page = mirelo_show_backlog_page,
    .state_digest = mirelo_state_digest,
    .decode_bookmark = decode_mirelo_bookmark_hook,
};

}  // namespace

const GameHooks& mirelo_game_hooks() { return MIRELO_HOOKS; }

}  // namespace kovra
