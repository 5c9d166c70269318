/*
 * Supplies one constant hook table with neutral behaviour: preparation succeeds, the logo, title
 * and block sequences stop the flow, and the remaining hooks do nothing or return plain defaults.
 */
#include "core/games/game_registry.h"

namespace kovra {
namespace {

GamePart standin_part() { return {}; }
FlowCode standin_ready(EngineState&) { return FLOW_GO_ON; }
// A game that is not built in has nothing to show: its sequence ends the game at once.
FlowCode standin_end(EngineState&) { return FLOW_STOP; }
void standin_background(EngineState&, std::int32_t) {}
void standin_redraw(EngineState&) {}
FlowCode standin_command(EngineState&, std::string_view) { return FLOW_GO_ON; }
// Returns a newly created Menu on each call, so the caller gets a non-null pointer that is not
// shared with earlier calls.
std::shared_ptr<Menu> standin_menu() { return std::make_shared<Menu>(); }
FlowCode standin_backlog(EngineState&, std::int32_t) { return FLOW_GO_ON; }
// Both hashes cover zero words, so the result does not depend on the engine state.
StateDigest standin_digest(const EngineState&) {
  StateDigest digest;
  digest.seen_digest = fnv1a64_words(nullptr, 0);
  digest.registers_digest = fnv1a64_words(nullptr, 0);
  return digest;
}
// Leaves the save point and the scratch part exactly as the caller passed them.
void standin_bookmark(std::span<const std::uint8_t>, ScenePoint&, GamePart&) {}

constexpr GameHooks STANDIN_HOOKS{
    .new_game_part = standin_part,
    .prepare = standin_ready,
    .logo = standin_end,
    .opening_and_title = standin_end,
    .title = standin_end,
    .run_block = standin_end,
    .load_background = standin_background,
    .redraw_layers = standin_redraw,
    .host_command = standin_command,
    .ingame_menu = standin_menu,
    .show_backlog_page = standin_backlog,
    .state_digest = standin_digest,
    .decode_bookmark = standin_bookmark,
};

}  // namespace

const GameHooks& standin_game_hooks() { return STANDIN_HOOKS; }

}  // namespace kovra
