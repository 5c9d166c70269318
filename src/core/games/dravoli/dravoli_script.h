#pragma once
// The second game's scenario runs: the scene, music and flags come back from the save point, then
// the block's script runs one opcode byte a step. Jumps, flag tests, in-text choices and endings
// are the block interpreter's own; every other byte is a command of the shared command set.

#include "core/engine/engine_state.h"
#include "core/engine/script_step.h"

namespace kovra {

/// The scenario-run hook. 255 when the run ended (opcode 0x20, end of message, or a byte that is
/// no command); otherwise the abort code of a wait, menu, timeline or transition, returned at once.
FlowCode dravoli_run_block(EngineState& state);

/// The start of a run: the save point's block loaded, its scene, music and flags back. 255, or the
/// abort code of the transition that shows the scene.
FlowCode dravoli_start_run(EngineState& state);

/// One opcode at the script position. The run block is the start followed by steps until one ends
/// the run; a caller may also stop after a number of them.
ScriptStep dravoli_run_step(EngineState& state);

}  // namespace kovra
