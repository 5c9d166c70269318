#pragma once
// The first game's scenario runs: one opcode byte a step from the save point until the scenario
// ends or a wait, menu or sequence aborts; the fourteen flag slots, the read marks, the in-text
// choice, the ending, the new-game preparation and the two picture animations of opcode 0x01.

#include <cstdint>
#include <memory>

#include "core/effect/timeline.h"
#include "core/engine/engine_state.h"
#include "core/engine/script_step.h"
#include "util/result.h"

namespace kovra {

/// Runs the scenario from the save point. 255 when the scenario ended (end opcodes, the script's
/// end, an opcode or subcommand it does not know), else the abort code that stopped it.
FlowCode mirelo_run_block(EngineState& state);

/// The start of a run: the save point's block loaded, its scene, music and flags back. 255, or the
/// abort code of the transition that shows the scene.
FlowCode mirelo_start_run(EngineState& state);

/// One opcode at the script position. The run block is the start followed by steps until one ends
/// the run; a caller may also stop after a number of them.
ScriptStep mirelo_run_step(EngineState& state);

/// Message m of the loaded scenario: read-mark test, its text, its backlog entry. 255 or the
/// text's abort code.
FlowCode mirelo_run_message(EngineState& state, std::uint8_t m);

/// The flag slot of script flag number n (0 -> 0, 1 -> 1, 64..75 -> 2..13). Any other number logs
/// "bad flag no:{}", drops the current menu and gives the abort code 2.
Result<std::size_t, FlowCode> mirelo_map_flag_number(EngineState& state, std::uint8_t n);

/// Prepares a new game: text and link colours, fill indices, both animation lists built and their
/// pictures loaded, the fresh save point. Flags, read marks and the bookmark slot are kept.
void mirelo_new_game_reset(EngineState& state);

/// Shared handle to animation list A (which true) or B, built and its pictures cached on first use.
std::shared_ptr<ImageStepList> mirelo_animation_frames(EngineState& state, bool which);

/// New lists: A (39 steps) and B (20 steps); the OP_S group (18 steps) appended to a list.
ImageStepList mirelo_animation_frames_a();
ImageStepList mirelo_animation_frames_b();
void mirelo_push_op_s_group(ImageStepList& list);

}  // namespace kovra
