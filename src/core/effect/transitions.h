#pragma once
// Screen transitions: transition_in brings the canvas onto the screen with one of the patterns
// 2..17, transition_out erases the screen to the canvas's fill colour with the same numbers. Both
// run one frame after every step and return 255 when the pattern ran to its end, or the first
// other code of a frame at once (the screen then keeps what was drawn so far). With the
// transitions flag off each takes exactly one frame. Also the palette fade steps and the fade-in
// show. Nothing here fails: all drawing is clipped to the canvas and the display.

#include <array>
#include <cstdint>

#include "core/engine/engine_state.h"

namespace kovra {

/// One-byte transition number; 2..17 are patterns, any other value draws nothing.
using TransitionKind = std::uint8_t;

/// The rows of kind 17, a fixed permutation of 0..479 shared by all games.
extern const std::array<std::uint16_t, 480> SCANLINE_ORDER;

/// Brings the canvas on screen with the pattern `kind`; the display palette is loaded at the
/// current fade level first (kind 6 fades in from level 0 to 16 instead). Kind 14 and kinds
/// outside 2..17 draw nothing and take one frame.
FlowCode transition_in(EngineState& state, TransitionKind kind);

/// Erases the screen with the pattern `kind`. Leaves the canvas cleared and, except for kind 6,
/// the frame effect off and the wave phase 0. The rings of kind 14 are drawn into the cleared canvas
/// while they show and cleared away at its end. Kinds 6, 13, 15 and 16 clear the canvas only at
/// their end, so an abort leaves the old picture in it.
FlowCode transition_out(EngineState& state, TransitionKind kind);

/// Fade level one up (at most 16), the canvas shown at that level; true when it reached 16.
bool fade_in_step(EngineState& state);

/// Fade level one down (not below `floor`), the canvas shown at that level; true when it equals
/// `floor` (at once when the level already was below it).
bool fade_out_step(EngineState& state, std::int32_t floor);

/// Fades the canvas in to full brightness, one frame a level (one frame when already at 16);
/// with transitions off shows it at 16 at once and returns 255 without a frame.
FlowCode show_faded_in(EngineState& state);

}  // namespace kovra
