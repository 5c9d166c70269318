#include "core/games/palvane/palvane_commands.h"

#include "core/effect/click_wait.h"
#include "core/games/palvane/palvane_state.h"

namespace kovra {

FlowCode palvane_host_command(EngineState& state, std::string_view text) {
  if (text == "image") return show_picture_until_input(state);
  if (text == "select") {
    // As the skip-to-choice input: only over text that was read before.
    if (state.read_before) state.skip = true;
    return FLOW_GO_ON;
  }
  if (text == "before") {
    // Takes effect at the next scenario run; the running scene is not changed.
    state.save_point = state.select_point;
    PalvaneGameState& game = state.game.get<PalvaneGameState>();
    game.savepoint_vars = game.selectpoint_vars;
  }
  return FLOW_GO_ON;
}

}  // namespace kovra
