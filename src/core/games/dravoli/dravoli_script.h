#pragma once
// The second game's scenario runs: the scene, music and flags come back from the save point, then
// the block's script runs one opcode byte a step. Jumps, flag tests, in-text choices and endings
// are the block interpreter's own; every other byte is a command of the shared command set.

#include "core/engine/engine_state.h"

namespace kovra {

/// The scenario-run hook. 255 when the run ended (opcode 0x20, end of message, or a byte that is
/// no command); otherwise the abort code of a wait, menu, timeline or transition, returned at once.
FlowCode dravoli_run_block(EngineState& state);

}  // namespace kovra
