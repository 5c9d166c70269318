#pragma once
// The first game's menus: the title menu with its bookmark, start-over and bookmark-initialise
// menus, the in-game (right-click) menu with its yes/no confirmation box, and the two picture
// steps the title and the opening share.

#include <cstdint>
#include <memory>
#include <string_view>

#include "core/effect/timeline.h"
#include "core/engine/engine_state.h"

namespace kovra {

/// The title picture and the title menu (cancel does nothing in it). Returns the abort code with
/// which the timeline or the menu ended: 0 start a run from the save point, 2 leave the game, or a
/// frame's code.
FlowCode mirelo_title(EngineState& state);

/// Runs the title menu alone (as the title and the opening do after their pictures); its abort code.
FlowCode mirelo_run_title_menu(EngineState& state);

/// The title menu's choice callback: 1 start (bookmark menu), 2 initialise a bookmark, 3 quit.
MenuResult mirelo_title_menu_handler(EngineState& state, std::int32_t value);

/// The bookmark menu's callback: loads slot `value`, asks whether to start over when the bookmark
/// is not at scenario 0, then ends every menu with code 0.
MenuResult mirelo_bookmark_start_handler(EngineState& state, std::int32_t value);

/// The initialise menu's callback: slot `value` reset and written; ends the menu with the slot.
MenuResult mirelo_bookmark_init_handler(EngineState& state, std::int32_t value);

/// New menus, owned by the caller.
std::shared_ptr<Menu> mirelo_title_menu();
std::shared_ptr<Menu> mirelo_bookmark_menu();
std::shared_ptr<Menu> mirelo_start_over_menu();
std::shared_ptr<Menu> mirelo_bookmark_init_menu();

/// The right-click hook: a new in-game menu on every call.
std::shared_ptr<Menu> mirelo_ingame_menu();

/// The yes (1) / no (2) box for `message`, centred by its number of characters.
std::shared_ptr<Menu> mirelo_confirm_dialog(std::string_view message);

/// The in-game menu's callback: 1 hide text, 2 load, 3 save, 4 backlog, 5 previous choice, 6 end.
MenuResult mirelo_ingame_menu_handler(EngineState& state, std::int32_t value);

/// Timeline step: the named picture (first argument) as the background, put on the canvas, its
/// palette loaded into the display. A missing picture leaves an empty background. Done.
TimelineStepResult mirelo_load_image_step(EngineState& state, TimelineCursor& cursor, const TimelineArg& name,
                                          const TimelineArg& second);

/// Timeline step: the named picture keyed onto the canvas at its own placement, the canvas palette
/// left alone. A missing picture draws nothing. Done.
TimelineStepResult mirelo_keyed_overlay_step(EngineState& state, TimelineCursor& cursor,
                                             const TimelineArg& name, const TimelineArg& second);

}  // namespace kovra
