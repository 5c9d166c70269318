/*
 * Changes the picture on screen and dims it for text. The public functions chain steps and stop at
 * the first FlowCode that does not go on. A new scene's canvas is complete, layers and tint
 * included, before a transition shows it. While state.skip is set, transitions and fades give way
 * to a single composition. dim_for_text and tick_and_show pair up through text_shown: the first
 * sets it, the second clears it.
 */
#include "core/effect/scene_show.h"

#include "core/engine/compose.h"
#include "core/engine/frame_tick.h"

namespace kovra {

namespace {

// The queued track starts at full volume with its loop flag; the same track is not restarted,
// only brought back to full volume with its fade stopped.
void start_queued_music(EngineState& state) {
  const std::uint32_t queued = state.queued_track;
  if (queued == 0) return;
  state.track_volume = 255;
  state.services().set_track_volume(255);
  // Compared before music_track takes the new number below; afterwards the two would always match
  // and no track would start.
  if (queued != state.music_track) state.services().play_track(queued);
  state.music_fade_running = false;
  state.music_fade_in = false;
  state.music_track = queued;
  state.music_loop = state.queued_track_loop;
  state.queued_track = 0;
}

// The evening tint: green halved and blue divided by 8 in every canvas colour.
void tint_canvas(IndexedImage& canvas) {
  // Works in place, so a second pass darkens further: (200, 100, 80) becomes (200, 50, 10), then
  // (200, 25, 1).
  for (Rgb& colour : canvas.palette) {
    colour.g = static_cast<std::uint8_t>(colour.g / 2);
    colour.b = static_cast<std::uint8_t>(colour.b / 8);
  }
}

FlowCode run_frames(EngineState& state, int frames) {
  for (int i = 0; i < frames; ++i) {
    const FlowCode flow = frame_tick(state, true);
    if (!flow.goes_on()) return flow;
  }
  return FLOW_GO_ON;
}

}  // namespace

FlowCode show_with_transition(EngineState& state, TransitionKind kind) {
  start_queued_music(state);
  if (state.pending_frame_effect) {
    state.frame_effect = state.pending_frame_effect;
    state.pending_frame_effect.reset();
  }
  image_put_on_canvas(state.background, state.canvas, state.canvas.fill);
  state.hooks->redraw_layers(state);
  if (state.tint) tint_canvas(state.canvas);
  if (state.skip) {
    compose_frame(state);
    return FLOW_GO_ON;
  }
  const FlowCode shown = transition_in(state, kind);
  if (!shown.goes_on()) return shown;
  return run_frames(state, 30);
}

FlowCode clear_with_transition(EngineState& state, TransitionKind kind) {
  if (state.skip) {
    image_clear_canvas(state.canvas);
    compose_frame(state);
  } else {
    const FlowCode erased = transition_out(state, kind);
    if (!erased.goes_on()) return erased;
  }
  // Also after a kind-6 erase, which leaves the effect running.
  state.frame_effect.reset();
  state.wave_phase = 0;
  return FLOW_GO_ON;
}

FlowCode tick_and_show(EngineState& state) {
  const FlowCode flow = frame_tick(state, true);
  if (!flow.goes_on()) return flow;
  state.text_shown = false;
  if (state.skip) {
    state.fade_level = 16;
    compose_frame(state);
    return FLOW_GO_ON;
  }
  return show_faded_in(state);
}

FlowCode dim_for_text(EngineState& state) {
  if (state.text_shown) return FLOW_GO_ON;
  // Set before the fade, so a dim cut short by a frame's code is not begun again on the next call.
  state.text_shown = true;
  if (!state.skip && state.transitions) {
    for (;;) {
      const bool done = fade_out_step(state, state.dim_level);
      const FlowCode flow = frame_tick(state, false);
      // Tested before done, so a frame that stops the flow wins even after the last fade step.
      if (!flow.goes_on()) return flow;
      if (done) break;
    }
  } else {
    state.fade_level = state.dim_level;
  }
  compose_frame(state);
  return frame_tick(state, true);
}

}  // namespace kovra
