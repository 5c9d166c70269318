#pragma once
// The second game's menus (title, bookmark start and initialise, beginning-or-continue, in-game,
// yes/no confirmation) with their handlers, and its answers to the host's command strings.

#include <cstdint>
#include <memory>
#include <string_view>

#include "core/engine/engine_state.h"

namespace kovra {

/// New menus on every call, owned by the caller.
std::shared_ptr<Menu> dravoli_title_menu();
std::shared_ptr<Menu> dravoli_bookmark_start_menu();
std::shared_ptr<Menu> dravoli_bookmark_init_menu();
std::shared_ptr<Menu> dravoli_continue_prompt();
/// The right-click menu hook: six items, keys reach 1..5.
std::shared_ptr<Menu> dravoli_ingame_menu();
/// The message centred on its own line, "よろしいですか？", yes (1) and no (2).
std::shared_ptr<Menu> dravoli_confirm_dialog(std::string_view message);

/// Choice callbacks: an abort with a FlowCode, a value that closes the menu, or 0 to stay.
MenuResult dravoli_title_menu_handler(EngineState& state, std::int32_t value);
MenuResult dravoli_bookmark_start_handler(EngineState& state, std::int32_t value);
MenuResult dravoli_bookmark_init_handler(EngineState& state, std::int32_t value);
MenuResult dravoli_ingame_menu_handler(EngineState& state, std::int32_t value);

/// Runs the title menu without cancel; the menu's abort code (0 a new run, 2 the game ends), or
/// 255 with the caller's WaitKind put back.
FlowCode dravoli_run_title_menu(EngineState& state);

/// The host-command hook: "save", "load", "image", "select", "before"; anything else does nothing.
/// 255, or the abort code met while the picture is shown for "image".
FlowCode dravoli_host_command(EngineState& state, std::string_view text);

}  // namespace kovra
