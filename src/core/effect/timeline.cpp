/*
 * Plays timelines and image-step lists on top of the frame loop. run_timeline looks up a handler
 * by op for each step and shares one cursor with the step functions, which can redirect play
 * through it. Handlers that take time do so by running frames, and a code that does not go on
 * passes straight up and ends the timeline. Image steps first change the canvas or display, then
 * report how many frames to wait. fill_image_cache gives steps their pictures and has to run
 * before play, since playing a list loads nothing.
 */
#include "core/effect/timeline.h"

#include <array>

#include "core/effect/screen_effects.h"
#include "core/effect/transitions.h"
#include "core/engine/frame_tick.h"
#include "core/engine/resources.h"
#include "core/engine/text_output.h"

namespace kovra {
namespace {

FlowCode run_frames(EngineState& state, std::uint32_t frames) {
  for (std::uint32_t i = 0; i < frames; ++i) {
    const FlowCode r = frame_tick(state, true);
    if (!r.goes_on()) return r;
  }
  return FLOW_GO_ON;
}

using OpHandler = FlowCode (*)(EngineState&, const TimelineStep&, TimelineCursor&);

FlowCode op_background(EngineState& state, const TimelineStep& step, TimelineCursor&) {
  state.hooks->load_background(state, static_cast<std::int32_t>(step.value));
  return FLOW_GO_ON;
}

FlowCode op_show_background(EngineState& state, const TimelineStep& step, TimelineCursor&) {
  image_put_on_canvas(state.background, state.canvas, state.canvas.fill);
  state.hooks->redraw_layers(state);
  const FlowCode r = transition_in(state, step.transition);
  if (!r.goes_on()) return r;
  // The wait begins after the transition has finished, so the transition's own duration comes on
  // top of it.
  return run_frames(state, timeline_wait_frames(step.value));
}

FlowCode op_transition_in(EngineState& state, const TimelineStep& step, TimelineCursor&) {
  const FlowCode r = transition_in(state, step.transition);
  if (!r.goes_on()) return r;
  return run_frames(state, timeline_wait_frames(step.value));
}

FlowCode op_clear_out(EngineState& state, const TimelineStep& step, TimelineCursor&) {
  clear_text_page(state);
  return transition_out(state, step.transition);
}

FlowCode op_play_music(EngineState& state, const TimelineStep& step, TimelineCursor&) {
  state.track_volume = 255;
  state.services().set_track_volume(255);
  // A track that is already current is not started again; it only returns to full volume with its
  // fade stopped. The test has to come before music_track is overwritten.
  if (step.value != state.music_track) state.services().play_track(step.value);
  state.music_fade_running = false;
  state.music_fade_in = false;
  state.music_track = step.value;
  state.music_loop = false;
  return FLOW_GO_ON;
}

FlowCode op_fade_music(EngineState& state, const TimelineStep&, TimelineCursor&) {
  if (state.music_track != 0) state.music_fade_running = true;
  return FLOW_GO_ON;
}

FlowCode op_wait_music(EngineState& state, const TimelineStep&, TimelineCursor&) {
  if (state.music_track == 0) return FLOW_GO_ON;
  // Looping is turned off first, since a track that keeps looping might never report itself
  // stopped. The wait also ends when the track number becomes 0 or the volume reaches 0, and with
  // no track at the start it takes no frame.
  state.music_loop = false;
  while (state.music_track != 0 && state.track_volume > 0 && !state.services().track_stopped()) {
    const FlowCode r = frame_tick(state, true);
    if (!r.goes_on()) return r;
  }
  return FLOW_GO_ON;
}

FlowCode op_image_steps(EngineState& state, const TimelineStep& step, TimelineCursor&) {
  if (!step.images) return FLOW_GO_ON;
  // Held for the whole play, so a game that drops its own reference meanwhile cannot free it.
  const std::shared_ptr<ImageStepList> held = step.images;
  return play_image_steps(state, *held);
}

constexpr std::uint32_t AUTO_CLICK_WAIT_FRAMES = 61;

FlowCode op_click_wait(EngineState& state, const TimelineStep&, TimelineCursor&) {
  // Input left from earlier steps is dropped so that it cannot end this wait. The loop tests after
  // its frame, so at least one frame runs.
  state.click = false;
  state.cancel = false;
  std::uint32_t frames = 0;
  do {
    const FlowCode r = frame_tick(state, true);
    if (!r.goes_on()) return r;
    ++frames;
  } while (!state.click && !state.cancel && !(state.auto_mode && frames >= AUTO_CLICK_WAIT_FRAMES));
  // The click is used up here; left set, run_timeline would take it as a request to skip to the
  // next marker.
  state.click = false;
  state.cancel = false;
  return FLOW_GO_ON;
}

FlowCode op_wait_ms(EngineState& state, const TimelineStep& step, TimelineCursor&) {
  return run_frames(state, timeline_wait_frames(step.value));
}

FlowCode op_clock_mark(EngineState& state, const TimelineStep&, TimelineCursor&) {
  state.clock_mark = state.services().clock_ms();
  return FLOW_GO_ON;
}

FlowCode op_wait_until(EngineState& state, const TimelineStep& step, TimelineCursor&) {
  // Time spent in the steps since the mark counts toward the wait: with ms = 3000 and 2500 ms
  // already gone, about 500 ms of frames remain. If the time has already passed, no frame runs.
  while (static_cast<std::int64_t>(state.services().clock_ms() - state.clock_mark) < step.ms) {
    const FlowCode r = frame_tick(state, true);
    if (!r.goes_on()) return r;
  }
  return FLOW_GO_ON;
}

FlowCode op_call(EngineState& state, const TimelineStep& step, TimelineCursor& cursor) {
  if (!step.fn) return FLOW_GO_ON;
  const TimelineStepResult result = step.fn(state, cursor, step.first, step.second);
  // Without abort the returned value is ignored here; only op_call_each_frame reads its bit 0.
  return result.abort ? FlowCode(result.value) : FLOW_GO_ON;
}

FlowCode op_call_each_frame(EngineState& state, const TimelineStep& step, TimelineCursor& cursor) {
  cursor.frame_counter = 0;
  for (;;) {
    // Starting as true makes a step without a function take exactly one frame.
    bool done = true;
    if (step.fn) {
      const TimelineStepResult result = step.fn(state, cursor, step.first, step.second);
      if (result.abort) return FlowCode(result.value);
      done = (result.value & 1u) != 0;
    }
    // The frame also runs after the call that reports done, so what that call drew gets its frame.
    // A result of 1 or 3 is done, 2 is not.
    const FlowCode r = frame_tick(state, true);
    if (done || !r.goes_on()) return r;
  }
}

FlowCode op_nothing(EngineState&, const TimelineStep&, TimelineCursor&) { return FLOW_GO_ON; }

FlowCode op_to_white(EngineState& state, const TimelineStep&, TimelineCursor&) { return run_to_white(state); }

FlowCode op_from_white(EngineState& state, const TimelineStep&, TimelineCursor&) {
  return run_from_white(state);
}

// Indexed by TimelineOp; the two ends are handled by run_timeline itself.
constexpr std::array<OpHandler, 17> OP_HANDLERS = {
    op_background,   op_show_background, op_transition_in, op_clear_out,
    op_play_music,   op_fade_music,      op_wait_music,    op_image_steps,
    op_click_wait,   op_wait_ms,         op_clock_mark,    op_wait_until,
    op_call,         op_call_each_frame, op_nothing,       op_to_white,
    op_from_white,
};

bool is_end(TimelineOp op) { return op == TimelineOp::END || op == TimelineOp::END_SKIP_TARGET; }

// A pending click moves play to the next marker, unless a skip-target end comes first.
std::uint64_t skip_to_marker(const Timeline& timeline, std::uint64_t index) {
  // The search includes the current step, so a marker at index is found at once. From index 2 with
  // a marker at 5 the result is 5, even with an END at 4; with an END_SKIP_TARGET at 4 the result
  // is 2, and play simply continues. The same happens when no marker follows.
  for (std::uint64_t i = index; i < timeline.size(); ++i) {
    if (timeline[i].op == TimelineOp::MARKER) return i;
    if (timeline[i].op == TimelineOp::END_SKIP_TARGET) break;
  }
  return index;
}

// Without present, the canvas and palette are prepared but no image is put on the display, so a
// later step can present them.
void clear_and_present(EngineState& state, const ImageStep& step, bool present) {
  image_clear_canvas(state.canvas);
  if (step.image) image_blit_remapped(*step.image, state.canvas, step.x, step.y);
  display_load_palette(state.display, state.canvas, 16);
  if (present) {
    display_put_image(state.display, state.canvas);
    display_present(state.display);
  }
}

// The canvas is not cleared, so pictures drawn by earlier steps remain wherever this one does not
// cover them.
void draw_over_and_present(EngineState& state, const ImageStep& step) {
  if (step.image) image_blit_remapped(*step.image, state.canvas, step.x, step.y);
  display_load_palette(state.display, state.canvas, 16);
  display_put_image(state.display, state.canvas);
  display_present(state.display);
}

FlowCode image_wait(EngineState& state, std::int32_t frames) {
  for (std::int32_t i = 0; i < frames; ++i) {
    const FlowCode r = frame_tick(state, false);
    if (!r.goes_on()) return r;
    // Tested after the frame, so while skipping a wait still lasts one frame, and a step with 0
    // frames runs none.
    if (state.skip) break;
  }
  return FLOW_GO_ON;
}

// Performs one image step; returns how many frames follow it.
std::int32_t perform_image_step(EngineState& state, const ImageStep& step) {
  switch (step.kind) {
    case 1:
      clear_and_present(state, step, true);
      return image_step_wait_frames(step.ms);
    case 2:
      clear_and_present(state, step, false);
      return 0;
    case 3:
      draw_over_and_present(state, step);
      return image_step_wait_frames(step.ms);
    case 4:
      // Changes only the canvas; the result appears when a later step presents it.
      if (step.image) image_blit_keyed(*step.image, state.canvas, step.x, step.y);
      return 0;
    case 5:
      display_put_image(state.display, state.canvas);
      display_present(state.display);
      return image_step_wait_frames(step.ms);
    case 6:
      state.sound_repeat_count = 1;
      state.services().play_pcm();
      return 1;
    case 7:
      return image_step_wait_frames(step.ms);
    default:
      // Kinds above 7 do not occur in the games' lists; they show nothing and take no time.
      return 0;
  }
}

// A keyed draw, kind 4, is not included: it needs an image set elsewhere and draws nothing without
// one.
bool wants_cached_image(const ImageStep& step) {
  return step.kind >= 1 && step.kind <= 3 && !step.image && step.name.has_value();
}

}  // namespace

// 1000 ms gives 60 frames and 50 ms gives 3, but 16 ms gives 960 / 1000 = 0, no wait at all. Above
// 71,582,788 ms the product wraps and the wait becomes short.
std::uint32_t timeline_wait_frames(std::uint32_t ms) { return (ms * 60u) / 1000u; }

std::int32_t image_step_wait_frames(std::uint32_t ms) {
  // 50 ms gives 3000 / 1000 + 1 = 4 frames and 0 ms gives 1. From 35,791,395 ms the product can
  // turn negative, and the lower bound then keeps the wait at 1 frame.
  const auto product = static_cast<std::int32_t>(ms * 60u);
  const std::int32_t frames = product / 1000 + 1;
  return frames < 1 ? 1 : frames;
}

FlowCode run_timeline(EngineState& state, const Timeline& timeline) {
  // A click made before the timeline started must not skip its first steps.
  state.click = false;
  TimelineCursor cursor;
  std::uint64_t index = 0;
  for (;;) {
    // Clicks are looked at between steps, so a running step is not cut short from here.
    if (state.click) index = skip_to_marker(timeline, index);
    if (index >= timeline.size()) return FLOW_GO_ON;
    const TimelineStep& step = timeline[index];
    if (is_end(step.op)) return FLOW_GO_ON;
    const auto op = static_cast<std::size_t>(step.op);
    cursor.step_index = index;
    // An op value beyond the table is passed over without a frame.
    if (op < OP_HANDLERS.size()) {
      const FlowCode r = OP_HANDLERS[op](state, step, cursor);
      if (!r.goes_on()) return r;
    }
    // Read back from the cursor because a step function may have moved it: setting step_index to 4
    // makes step 5 next. Going back to step 0 takes the largest 64-bit value, which wraps to 0
    // when 1 is added.
    index = cursor.step_index + 1;
  }
}

FlowCode play_image_steps(EngineState& state, const ImageStepList& steps) {
  state.fade_level = 16;
  for (const ImageStep& step : steps) {
    if (step.kind == 0) break;
    // The step is carried out before the wait, so its picture is already up during its own frames.
    const FlowCode r = image_wait(state, perform_image_step(state, step));
    if (!r.goes_on()) return r;
  }
  return FLOW_GO_ON;
}

void fill_image_cache(EngineState& state, ImageStepList& steps) {
  for (ImageStep& step : steps) {
    // Steps after the end marker are never played, so their pictures are not loaded.
    if (step.kind == 0) return;
    if (!wants_cached_image(step)) continue;
    const std::string& name = *step.name;
    if (auto found = state.image_cache.find(name); found != state.image_cache.end()) {
      // The step shares the cached image instead of copying it, so changing its pixels would
      // change it for every step that holds it.
      step.image = found->second;
      continue;
    }
    std::optional<IndexedImage> loaded = load_image(state, name);
    if (!loaded) continue;
    auto shared = std::make_shared<IndexedImage>(std::move(*loaded));
    // The cache takes its reference before the move below; in the opposite order it would store an
    // empty pointer.
    state.image_cache.emplace(name, shared);
    step.image = std::move(shared);
  }
}

}  // namespace kovra
