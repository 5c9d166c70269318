#include "core/effect/staff_roll.h"

#include <algorithm>

#include "core/encoding/text_codec.h"
#include "core/engine/text_output.h"

namespace kovra {

void present_canvas(EngineState& state) {
  display_put_image(state.display, state.canvas);
  display_present(state.display);
}

TimelineStepResult present_canvas_step(EngineState& state, TimelineCursor&, const TimelineArg&, const TimelineArg&) {
  present_canvas(state);
  return {false, 1};
}

void draw_centred_credit(EngineState& state, std::string_view utf8, std::int64_t row, std::uint8_t shadow,
                         std::uint8_t colour, EucTextDrawer draw) {
  const auto bytes = static_cast<std::int64_t>(encode_euc_jp(utf8).size());
  const std::int32_t x = clip_to_i32((state.profile->screen_width - 12 * bytes) / 2);
  const std::int32_t y = clip_to_i32(30 * std::clamp<std::int64_t>(row, -(1 << 30), 1 << 30));
  draw(state, x + 1, y + 1, utf8, shadow);
  draw(state, x + 2, y + 2, utf8, shadow);
  draw(state, x, y, utf8, colour);
}

FlowCode run_staff_roll(EngineState& state, const Timeline& roll) {
  // A background effect left running by the story would rebuild the canvas from the background
  // every frame and hide the roll's pictures and credits: the roll ends it, as a scene clear does.
  // A pending effect stays pending: no roll shows a scene with a transition, so none comes in here.
  state.frame_effect.reset();
  state.wave_phase = 0;
  state.in_ending = true;
  ++state.ending_counter;
  const FlowCode r = run_timeline(state, roll);
  state.in_ending = false;
  return r;
}

}  // namespace kovra
