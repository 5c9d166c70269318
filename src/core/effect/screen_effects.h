#pragma once
// Screen effects: the per-frame background effects (the horizontal ripple and the vertical
// wobble, which redraw the canvas from the background every frame), and the one-shot white fades
// and screen shakes with their runners. A runner returns 255 when its effect ran to its end, or
// the first other code of a frame at once, leaving the screen as its last step made it.

#include <array>
#include <cstdint>

#include "core/engine/engine_state.h"

namespace kovra {

/// 160 * sin(i degrees) truncated toward zero, for i = 0..360, with entry 150 exactly 80.
extern const std::array<std::int32_t, 361> RIPPLE_SINE;

/// wave_phase + 8 modulo 361; returns the new phase.
std::int32_t ripple_phase_step(EngineState& state);

/// wave_phase + 8 modulo 400; returns the new phase.
std::int32_t wobble_phase_step(EngineState& state);

/// The canvas as the background with each row shifted left by RIPPLE_SINE of the row's phase
/// (uncovered pixels in the canvas's fill index), then the game's layers.
void ripple_draw(EngineState& state, std::int32_t value);

/// The canvas as the background rows taken along the arc length of a sine curve (rows with no
/// source in the fill index), then the game's layers. The stored phase is not changed.
void wobble_draw(EngineState& state, std::int32_t value);

/// The horizontal ripple, installed by the game that uses it.
inline constexpr FrameEffect RIPPLE_EFFECT{"sin", ripple_phase_step, ripple_draw};
/// The vertical wobble, installed by the game that uses it.
inline constexpr FrameEffect WOBBLE_EFFECT{"sin2", wobble_phase_step, wobble_draw};

/// Step `counter` of the fade to white (white level = counter, clamped to 0..16), presented;
/// counter + 1; true when the step was 16 or more.
bool to_white_step(EngineState& state, std::int32_t& counter);

/// As to_white_step with white level 16 - counter.
bool from_white_step(EngineState& state, std::int32_t& counter);

/// One random displacement of the shown frame; from the 16th step on it is put back at once.
/// counter + 1; true when the step was 15 or more.
bool shake_step(EngineState& state, std::int32_t& counter);

/// Runs `step` with one frame (no redraw) after each call until it reports done; the counter
/// starts at 0, or at 16 with transitions off so that the effect completes in one step.
FlowCode run_effect(EngineState& state, bool (*step)(EngineState&, std::int32_t&));

/// run_effect with to_white_step.
FlowCode run_to_white(EngineState& state);

/// run_effect with from_white_step.
FlowCode run_from_white(EngineState& state);

/// 16 random displacements over 16 frames, the last put back before its frame is shown (one
/// displacement put back at once with transitions off).
FlowCode shake_screen(EngineState& state);

}  // namespace kovra
