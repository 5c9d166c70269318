#pragma once
// The title and in-game menu choices that mirelo and dravoli share: each game hands over its own
// menus and what it does its own way (reading, writing and resetting its bookmark, the screen before
// the bookmark menu and before a run); the items and texts stay with the game.

#include <cstdint>
#include <memory>

#include "core/engine/engine_state.h"
#include "core/engine/game_menus.h"

namespace kovra {

/// What differs between the games' title menus.
struct TitleMenuGame {
  /// The screen shown before the bookmark menu comes up; an abort code passes up.
  FlowCode (*before_bookmarks)(EngineState& state);
  std::shared_ptr<Menu> (*bookmark_menu)();
  std::shared_ptr<Menu> (*init_menu)();
};

/// The title menu's choices: 1 the bookmark menu (cancel allowed) after `before_bookmarks`, 2 the
/// initialise menu (cancel allowed), 3 quit with code 2 after erasing with transition kind 3. An
/// abort of either menu passes up; a bookmark menu that ends with a value above 0 closes the title
/// menu with 1; every other choice and ending shows the title menu again.
MenuResult title_menu_choice(EngineState& state, std::int32_t value, const TitleMenuGame& game);

/// The bookmark menu's choice once the game has loaded the chosen bookmark: when its save point
/// holds a scene, `prompt` asks whether to start over (`restart` for its value 1; a cancel shows the
/// bookmark menu again); then `leave` to a new run (code 0). An abort of the prompt passes up.
MenuResult bookmark_start_choice(EngineState& state, std::shared_ptr<Menu> prompt, void (*restart)(EngineState&),
                                 MenuLeave leave);

/// What differs between the games' in-game menus.
struct IngameMenuGame {
  std::int32_t screen_width;  ///< for centring the confirmation's message
  void (*load)(EngineState& state);
  void (*save)(EngineState& state);
  /// Copies the select point and its flags into the save point and its flags.
  void (*back_to_select_point)(EngineState& state);
};

/// The in-game menu's choices: 1 the picture without text until input, 2 load and 3 save after a
/// yes, 4 the backlog, 5 back to the previous choice at once, 6 the title after a yes; any other
/// value closes the menu with it. Load, the previous choice and the title clear the screen first
/// (at once while skipping, else with transition kind 4) and end every menu with codes 0, 0 and 1.
MenuResult ingame_menu_choice(EngineState& state, std::int32_t value, const IngameMenuGame& game);

}  // namespace kovra
