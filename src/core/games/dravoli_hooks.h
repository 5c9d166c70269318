#pragma once
// The dravoli operations the engine calls. Until the game's logic is built in, stand-ins keep the
// engine whole: the game ends at once and every other hook does nothing.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "core/engine/engine_state.h"

namespace kovra {

/// The dravoli part of the engine state, as far as the engine touches it.
struct DravoliGameState {
  IndexedImage first_image;  ///< 640x400, every pixel index 15 at start-up
  std::int32_t change_palette = 0;
  std::int32_t reverse_palette = 0;
};

GamePart dravoli_game_state_new();
FlowCode dravoli_preload_effects(EngineState& state);
FlowCode dravoli_logo(EngineState& state);
FlowCode dravoli_opening_and_title(EngineState& state);
FlowCode dravoli_title(EngineState& state);
FlowCode dravoli_run_block(EngineState& state);
FlowCode dravoli_host_command(EngineState& state, std::string_view text);
void dravoli_load_background(EngineState& state, std::int32_t bg_no);
void dravoli_redraw_layers(EngineState& state);
std::shared_ptr<Menu> dravoli_ingame_menu();
FlowCode dravoli_show_backlog_page(EngineState& state, std::int32_t entry);
StateDigest dravoli_state_digest(const EngineState& state);
void decode_dravoli_bookmark(std::span<const std::uint8_t> bytes, ScenePoint& point, GamePart& scratch);

}  // namespace kovra
