#pragma once
// The staff roll at an ending: the last scene shrinks into the corner, thirteen credit pages follow
// in time with the ending song, and the roll closes on the maker's logo over falling petals.

#include "core/effect/timeline.h"

namespace kovra {

/// The roll's 150 timeline steps.
Timeline palvane_staff_roll_timeline();

/// Plays the roll with the in-ending flag set; its FlowCode.
FlowCode palvane_staff_roll(EngineState& state);

/// Plays the roll in the middle of the story (started from message text, after which the story
/// goes on): when it ends, the story's scene comes back as it was before the roll and is composed
/// at the story's fade level, nothing the closing started runs on, and the story's track plays
/// again in place of the roll's song. Its FlowCode; after a code other than 255 the scene and the
/// music stay as the roll left them.
FlowCode palvane_staff_roll_in_story(EngineState& state);

}  // namespace kovra
