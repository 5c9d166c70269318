#pragma once
// The palvane operations the engine calls through the game's hook table.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "core/engine/engine_state.h"
#include "core/games/palvane/palvane_state.h"

namespace kovra {

GamePart palvane_game_state_new();
FlowCode palvane_load_startup_resources(EngineState& state);
FlowCode palvane_logo(EngineState& state);
FlowCode palvane_opening_and_title(EngineState& state);
FlowCode palvane_title(EngineState& state);
FlowCode palvane_run_block(EngineState& state);
FlowCode palvane_host_command(EngineState& state, std::string_view text);
void palvane_load_background(EngineState& state, std::int32_t bg_no);
void palvane_draw_sprites(EngineState& state);
std::shared_ptr<Menu> palvane_ingame_menu();
FlowCode palvane_show_backlog_page(EngineState& state, std::int32_t entry);
StateDigest palvane_state_digest(const EngineState& state);
/// Decodes into the save point and the save-point variables of the scratch game part.
void decode_palvane_bookmark(std::span<const std::uint8_t> bytes, ScenePoint& point, GamePart& scratch);

}  // namespace kovra
