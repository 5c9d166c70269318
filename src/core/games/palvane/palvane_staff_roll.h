#pragma once
// The staff roll at an ending: the last scene shrinks into the corner, thirteen credit pages follow
// in time with the ending song, and the roll closes on the maker's logo over falling petals.

#include "core/effect/timeline.h"

namespace kovra {

/// The roll's 150 timeline steps.
Timeline palvane_staff_roll_timeline();

/// Plays the roll with the in-ending flag set; its FlowCode.
FlowCode palvane_staff_roll(EngineState& state);

}  // namespace kovra
