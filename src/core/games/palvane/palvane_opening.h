#pragma once
// The maker logo, the opening that ends on the title screen, and the title screen after each run,
// as timelines with the game's own step functions.

#include "core/effect/timeline.h"

namespace kovra {

Timeline palvane_logo_timeline();
Timeline palvane_title_timeline();
Timeline palvane_opening_timeline();

FlowCode palvane_logo(EngineState& state);
FlowCode palvane_opening_and_title(EngineState& state);
FlowCode palvane_title(EngineState& state);

// Step functions of the timelines; each reports done at its first call unless said otherwise.

/// Loads the named picture as the overlay (none when missing), transparent index 0.
TimelineStepResult palvane_overlay_image_step(EngineState&, TimelineCursor&, const TimelineArg& name,
                                              const TimelineArg&);
/// Loads the named picture as the overlay, centred on the screen.
TimelineStepResult palvane_centred_image_step(EngineState&, TimelineCursor&, const TimelineArg& name,
                                              const TimelineArg&);
/// Loads the named picture as the background (kept when missing) and drops overlay and characters.
TimelineStepResult palvane_background_image_step(EngineState&, TimelineCursor&, const TimelineArg& name,
                                                 const TimelineArg&);
/// Loads character `code` into `slot`.
TimelineStepResult palvane_character_step(EngineState&, TimelineCursor&, const TimelineArg& code,
                                          const TimelineArg& slot);
TimelineStepResult palvane_stop_weather_step(EngineState&, TimelineCursor&, const TimelineArg&, const TimelineArg&);
TimelineStepResult palvane_free_title_layers_step(EngineState&, TimelineCursor&, const TimelineArg&,
                                                  const TimelineArg&);
/// Starts the petals afresh with 30 at most.
TimelineStepResult palvane_title_sakura_step(EngineState&, TimelineCursor&, const TimelineArg&, const TimelineArg&);
/// Starts the petals keeping up to 30 of the live ones.
TimelineStepResult palvane_sakura_step(EngineState&, TimelineCursor&, const TimelineArg&, const TimelineArg&);
/// One frame a call: the overlay dissolving in (or out, then slot 0 emptied); done after 9 calls.
TimelineStepResult palvane_fade_in_step(EngineState&, TimelineCursor&, const TimelineArg&, const TimelineArg&);
TimelineStepResult palvane_fade_out_step(EngineState&, TimelineCursor&, const TimelineArg&, const TimelineArg&);
TimelineStepResult palvane_fade_in_sakura_step(EngineState&, TimelineCursor&, const TimelineArg&, const TimelineArg&);
/// Builds the 640x960 title pan, the title logo overlay and the light shapes.
TimelineStepResult palvane_build_title_layers_step(EngineState&, TimelineCursor&, const TimelineArg&,
                                                   const TimelineArg&);
/// One frame of the title pan a call, paced by the clock; done after 240 frames.
TimelineStepResult palvane_title_animation_step(EngineState&, TimelineCursor&, const TimelineArg&, const TimelineArg&);

/// Redraws the canvas at overlay dissolve `level` and shows it at once.
void palvane_overlay_fade_frame(EngineState& state, std::int32_t level);

}  // namespace kovra
