#pragma once
// The maker-logo sequence of the games with a 16-colour logo: a white screen, the logo fading in
// from white, a colour wave through the logo's colours and bars closing in from the top and bottom.

#include <array>
#include <cstddef>
#include <string_view>

#include "core/effect/timeline.h"

namespace kovra {

/// The colour wave, entered at palette entry 13 and moving toward entry 5.
inline constexpr std::size_t LOGO_WAVE_LENGTH = 43;
extern const std::array<Rgb, LOGO_WAVE_LENGTH> LOGO_WAVE_COLOURS;

/// The logo picture in the main archive.
inline constexpr std::string_view LOGO_PICTURE = "VUSK.QKG";

/// The canvas all index 0, palette entry 0 white, palette count 1. Returns (no stop, 1).
TimelineStepResult white_screen_step(EngineState& state, TimelineCursor& cursor, const TimelineArg& first,
                                     const TimelineArg& second);

/// Loads the logo (a missing one is logged by the loader and changes nothing), whitens its entries
/// 5..15, centres it on a 480-row screen and puts it on the canvas cleared to index 15. (no stop, 1).
TimelineStepResult logo_image_step(EngineState& state, TimelineCursor& cursor, const TimelineArg& first,
                                   const TimelineArg& second);

/// One step of the colour wave with the cursor's frame counter as its step number: recolours, shows
/// the canvas and runs three frames. A frame's abort code comes back with the stop flag. Done (value
/// 1, counter back to 0) after step 34; otherwise value 0.
TimelineStepResult logo_palette_wave_step(EngineState& state, TimelineCursor& cursor,
                                          const TimelineArg& first, const TimelineArg& second);

/// One step of the closing bars (six rows from the top and their mirrors from the bottom), shown at
/// once. Done after 18 steps on a 400-row screen, 25 on a 480-row one.
TimelineStepResult closing_bars_step(EngineState& state, TimelineCursor& cursor, const TimelineArg& first,
                                     const TimelineArg& second);

/// The 14-step maker-logo timeline.
Timeline maker_logo_timeline();

/// Plays the maker-logo timeline; its FlowCode.
FlowCode run_maker_logo(EngineState& state);

}  // namespace kovra
