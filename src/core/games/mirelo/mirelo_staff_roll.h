#pragma once
// The first game's staff roll: fourteen credit pages over scene backgrounds, each with centred
// credit lines and a shadow, ending with a click wait. A click skips to the final erase.

#include "core/effect/timeline.h"

namespace kovra {

/// The 129-step staff-roll timeline (not run).
Timeline mirelo_staff_roll();

/// Draws one credit line (first argument, text) centred into the canvas at row (second argument,
/// integer; y = 30 row, 0 when not an integer), with a two-pixel shadow in index 0 under the text
/// in index 4. Done, never aborts.
TimelineStepResult mirelo_credit_text_step(EngineState& state, TimelineCursor& cursor,
                                           const TimelineArg& text, const TimelineArg& row);

}  // namespace kovra
