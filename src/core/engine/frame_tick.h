#pragma once
// One engine frame: music and sound housekeeping, the background effect, the exchange with the
// host and the input of the granted step.

#include <span>
#include <vector>

#include "core/engine/engine_state.h"

namespace kovra {

/// Room for the longest command list of any game.
inline constexpr std::size_t MAX_COMMANDS = 8;

/// One frame. Returns 255 to go on, 2 when the host stopped the engine or sent leave, or the code
/// with which a host command ended; every caller returns a code other than 255 upward at once.
/// Blocks in the host's wait_for_step. Allocates nothing in the steady state.
FlowCode frame_tick(EngineState& state, bool redraw);

/// The frame report of the state with the given command list; borrows from the state.
FrameReport build_frame_report(const EngineState& state, std::span<const CommandEntry> commands);

/// The command list of this frame written into `out`; returns how many entries it holds.
std::size_t build_command_list(const EngineState& state, std::span<CommandEntry, MAX_COMMANDS> out);

/// The engine's side of the host exchange: present the frame, serve snapshot requests, wait for
/// the step. Returns 0 when the step was granted (its batch, if any, appended to `inputs`) and 1
/// when the engine is to stop.
int present_to_host(EngineState& state, std::span<const CommandEntry> commands,
                    std::vector<EngineInput>& inputs);

}  // namespace kovra
