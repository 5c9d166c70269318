#pragma once
// The reveal patterns the screen transitions are built from. Each step draws one step of its
// pattern from the canvas into the display (always taking the canvas pixel from the screen
// position it writes), commits what it drew, stores counter + 1 and reports whether that step was
// the last one. The caller owns the counter (0 before the first step) and runs one frame between
// steps. On the way out the same steps reveal the cleared canvas.
//
// Nothing here fails: every drawing is clipped to the canvas and the display. Only blinds_step and
// dissolve_step run a frame of their own; when it returns a code other than 255 they return that
// code and leave the counter unchanged.

#include <cstdint>

#include "core/engine/engine_state.h"

namespace kovra {

/// The screen width W of the running game, from its profile (640 in every game).
std::int32_t screen_width(const EngineState& state);

/// The screen height H of the running game (400 or 480).
std::int32_t screen_height(const EngineState& state);

/// Result of a step that runs its own frame: done, or the frame's abort code.
struct StepOutcome {
  bool done = false;
  std::uint8_t abort = 255;  ///< 255 when the frame went on
  bool aborted() const { return abort != 255; }
};

/// 16-pixel blocks of each block row in four runs of random length from block columns i, i + 10,
/// i + 20, i + 30 (wrapping at W / 16). Draws 4 * H / 16 numbers from the state's generator every step,
/// whatever it draws. 13 steps.
bool random_blocks_step(EngineState& state, std::int32_t& counter);

/// The one-pixel columns s + 16j, full height; then presents and runs one frame (no redraw). 16 steps.
StepOutcome blinds_step(EngineState& state, std::int32_t& counter);

/// Phase p of the 4x4 ordered dissolve on every 16x16 tile; then presents and runs one frame
/// (no redraw). 16 steps.
StepOutcome dissolve_step(EngineState& state, std::int32_t& counter);

/// The dissolve as a wave moving right one tile column a step; each tile committed. 56 steps.
bool dissolve_wave_step(EngineState& state, std::int32_t& counter);

/// Corner step n of every 32x32 block; then presents. 31 steps.
bool corner_fill_step(EngineState& state, std::int32_t& counter);

/// The corner reveal as a wave moving right one block column a step; each block committed.
/// 51 steps.
bool corner_wave_step(EngineState& state, std::int32_t& counter);

/// 16 rows moving down 16 rows a step, 17 rows apart; then presents. H / 16 + 16 steps (41 for
/// H = 400, 46 for H = 480).
bool sweep_lines_step(EngineState& state, std::int32_t& counter);

}  // namespace kovra
