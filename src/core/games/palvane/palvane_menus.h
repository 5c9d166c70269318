#pragma once
// The title menu, the bookmark picker with its local save dates, the in-game menu and their
// confirmation menus.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/engine/engine_state.h"

namespace kovra {

std::shared_ptr<Menu> palvane_title_menu();
/// The right-click menu hook.
std::shared_ptr<Menu> palvane_ingame_menu();
std::vector<MenuItem> palvane_bookmark_picker_items();

MenuResult palvane_title_menu_handler(EngineState& state, std::int32_t value);
MenuResult palvane_ingame_menu_handler(EngineState& state, std::int32_t value);
MenuResult palvane_bookmark_start_handler(EngineState& state, std::int32_t n);
MenuResult palvane_load_picker_select(EngineState& state, std::int32_t n);
MenuResult palvane_save_picker_select(EngineState& state, std::int32_t n);

void palvane_ingame_menu_draw(EngineState& state, std::span<const MenuItem> items);
void palvane_draw_load_picker(EngineState& state, std::span<const MenuItem> items);
void palvane_draw_save_picker(EngineState& state, std::span<const MenuItem> items);
void palvane_draw_bookmark_list(EngineState& state);

/// Two full-width EUC-JP digits of v (a full-width blank for the tens below 10) in bytes 0..3.
void palvane_put_fullwidth_number(std::span<std::uint8_t> buffer, std::int32_t v);

/// Runs the title menu without cancel, keeping the caller's WaitKind; 255 after a choice closed it,
/// else the abort code.
FlowCode palvane_run_title_menu(EngineState& state);

}  // namespace kovra
