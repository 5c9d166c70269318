#pragma once
// Scene changes and text windows: showing a new scene with its queued music and pending effect,
// erasing a scene, showing the canvas after a frame, and dimming the picture for a text window.
// Each returns 255 when it ran to its end, else the first other code of a frame or transition at
// once (what was done before it stays: started music, the new canvas).

#include "core/effect/transitions.h"
#include "core/engine/engine_state.h"

namespace kovra {

/// Starts the queued music, installs the pending frame effect, rebuilds the canvas from the
/// background and the game's layers (tinted while the tint flag is set), then either composes at
/// once (skipping) or runs transition_in with `kind` followed by 30 frames.
FlowCode show_with_transition(EngineState& state, TransitionKind kind);

/// Erases the scene: the canvas cleared and composed at once while skipping, else transition_out
/// with `kind`; then the frame effect is off and the wave phase 0.
FlowCode clear_with_transition(EngineState& state, TransitionKind kind);

/// One frame, text hidden, then the canvas shown at full brightness (at once while skipping, else
/// by show_faded_in).
FlowCode tick_and_show(EngineState& state);

/// Once per text window: dims the picture to the dim level (a fade step a frame when transitions
/// are on and not skipping), shows the text, composes and runs one frame. 255 at once when the
/// text is already shown.
FlowCode dim_for_text(EngineState& state);

}  // namespace kovra
