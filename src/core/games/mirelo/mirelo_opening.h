#pragma once
// The first game's maker logo (a white screen, the logo faded in from white, then redrawn on a
// band and wiped in by two bars) and its opening animation leading into the title menu.

#include <cstdint>
#include <memory>

#include "core/effect/timeline.h"

namespace kovra {

/// The 13-step logo timeline; its FlowCode (255 when it ran to the end).
FlowCode mirelo_logo(EngineState& state);

/// The opening timeline, then the title menu; the timeline's abort code, else the menu's.
FlowCode mirelo_opening_and_title(EngineState& state);

/// Shared handle to the OP_S frame list (which 0) or the OP_L list (any other), built and its
/// pictures cached on first use.
std::shared_ptr<ImageStepList> mirelo_opening_frames(EngineState& state, std::int32_t which);

/// New lists: OP_S (17 frames and an end step) and OP_L (40 frames and an end step).
ImageStepList mirelo_opening_frames_s();
ImageStepList mirelo_opening_frames_l();

/// Logo step functions; none aborts. Clear, draw and redraw are done at once; the wipe is done on
/// its 32nd call (counted in the cursor's frame counter).
TimelineStepResult mirelo_logo_clear_step(EngineState& state, TimelineCursor& cursor, const TimelineArg& first,
                                          const TimelineArg& second);
TimelineStepResult mirelo_logo_draw_step(EngineState& state, TimelineCursor& cursor, const TimelineArg& first,
                                         const TimelineArg& second);
TimelineStepResult mirelo_logo_redraw_step(EngineState& state, TimelineCursor& cursor, const TimelineArg& first,
                                           const TimelineArg& second);
TimelineStepResult mirelo_logo_wipe_step(EngineState& state, TimelineCursor& cursor, const TimelineArg& first,
                                         const TimelineArg& second);

}  // namespace kovra
