#pragma once
// The backlog: where each message of the current run came from, so that the game can replay it
// into the backlog page on request. The text itself is not kept.

#include <cstdint>

#include "core/engine/engine_state.h"

namespace kovra {

/// Records that message `message` of the loaded block is shown: overwrites the entry at the
/// backlog position (0 when negative) or appends one, then advances the position. The list never
/// shrinks.
void push_backlog_entry(EngineState& state, std::int32_t message);

/// Shows the backlog on page 1, newest entry first, until the player leaves it; then reloads the
/// block that was running, restores the script position and page 0, clears the selection and
/// composes. 255 after leaving; an abort code of a frame or of the game's page hook is returned at
/// once, with page 0 current again and the block not reloaded. A scenario file that no longer
/// loads raises EngineFault (from load_scenario_block).
FlowCode view_backlog(EngineState& state);

}  // namespace kovra
