#pragma once
// The tear-off calendar: a story day's month, day number and weekday drawn into the calendar
// layers, the layers restored from their sources, and the page-turn animation built from them.

#include <cstdint>

#include "core/effect/timeline.h"
#include "core/engine/engine_state.h"

namespace kovra {

/// Month and day of month of story day d (day 1 = March 1).
std::pair<std::int32_t, std::int32_t> palvane_story_date(std::int32_t d);

/// Draws day d into every layer, only onto layer pixels of index `mask`.
void palvane_draw_calendar_page(EngineState& state, std::int32_t d, std::int32_t mask);

/// Copies each loaded source into its layer.
void palvane_redraw_calendar_layers(EngineState& state);

/// A copy of the page-turn steps holding copies of the current layers.
ImageStepList palvane_calendar_turn_frames(const EngineState& state);

/// The script's page turn to day n: one animated turn, the zoom out and in, the story day moved
/// to n. 255, or the first other code of a frame.
FlowCode palvane_calendar_turn(EngineState& state, std::int32_t n);

}  // namespace kovra
