#pragma once
// The step loop of the byte-code scenario interpreters: one handler per opcode, each moving the
// script position past its operands or ending the run.

#include <cstdint>

#include "core/engine/engine_state.h"

namespace kovra {

/// What one opcode leaves behind: go on with the next step, or end the run with `code`.
struct ScriptStep {
  bool end = false;
  FlowCode code = FLOW_GO_ON;
};
inline constexpr ScriptStep SCRIPT_NEXT{};
/// The run ends without a code: the block or the scenario is over.
inline constexpr ScriptStep SCRIPT_ENDS{true, FLOW_GO_ON};

/// Goes on after 255; ends the run with any other code.
inline ScriptStep step_from(FlowCode r) { return r.goes_on() ? SCRIPT_NEXT : ScriptStep{true, r}; }

/// Moves the script position n bytes on and goes on.
inline ScriptStep advance_script(EngineState& state, std::uint64_t n) {
  state.script_position += n;
  return SCRIPT_NEXT;
}

/// The script byte i places after the position; 0 outside the script.
inline std::uint8_t script_operand(const EngineState& state, std::uint64_t i) {
  const std::uint64_t p = state.script_position + i;
  return p < state.script.size() && p >= state.script_position ? state.script[p] : 0;
}

/// The jump opcode [opcode, scenario, block]: the block loaded (a loader fault propagates) and the
/// run going on at its start.
ScriptStep script_jump(EngineState& state);

/// Starts a run at the save point: its block loaded (a fault of the loader propagates), the position
/// at its offset (0 when that lies before the script) and the text page cleared.
void start_at_save_point(EngineState& state, const ScenePoint& point);

/// Queues the save point's music (none for track 0) to start, looping, with the script's next show.
void queue_save_point_music(EngineState& state, const ScenePoint& point);

/// Records the step about to run opcode op at the script position in the recent-opcode list and
/// the progress note, and counts it toward the frameless bound (count_step_without_frame).
void note_script_step(EngineState& state, std::uint8_t op);

/// Counts one step that can repeat without end (a script opcode, or a text command that moves the
/// script) since the last frame. Every few thousand such steps it reads the host's stop and raises
/// EngineStopped when it is set. The step past the state's bound logs once and raises an
/// EngineFault naming the script opcode last noted: a cycle without frames that no input can end.
void count_step_without_frame(EngineState& state);

/// Counts one character or command of message text run since the last frame: reads the host's stop
/// as often as count_step_without_frame does, and past the state's text bound, when it sets one,
/// logs once and raises an EngineFault naming the script opcode last noted.
void count_text_without_frame(EngineState& state);

/// The opcode at the script position (0 past the end), noted as a step (note_script_step). Sets
/// the script wait kind.
std::uint8_t fetch_script_opcode(EngineState& state);

/// Runs `step` until a step ends the run; the code it ends with.
FlowCode run_script_steps(EngineState& state, ScriptStep (*step)(EngineState&));

}  // namespace kovra
