/*
 * Distorts, whitens and shakes the picture. The two wave effects split their work: a phase step
 * advances state.wave_phase, and a draw function reads it without changing it, rebuilding the
 * canvas from the background row by row and then having the layers redrawn. The white fades and
 * the shake step keep their position in a counter owned by the caller, which run_effect supplies,
 * running one frame after each step. shake_screen has a loop of its own but shares the random
 * displacement with shake_step.
 */
#include "core/effect/screen_effects.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/engine/frame_tick.h"

namespace kovra {

// Whole-number products come out exact: 0 at 0, 180 and 360, 160 at 90, -160 at 270, 80 at 150,
// -80 at 210 and 330, and 79 at 30.
const std::array<std::int32_t, 361> RIPPLE_SINE = {
    0,    2,    5,    8,    11,   13,   16,   19,   22,   25,   27,   30,   33,   35,   38,   41,
    44,   46,   49,   52,   54,   57,   59,   62,   65,   67,   70,   72,   75,   77,   79,   82,
    84,   87,   89,   91,   94,   96,   98,   100,  102,  104,  107,  109,  111,  113,  115,  117,
    118,  120,  122,  124,  126,  127,  129,  131,  132,  134,  135,  137,  138,  139,  141,  142,
    143,  145,  146,  147,  148,  149,  150,  151,  152,  153,  153,  154,  155,  155,  156,  157,
    157,  158,  158,  158,  159,  159,  159,  159,  159,  159,  160,  159,  159,  159,  159,  159,
    159,  158,  158,  158,  157,  157,  156,  155,  155,  154,  153,  153,  152,  151,  150,  149,
    148,  147,  146,  145,  143,  142,  141,  139,  138,  137,  135,  134,  132,  131,  129,  127,
    126,  124,  122,  120,  118,  117,  115,  113,  111,  109,  107,  104,  102,  100,  98,   96,
    94,   91,   89,   87,   84,   82,   80,   77,   75,   72,   70,   67,   65,   62,   59,   57,
    54,   52,   49,   46,   44,   41,   38,   35,   33,   30,   27,   25,   22,   19,   16,   13,
    11,   8,    5,    2,    0,    -2,   -5,   -8,   -11,  -13,  -16,  -19,  -22,  -25,  -27,  -30,
    -33,  -35,  -38,  -41,  -44,  -46,  -49,  -52,  -54,  -57,  -59,  -62,  -65,  -67,  -70,  -72,
    -75,  -77,  -80,  -82,  -84,  -87,  -89,  -91,  -94,  -96,  -98,  -100, -102, -104, -107, -109,
    -111, -113, -115, -117, -118, -120, -122, -124, -126, -127, -129, -131, -132, -134, -135, -137,
    -138, -139, -141, -142, -143, -145, -146, -147, -148, -149, -150, -151, -152, -153, -153, -154,
    -155, -155, -156, -157, -157, -158, -158, -158, -159, -159, -159, -159, -159, -159, -160, -159,
    -159, -159, -159, -159, -159, -158, -158, -158, -157, -157, -156, -155, -155, -154, -153, -153,
    -152, -151, -150, -149, -148, -147, -146, -145, -143, -142, -141, -139, -138, -137, -135, -134,
    -132, -131, -129, -127, -126, -124, -122, -120, -118, -117, -115, -113, -111, -109, -107, -104,
    -102, -100, -98,  -96,  -94,  -91,  -89,  -87,  -84,  -82,  -80,  -77,  -75,  -72,  -70,  -67,
    -65,  -62,  -59,  -57,  -54,  -52,  -49,  -46,  -44,  -41,  -38,  -35,  -33,  -30,  -27,  -25,
    -22,  -19,  -16,  -13,  -11,  -8,   -5,   -2,   0,
};

namespace {

// Both wave effects run on the 400-row screens of the games that use them, over the screen's width.
constexpr std::int32_t WAVE_ROWS = 400;

// The canvas takes the background's transparent index, colour count and colours.
void take_background_palette(EngineState& state) {
  const IndexedImage& bg = state.background;
  IndexedImage& canvas = state.canvas;
  canvas.transparent = bg.transparent;
  canvas.palette_count = bg.palette_count;
  // Only the copy is bounded to the palette array; palette_count itself is passed on as it is.
  // Canvas colours past the count keep their earlier values.
  const auto count = static_cast<std::size_t>(std::clamp(bg.palette_count, 0, PALETTE_SIZE));
  std::copy_n(bg.palette.begin(), count, canvas.palette.begin());
}

// Canvas row `row`, columns x0..x1-1 (clipped), becomes the fill index.
void fill_canvas_row(IndexedImage& canvas, std::int32_t row, std::int64_t x0, std::int64_t x1) {
  if (row < 0 || row >= canvas.height) return;
  // The bounds are 64-bit, so a caller can pass a negated 32-bit shift without overflow. A range
  // that is empty after clipping writes nothing.
  x0 = std::max<std::int64_t>(x0, 0);
  x1 = std::min<std::int64_t>(x1, canvas.width);
  if (x0 >= x1) return;
  auto* start = canvas.pixels.data() + std::int64_t{row} * canvas.width;
  std::fill(start + x0, start + x1, canvas.fill);
}

// Canvas row i becomes background row i moved s pixels to the left; uncovered pixels are fill.
// The copy clips to the background, so a narrower picture leaves the canvas as it was beyond it.
void shift_row(EngineState& state, std::int32_t row, std::int32_t s) {
  const std::int32_t width = state.profile->screen_width;
  // With a 640-pixel screen, s = 160 copies columns 160..639 to 0..479 and fills 480..639. In the
  // other branch s = -160 fills 0..159 and copies columns 0..479 to 160..639, while s = 0 fills
  // nothing and copies the whole row.
  if (s > 0) {
    image_copy_rect(state.background, state.canvas, s, row, width - s, 1, 0, row);
    fill_canvas_row(state.canvas, row, width - s, width);
  } else {
    fill_canvas_row(state.canvas, row, 0, -std::int64_t{s});
    image_copy_rect(state.background, state.canvas, 0, row, width + s, 1, -s, row);
  }
}

// Converting a double outside the target range is undefined in C++, so the limits are tested
// first. The negated comparison also catches NaN, which becomes the minimum.
std::int32_t saturate_to_i32(double value) {
  constexpr double LOW = std::numeric_limits<std::int32_t>::min();
  constexpr double HIGH = std::numeric_limits<std::int32_t>::max();
  if (!(value > LOW)) return std::numeric_limits<std::int32_t>::min();
  if (!(value < HIGH)) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

// One full wave takes 400 phases: 0 at p = 0 and 200, the peak of 200 at p = 100 and the trough of
// -200 at p = 300.
double wobble_amplitude(std::int32_t p) {
  return 200.0 * std::sin(static_cast<double>(p) * std::numbers::pi / 200.0);
}

// One random offset in -16..16 from one generator output.
std::int32_t shake_offset(EngineRng& rng) {
  return static_cast<std::int32_t>((rng.next() >> 33) % 33) - 16;
}

// The two offsets are drawn in separate statements to fix their order, horizontal first. As call
// arguments they could be evaluated either way round, and the same generator state could give a
// different shake.
void shake_randomly(EngineState& state) {
  const std::int32_t dx = shake_offset(state.rng);
  const std::int32_t dy = shake_offset(state.rng);
  display_shake(state.display, dx, dy, 16);
}

// Shows the canvas colours blended toward white at level `white`, whatever the screen's fade
// level: a white fade leaves the picture, and comes back to it, in the picture's own colours.
void show_white(EngineState& state, std::int32_t white) {
  // A canvas without colours loads no palette, but its pixels are still put on the display and
  // presented.
  if (state.canvas.palette_count > 0) {
    display_load_palette_white(state.display, state.canvas, std::clamp(white, 0, 16));
  }
  display_put_image(state.display, state.canvas);
  display_present(state.display);
}

}  // namespace

// The phase covers 0..360, the indices of RIPPLE_SINE, hence the wrap by 361: 352 goes to 360, 353
// to 0 and 360 to 7. The sum is 64-bit so that no stored phase can overflow it, and one
// subtraction is enough for a phase already in range.
std::int32_t ripple_phase_step(EngineState& state) {
  const std::int64_t next = std::int64_t{state.wave_phase} + 8;
  state.wave_phase = static_cast<std::int32_t>(next <= 360 ? next : next - 361);
  return state.wave_phase;
}

// Here the phase covers 0..399, so 391 goes to 399, 392 to 0 and 399 to 7.
std::int32_t wobble_phase_step(EngineState& state) {
  const std::int64_t next = std::int64_t{state.wave_phase} + 8;
  state.wave_phase = static_cast<std::int32_t>(next < 400 ? next : next - 400);
  return state.wave_phase;
}

void ripple_draw(EngineState& state, std::int32_t) {
  take_background_palette(state);
  // Keeps the table index valid whatever phase is stored: a negative one counts as 0, a large one
  // is reduced.
  std::int32_t c = std::max(state.wave_phase, 0) % 361;
  for (std::int32_t row = 0; row < WAVE_ROWS; ++row) {
    // Neighbouring rows are one degree apart. At phase 0, row 90 moves 160 pixels left and row 270
    // moves 160 pixels right, while rows 0 and 180 stay in place.
    shift_row(state, row, RIPPLE_SINE[static_cast<std::size_t>(c)]);
    c = c == 360 ? 0 : c + 1;
  }
  // The layers come last, so they lie over the shifted background and are not shifted with it.
  state.hooks->redraw_layers(state);
}

void wobble_draw(EngineState& state, std::int32_t) {
  take_background_palette(state);
  // The remainder of a negative number is negative in C++, so 400 is added and the remainder taken
  // again: -8 becomes 392.
  std::int32_t p = ((state.wave_phase % 400) + 400) % 400;
  double amplitude = wobble_amplitude(p);
  double arc = 0.0;
  const std::int32_t width = state.profile->screen_width;
  for (std::int32_t row = 0; row < WAVE_ROWS; ++row) {
    // The curve length walked so far picks the source row. Row 0 has length 0 and so asks for row
    // -100, which is filled; the picture begins once the length nears 150. A length beyond the
    // last background row gives fill again.
    const std::int32_t source = saturate_to_i32(arc / 1.5 - 100.0);
    if (source >= 0 && source < WAVE_ROWS) {
      image_copy_rect(state.background, state.canvas, 0, source, width, 1, 0, row);
    } else {
      fill_canvas_row(state.canvas, row, 0, width);
    }
    p = p == 399 ? 0 : p + 1;
    const double next = wobble_amplitude(p);
    // The height difference is cut to a whole number, then counted as a slope over one unit of
    // width. Near a peak f is 0 and the length grows by 1, two thirds of a source row, which
    // stretches the picture. Near a zero crossing the difference is about 3.14, f is 3 and the
    // length grows by about 3.16, or 2.1 source rows, which squeezes it. f is 64-bit so that its
    // square cannot overflow.
    const std::int64_t f = saturate_to_i32(next - amplitude);
    arc += std::sqrt(static_cast<double>(f * f + 1));
    amplitude = next;
  }
  state.hooks->redraw_layers(state);
}

// The level shown is the counter before the increment, so a run from 0 takes 17 steps, levels 0 to
// 16. A run that starts at 16 shows full white at once and is done.
bool to_white_step(EngineState& state, std::int32_t& counter) {
  const std::int32_t a = counter;
  show_white(state, a);
  counter = a + 1;
  return a >= 16;
}

bool from_white_step(EngineState& state, std::int32_t& counter) {
  const std::int32_t a = counter;
  // The subtraction is 64-bit, so a very negative counter cannot overflow before the clamp.
  // Counter 0 gives level 16 and counter 16 gives level 0.
  show_white(state,
             static_cast<std::int32_t>(std::clamp<std::int64_t>(16 - std::int64_t{a}, 0, 16)));
  counter = a + 1;
  return a >= 16;
}

bool shake_step(EngineState& state, std::int32_t& counter) {
  const std::int32_t b = counter;
  shake_randomly(state);
  counter = b + 1;
  // Starting from 0, the 16th call has b = 15: it displaces the frame, puts it back and reports
  // done. Starting from 16, the first call does all of that.
  if (counter >= 16) display_shake(state.display, 0, 0, 16);
  return b >= 15;
}

// The step comes before the frame, and the frame after the finishing step still runs, so the
// caller gets that frame's code even when the effect is complete.
FlowCode run_effect(EngineState& state, bool (*step)(EngineState&, std::int32_t&)) {
  std::int32_t counter = state.transitions ? 0 : 16;
  for (;;) {
    const bool done = step(state, counter);
    const FlowCode flow = frame_tick(state, false);
    if (done || !flow.goes_on()) return flow;
  }
}

FlowCode run_to_white(EngineState& state) { return run_effect(state, to_white_step); }

FlowCode run_from_white(EngineState& state) { return run_effect(state, from_white_step); }

FlowCode shake_screen(EngineState& state) {
  // The loop has no end condition because n == 1 returns from inside. With transitions off it
  // starts there, so only one frame runs.
  for (std::int32_t n = state.transitions ? 16 : 1;; --n) {
    shake_randomly(state);
    if (n == 1) {
      display_shake(state.display, 0, 0, 16);
      return frame_tick(state, false);
    }
    const FlowCode flow = frame_tick(state, false);
    if (!flow.goes_on()) return flow;
  }
}

}  // namespace kovra
