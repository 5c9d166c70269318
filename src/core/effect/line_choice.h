#pragma once
// The in-text line choice: the options are lines of link cells (link ids 1..n) on the text page;
// the player picks one with the pointer, the up and down keys, a number, or auto mode by chance.

#include <cstdint>

#include "core/engine/engine_state.h"

namespace kovra {

/// Idle frames after which auto mode highlights a random line, and after which it takes it.
inline constexpr std::int32_t AUTO_CHOICE_PICK_FRAME = 30;
inline constexpr std::int32_t AUTO_CHOICE_TAKE_FRAME = 240;

/// Lets the player choose one of n lines. A value result is the chosen link id minus 1 (the
/// pointer can pick any link of the page, so it may be n or more, or -1 for none in auto mode);
/// the page is then empty and composed. An abort carries the code of a frame or of the right-click
/// menu and leaves the page as it is. Every exit clears the in-click-wait flag and the choice count.
/// The right-click menu's input never reaches the choice, but a number key that came after the
/// input closing it does: after the menu the highlight is the line under the pointer, or none.
MenuResult choose_text_line(EngineState& state, std::int32_t n);

}  // namespace kovra
