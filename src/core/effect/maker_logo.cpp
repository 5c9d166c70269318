/*
 * Plays the logo as a timeline whose own steps all work on the shared canvas and its palette. The
 * picture goes in with its colours blanked to white, so the wave can bring them out by rewriting
 * palette entries alone, while the bars afterwards overwrite pixels from both edges. Wave and bars
 * take their step number from the cursor's frame counter and need it to start at 0. A step returns
 * a stop flag and a value: 1 means done, 0 not yet, and with the flag set the value is an abort
 * code.
 */
#include "core/effect/maker_logo.h"

#include <algorithm>

#include "core/effect/staff_roll.h"
#include "core/effect/timeline_steps.h"
#include "core/engine/frame_tick.h"
#include "core/engine/resources.h"

namespace kovra {

// The first eight colours are white, so step 0 tints only entry 13. The last ten are equal, so
// entries 5..13 all end in the same colour.
const std::array<Rgb, LOGO_WAVE_LENGTH> LOGO_WAVE_COLOURS = {{
    {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255},
    {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 238}, {255, 255, 221},
    {255, 255, 204}, {255, 255, 187}, {255, 255, 170}, {255, 255, 153}, {238, 255, 170},
    {221, 255, 187}, {204, 255, 204}, {187, 255, 221}, {170, 255, 238}, {187, 238, 238},
    {204, 221, 238}, {221, 204, 238}, {238, 187, 238}, {255, 170, 238}, {255, 170, 221},
    {255, 170, 204}, {255, 170, 187}, {255, 170, 170}, {255, 170, 153}, {238, 170, 170},
    {221, 170, 187}, {204, 170, 204}, {187, 170, 221}, {170, 170, 238}, {170, 170, 238},
    {170, 170, 238}, {170, 170, 238}, {170, 170, 238}, {170, 170, 238}, {170, 170, 238},
    {170, 170, 238}, {170, 170, 238}, {170, 170, 238},
}};

namespace {

constexpr Rgb WHITE{255, 255, 255};
// The logo's own colours are entries 5..13 (the wave) of 5..15 (whitened on load).
constexpr int WAVE_FIRST_ENTRY = 5;
constexpr int WAVE_WIDTH = 9;
// The last step, 34, reads colours 34..42, the end of the table: 35 + 9 - 1 = 43. Table length,
// width and step count must change together.
constexpr std::int32_t WAVE_STEPS = 35;
constexpr std::int32_t WAVE_FRAMES_PER_STEP = 3;
// At this wave step entry 14 lights up too.
constexpr std::int32_t WAVE_ACCENT_STEP = 30;
constexpr Rgb WAVE_ACCENT{221, 221, 255};
constexpr std::uint8_t LOGO_BACKGROUND = 15;
constexpr std::int32_t BAR_ROWS_PER_STEP = 6;
// One less than the rows per step, so that successive steps interleave and hit each row once: row
// 7 is filled at step 2 with k = 1 (12 - 5). The bar's inner edge stays striped while the rows
// behind it close up.
constexpr std::int32_t BAR_ROW_SPACING = 5;

// The logo is drawn for a 400-row screen; a 480-row screen shows it 40 rows lower and closes its
// bars over more steps.
struct LogoGeometry {
  std::int32_t logo_drop;
  std::int32_t last_bar_step;
};

LogoGeometry logo_geometry(std::int32_t screen_height) {
  if (screen_height >= 480) return {40, 24};
  return {0, 17};
}

// Rows off the canvas are ignored, so a canvas shorter than the screen is fine. The canvas width
// must be positive, since a negative one would become a huge unsigned count.
void fill_canvas_row(IndexedImage& canvas, std::int64_t row, std::int32_t screen_width) {
  if (row < 0 || row >= canvas.height) return;
  const auto width = static_cast<std::size_t>(std::min(canvas.width, screen_width));
  const auto start = static_cast<std::size_t>(row) * static_cast<std::size_t>(canvas.width);
  std::fill_n(canvas.pixels.begin() + static_cast<std::ptrdiff_t>(start), width, canvas.fill);
}

}  // namespace

TimelineStepResult white_screen_step(EngineState& state, TimelineCursor&, const TimelineArg&,
                                     const TimelineArg&) {
  std::fill(state.canvas.pixels.begin(), state.canvas.pixels.end(), std::uint8_t{0});
  state.canvas.palette[0] = WHITE;
  state.canvas.palette_count = 1;
  return {false, 1};
}

TimelineStepResult logo_image_step(EngineState& state, TimelineCursor&, const TimelineArg&,
                                   const TimelineArg&) {
  std::optional<IndexedImage> logo = load_image(state, LOGO_PICTURE);
  if (!logo) return {false, 1};
  for (int i = 5; i <= 15; ++i) logo->palette[static_cast<std::size_t>(i)] = WHITE;
  const std::int32_t drop = logo_geometry(state.profile->screen_height).logo_drop;
  // Both edges move by the same amount, which keeps the picture's height.
  logo->y0 += drop;
  logo->y1 += drop;
  image_put_on_canvas(*logo, state.canvas, LOGO_BACKGROUND);
  return {false, 1};
}

TimelineStepResult logo_palette_wave_step(EngineState& state, TimelineCursor& cursor,
                                          const TimelineArg&, const TimelineArg&) {
  const auto a = static_cast<std::int32_t>(cursor.frame_counter);
  // Together with the length check in the loop, this keeps a negative or too large counter inside
  // the table.
  const std::int64_t first = std::max(a, 0);
  for (std::int64_t k = 0; k < WAVE_WIDTH && first + k < static_cast<std::int64_t>(LOGO_WAVE_LENGTH); ++k) {
    // At step 10 entry 13 takes colour 18; at step 11 entry 12 takes it, which makes the colours
    // travel.
    state.canvas.palette[static_cast<std::size_t>(WAVE_FIRST_ENTRY + k)] =
        LOGO_WAVE_COLOURS[static_cast<std::size_t>(first + k)];
  }
  if (a == WAVE_ACCENT_STEP) state.canvas.palette[14] = WAVE_ACCENT;
  display_load_palette(state.display, state.canvas, 16);
  present_canvas(state);
  const std::int64_t next = static_cast<std::int64_t>(a) + 1;
  // Advanced before the frames run, so after an abort the counter already names the next step.
  cursor.frame_counter = static_cast<std::uint32_t>(next);
  for (std::int32_t i = 0; i < WAVE_FRAMES_PER_STEP; ++i) {
    const FlowCode r = frame_tick(state, true);
    if (!r.goes_on()) return {true, r.code()};
  }
  if (next < WAVE_STEPS) return {false, 0};
  cursor.frame_counter = 0;
  return {false, 1};
}

TimelineStepResult closing_bars_step(EngineState& state, TimelineCursor& cursor, const TimelineArg&,
                                     const TimelineArg&) {
  const std::int32_t height = state.profile->screen_height;
  const auto a = static_cast<std::int32_t>(cursor.frame_counter);
  if (state.canvas.width >= 1) {
    for (std::int64_t k = 0; k < BAR_ROWS_PER_STEP; ++k) {
      // Step 2 gives rows 12, 7 and 2; the negative ones are skipped. Step 17 reaches row 102,
      // with its mirror at 297 on a 400-row screen.
      const std::int64_t r = BAR_ROWS_PER_STEP * static_cast<std::int64_t>(a) - BAR_ROW_SPACING * k;
      if (r < 0) continue;
      fill_canvas_row(state.canvas, r, state.profile->screen_width);
      if (r <= height - 1) fill_canvas_row(state.canvas, height - 1 - r, state.profile->screen_width);
    }
  }
  present_canvas(state);
  cursor.frame_counter = static_cast<std::uint32_t>(static_cast<std::int64_t>(a) + 1);
  // Counted from 0 by the timeline; "at least" keeps a counter moved by hand from running forever.
  return {false, static_cast<std::uint8_t>(a >= logo_geometry(height).last_bar_step ? 1 : 0)};
}

// Order matters: the logo step whitens the palette entries the wave recolours, and the wave leaves
// the counter at 0 for the bars.
Timeline maker_logo_timeline() {
  Timeline steps;
  steps.push_back(timeline_call(TimelineOp::CALL, white_screen_step));
  steps.push_back(timeline_step(TimelineOp::PLAY_MUSIC, 2));
  steps.push_back(timeline_step(TimelineOp::CLOCK_MARK));
  steps.push_back(timeline_step(TimelineOp::TRANSITION_IN, 0, 6));
  steps.push_back(timeline_call(TimelineOp::CALL, logo_image_step));
  steps.push_back(timeline_step(TimelineOp::FROM_WHITE));
  steps.push_back(timeline_until(1000));
  steps.push_back(timeline_call(TimelineOp::CALL_EACH_FRAME, logo_palette_wave_step));
  steps.push_back(timeline_until(8000));
  steps.push_back(timeline_call(TimelineOp::CALL_EACH_FRAME, closing_bars_step));
  steps.push_back(timeline_until(12000));
  steps.push_back(timeline_step(TimelineOp::MARKER));
  steps.push_back(timeline_step(TimelineOp::CLEAR_OUT, 0, 6));
  steps.push_back(timeline_step(TimelineOp::END_SKIP_TARGET));
  return steps;
}

FlowCode run_maker_logo(EngineState& state) { return run_timeline(state, maker_logo_timeline()); }

}  // namespace kovra
