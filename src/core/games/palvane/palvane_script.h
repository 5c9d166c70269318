#pragma once
// The palvane byte-code: one opcode a step, run from the command stream by the scenario-run hook
// and from message text by the text renderer.

#include <array>
#include <cstdint>

#include "core/engine/engine_state.h"
#include "core/engine/script_step.h"

namespace kovra {

/// Where a step reads: mode 0 the command stream at the engine's script position, mode 1 the
/// message text at `position`.
struct PalvaneCursor {
  std::uint8_t mode = 0;
  std::int64_t position = 0;
};

/// control 1: `code` is a FlowCode the caller returns at once; control 0: code 1 the run (or the
/// text) is done, code 0 go on.
struct PalvaneStepResult {
  std::uint8_t control = 0;
  std::uint8_t code = 0;
  bool operator==(const PalvaneStepResult&) const = default;
};

/// Transition kind of each script effect number.
inline constexpr std::array<std::uint8_t, 32> PALVANE_EFFECT_MAP = {6, 0, 3, 8, 9,  3, 0, 0, 7, 10, 5, 1, 3, 0, 16, 0,
                                                                    0, 0, 0, 0, 18, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0,  6};
/// Transition kind of effect number b (0 above 31).
std::uint8_t palvane_effect_kind(std::uint8_t b);
/// CD-audio track of music number n.
std::uint32_t palvane_music_track(std::uint8_t n);

/// The scenario-run hook: runs from the save point until the run is done (255) or a control code.
FlowCode palvane_run_block(EngineState& state);

/// The start of a run (steps 1 to 5): the save point's block loaded, its scene, music and
/// variables back, the system file read. 255, or the abort code of the transition that shows the
/// scene.
FlowCode palvane_start_run(EngineState& state);

/// One step of the command stream at the cursor (which starts in mode 0 for a run). The run block
/// is the start followed by steps until one ends the run; a caller may also stop after a number of
/// them.
ScriptStep palvane_run_step(EngineState& state, PalvaneCursor& cursor);

/// Runs exactly one opcode at the cursor.
PalvaneStepResult palvane_run_opcode(EngineState& state, PalvaneCursor& cursor, bool replay);

/// Marks the current scenario seen and makes block b of scenario s the running block.
void palvane_jump_block(EngineState& state, std::int32_t s, std::int32_t b);

/// Takes the select point at the current command-stream position with the live variables.
void palvane_take_select_point(EngineState& state);

}  // namespace kovra
