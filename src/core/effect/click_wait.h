#pragma once
// Click waits at line and page ends: the blinking wait cursor, the right-click menu, the hidden
// text window and the backlog, all inside one wait.

#include "core/engine/engine_state.h"

namespace kovra {

/// Frames the wait cursor stays on and off.
inline constexpr std::int32_t WAIT_CURSOR_PHASE = 6;
/// Auto mode ends a line-end wait after this many idle passes, a page-end wait after twice as many.
inline constexpr std::int32_t AUTO_LINE_END_FRAMES = 60;
inline constexpr std::int32_t AUTO_PAGE_END_FRAMES = 120;

/// Waits for a click at a line end (page false) or a page end (page true). 255 when the wait
/// ended (a click, skip mode, auto mode); otherwise the abort code of a frame, the right-click menu,
/// the hidden window or the backlog, returned at once (the cursor then stays on the screen).
FlowCode wait_click(EngineState& state, bool page);

/// A page-end wait, then the page emptied and the screen composed; the wait's abort code otherwise.
FlowCode wait_and_clear_page(EngineState& state);

/// Removes the wait cursor from the screen when it is shown; otherwise nothing.
void erase_wait_cursor(EngineState& state);

/// Hides the text and shows the picture at full brightness for at least one frame and until a
/// click, cancel, skip or a second window toggle, then dims it again and shows the text. 255 or the
/// first abort code of a frame.
FlowCode show_picture_until_input(EngineState& state);

/// Runs the game's right-click menu (cancel allowed) with the text hidden; after a value result
/// restores the caller's WaitKind, shows the text and composes. 255 or the menu's abort code.
FlowCode run_right_click_menu(EngineState& state);

}  // namespace kovra
