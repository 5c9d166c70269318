#pragma once
// What the games' staff rolls and logo sequences share: the canvas presented at once, credit lines
// centred with their shadows, and the run of a roll as the ending.

#include <cstdint>
#include <string_view>

#include "core/effect/timeline.h"

namespace kovra {

/// Draws UTF-8 text through the game's EUC-JP glyphs with its top-left at (x, y) in `colour`.
using EucTextDrawer = void (*)(EngineState& state, std::int32_t x, std::int32_t y, std::string_view utf8,
                               std::uint8_t colour);

/// Puts the canvas on the display and presents it at once.
void present_canvas(EngineState& state);

/// present_canvas as a timeline step; (no stop, 1).
TimelineStepResult present_canvas_step(EngineState& state, TimelineCursor& cursor, const TimelineArg& first,
                                       const TimelineArg& second);

/// A credit line centred on the screen (each EUC-JP byte half a 24-pixel glyph) on text row `row`
/// of 30 pixels: two shadows in `shadow`, one and two pixels down and right, under the line in
/// `colour`. Positions far off the screen clip to the 32-bit range.
void draw_centred_credit(EngineState& state, std::string_view utf8, std::int64_t row, std::uint8_t shadow,
                         std::uint8_t colour, EucTextDrawer draw);

/// Plays a staff roll as the ending: the running background effect ends first, in_ending is set
/// while it runs and the ending counter counts it. The timeline's FlowCode.
FlowCode run_staff_roll(EngineState& state, const Timeline& roll);

}  // namespace kovra
