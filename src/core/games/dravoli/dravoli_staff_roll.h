#pragma once
// The second game's staff roll: 14 credit pages, each on its own background, faded in and out.

#include "core/effect/timeline.h"
#include "core/engine/engine_state.h"

namespace kovra {

/// Runs the roll with the in-ending flag set (and the ending counter raised); its FlowCode.
FlowCode dravoli_staff_roll(EngineState& state);

/// The roll's 132 steps.
Timeline dravoli_staff_roll_steps();

/// Draws the text of the first argument centred on row (second argument) * 30 of the canvas, with
/// a two-pixel shadow. Done at once.
TimelineStepResult dravoli_credit_text_step(EngineState& state, TimelineCursor& cursor, const TimelineArg& text,
                                            const TimelineArg& row);

}  // namespace kovra
