#include "core/effect/transitions.h"

#include <algorithm>

#include "core/effect/transition_steps.h"
#include "core/engine/frame_tick.h"

namespace kovra {

namespace {

constexpr std::array<std::uint16_t, 16> SCANLINE_START = {252, 146, 186, 1,   48, 182, 204, 392,
                                                          426, 99,  247, 463, 88, 174, 40,  193};

// The first 16 rows are the game's own; the rest follow in steps of 211 rows modulo 480 (211 is
// prime to 480, so every row comes once), skipping the rows already taken.
constexpr std::array<std::uint16_t, 480> make_scanline_order() {
  std::array<std::uint16_t, 480> order{};
  std::array<bool, 480> taken{};
  std::size_t n = 0;
  for (const std::uint16_t row : SCANLINE_START) {
    order[n++] = row;
    taken[row] = true;
  }
  for (std::uint32_t i = 0; i < 480; ++i) {
    const auto row = static_cast<std::uint16_t>((i * 211u) % 480u);
    if (taken[row]) continue;
    taken[row] = true;
    order[n++] = row;
  }
  return order;
}

constexpr bool is_permutation_of_rows(const std::array<std::uint16_t, 480>& order) {
  std::array<bool, 480> seen{};
  for (const std::uint16_t row : order) {
    if (row >= 480 || seen[row]) return false;
    seen[row] = true;
  }
  return true;
}

constexpr std::int32_t BLOCK = 16;

// Direction order of both spirals. The outward one turns left -> down -> right -> up, the
// inward one right -> down -> left -> up.
enum Direction : std::int32_t { LEFT, DOWN, RIGHT, UP };

// The state of a kind-12 spiral. Each transition sets it afresh at its step 0, so it lives with
// the running transition rather than in the engine state.
struct Spiral {
  std::int32_t column = 0;
  std::int32_t row = 0;
  std::int32_t direction = LEFT;
  std::int32_t count = 0;
  std::int32_t run_h = 0;  ///< horizontal run length (W of the inward spiral)
  std::int32_t run_v = 0;  ///< vertical run length (V of the inward spiral)
};

struct Run {
  std::int32_t counter = 0;
  Spiral spiral;
};

struct Outcome {
  bool done = false;
  std::uint8_t abort = 255;
};

using KindStep = Outcome (*)(EngineState&, Run&);

Outcome done_if(bool done) { return Outcome{done, 255}; }
Outcome from(StepOutcome step) { return Outcome{step.done, step.abort}; }

std::uint32_t fill_colour(const EngineState& state) {
  return state.display.palette[state.canvas.fill];
}

// Fills a rectangle of the work frame, clipped to the display.
void fill_work(Display& display, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
               std::uint32_t colour) {
  const std::int64_t x0 = std::max<std::int64_t>(x, 0);
  const std::int64_t y0 = std::max<std::int64_t>(y, 0);
  const std::int64_t x1 = std::min<std::int64_t>(x + w, display.width);
  const std::int64_t y1 = std::min<std::int64_t>(y + h, display.height);
  if (x0 >= x1 || y0 >= y1) return;
  display_touch(display, static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                static_cast<std::int32_t>(x1 - x0), static_cast<std::int32_t>(y1 - y0));
  for (std::int64_t row = y0; row < y1; ++row) {
    auto* start = display.work.data() + row * display.width;
    std::fill(start + x0, start + x1, colour);
  }
}

// Puts the canvas rectangle on the same place of the work frame and on the screen at once: each
// pattern step shows what it revealed, and writing both frames in one pass spares the copy.
void reveal(EngineState& state, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  if (w <= 0 || h <= 0) return;
  const auto sx = static_cast<std::int32_t>(x);
  const auto sy = static_cast<std::int32_t>(y);
  display_present_image_rect(state.display, state.canvas, sx, sy, static_cast<std::int32_t>(w),
                             static_cast<std::int32_t>(h), sx, sy);
}

// The whole canvas on the screen, by its placement.
void show_canvas(EngineState& state) {
  const IndexedImage& canvas = state.canvas;
  display_present_image_rect(state.display, canvas, 0, 0, canvas.width, canvas.height, canvas.x0, canvas.y0);
  display_present(state.display);
}

// Canvas row `source` on display row `target`, on the work frame and the screen.
void show_row(EngineState& state, std::int64_t source, std::int64_t target) {
  display_present_image_rect(state.display, state.canvas, 0, static_cast<std::int32_t>(source), screen_width(state), 1,
                             0, static_cast<std::int32_t>(target));
}

bool advance(Run& run, std::int32_t step, std::int32_t last) {
  run.counter = step + 1;
  return step >= last;
}

// ---- steps shared with the reveal patterns ----

Outcome dissolve(EngineState& state, Run& run) { return from(dissolve_step(state, run.counter)); }
Outcome sweep(EngineState& state, Run& run) {
  return done_if(sweep_lines_step(state, run.counter));
}
Outcome dissolve_wave(EngineState& state, Run& run) {
  return done_if(dissolve_wave_step(state, run.counter));
}
Outcome corner_fill(EngineState& state, Run& run) {
  return done_if(corner_fill_step(state, run.counter));
}
Outcome corner_wave(EngineState& state, Run& run) {
  return done_if(corner_wave_step(state, run.counter));
}
Outcome blinds(EngineState& state, Run& run) { return from(blinds_step(state, run.counter)); }
Outcome random_blocks(EngineState& state, Run& run) {
  return done_if(random_blocks_step(state, run.counter));
}
Outcome fade_in(EngineState& state, Run&) { return done_if(fade_in_step(state)); }

// ---- patterns of this file ----

// Kind 5: 16 columns moving right 16 pixels a step, 17 apart, each committed.
Outcome comb(EngineState& state, Run& run) {
  const std::int32_t d = run.counter;
  const std::int32_t h = screen_height(state);
  for (std::int32_t k = 0; k < 16; ++k) {
    const std::int64_t x = 16 * std::int64_t{d} - 240 + 17 * k;
    if (x < 0 || x >= screen_width(state)) continue;
    reveal(state, x, 0, 1, h);
    display_commit_rect(state.display, static_cast<std::int32_t>(x), 0, 1, h);
  }
  return done_if(advance(run, d, 55));
}

void turn_outward(Spiral& sp) {
  const bool horizontal = sp.direction == LEFT || sp.direction == RIGHT;
  std::int32_t& length = horizontal ? sp.run_h : sp.run_v;
  if (sp.count != length) return;
  ++length;
  sp.count = 0;
  sp.direction = (sp.direction + 1) % 4;
}

// Kind 12 in: 10 blocks a step of a spiral winding outward from block (27, H / 32). The first block
// is the first of step 0's ten: the state starts on it with an empty count, so that its move to
// (26, R) leaves count 1 on a horizontal run of 16.
Outcome spiral_out(EngineState& state, Run& run) {
  Spiral& sp = run.spiral;
  if (run.counter == 0) sp = Spiral{27, screen_height(state) / 32, LEFT, 0, 16, 1};
  for (int i = 0; i < 10; ++i) {
    reveal(state, std::int64_t{BLOCK} * sp.column, std::int64_t{BLOCK} * sp.row, BLOCK, BLOCK);
    display_commit_rect(state.display, BLOCK * sp.column, BLOCK * sp.row, BLOCK, BLOCK);
    ++sp.count;
    switch (sp.direction) {
      case LEFT:
        --sp.column;
        break;
      case DOWN:
        ++sp.row;
        break;
      case RIGHT:
        ++sp.column;
        break;
      default:
        --sp.row;
        break;
    }
    turn_outward(sp);
  }
  run.counter += 10;
  return done_if(sp.row < 0);
}

// One move of the inward spiral after a block was filled.
void move_inward(Spiral& sp) {
  ++sp.count;
  switch (sp.direction) {
    case RIGHT:
      if (sp.count < sp.run_h) {
        ++sp.column;
        return;
      }
      --sp.run_h, ++sp.row, sp.direction = DOWN;
      break;
    case DOWN:
      if (sp.count < sp.run_v) {
        ++sp.row;
        return;
      }
      --sp.run_v, --sp.column, sp.direction = LEFT;
      break;
    case LEFT:
      if (sp.count < sp.run_h) {
        --sp.column;
        return;
      }
      --sp.run_h, --sp.row, sp.direction = UP;
      break;
    default:
      if (sp.count < sp.run_v) {
        --sp.row;
        return;
      }
      --sp.run_v, ++sp.column, sp.direction = RIGHT;
      break;
  }
  sp.count = 0;
}

// Kind 12 out: fill-coloured blocks clockwise from the top-left corner inward, at most 10 a step.
Outcome spiral_in(EngineState& state, Run& run) {
  Spiral& sp = run.spiral;
  if (run.counter == 0) sp = Spiral{0, 0, RIGHT, 0, 40, screen_height(state) / BLOCK - 1};
  const std::uint32_t colour = fill_colour(state);
  for (int i = 0; i < 10 && sp.run_v >= 0; ++i) {
    fill_work(state.display, std::int64_t{BLOCK} * sp.column, std::int64_t{BLOCK} * sp.row, BLOCK,
              BLOCK, colour);
    display_commit_rect(state.display, BLOCK * sp.column, BLOCK * sp.row, BLOCK, BLOCK);
    ++run.counter;
    move_inward(sp);
  }
  return done_if(sp.run_v < 0);
}

// Kind 13 in: the whole picture squeezed into a band of 16d + 1 rows around the centre row.
Outcome unfold(EngineState& state, Run& run) {
  const std::int64_t d = run.counter;
  const std::int64_t h = screen_height(state);
  const std::int64_t half = h / 2;
  for (std::int64_t k = 0; k <= 8 * d; ++k) {
    const std::int64_t s = k * half / (8 * d + 1);
    show_row(state, s, half - 8 * d + k);
    show_row(state, h - 1 - s, half + 8 * d - k);
  }
  display_present(state.display);
  return done_if(advance(run, run.counter, static_cast<std::int32_t>(h / 16)));
}

// Kind 13 out: fill bands from the top and bottom edges, the old picture squeezed between them.
Outcome squeeze(EngineState& state, Run& run) {
  const std::int64_t c = run.counter;
  const std::int64_t h = screen_height(state);
  const std::int64_t half = h / 2;
  const std::uint32_t colour = fill_colour(state);
  fill_work(state.display, 0, 0, screen_width(state), 8 * c, colour);
  fill_work(state.display, 0, h - 8 * c, screen_width(state), 8 * c, colour);
  const std::int64_t span = half - 1 - 8 * c;
  for (std::int64_t k = 0; k < span; ++k) {
    const std::int64_t s = k * half / span;
    show_row(state, s, 8 * c + 1 + k);
    show_row(state, h - 1 - s, h - 2 - 8 * c - k);
  }
  display_present(state.display);
  return done_if(advance(run, run.counter, static_cast<std::int32_t>(h / 16)));
}

// Kind 14 out: rings closing in on the centre, drawn into the (cleared) canvas. Each ring is put
// on the screen as well, so the player sees the iris close rather than a still picture. The canvas
// is cleared again when the iris is done, so a window or menu drawn next does not show the rings.
Outcome iris(EngineState& state, Run& run) {
  const std::int64_t radius = 380 - 8 * std::int64_t{run.counter};
  image_draw_ring(state.canvas, screen_width(state) / 2, screen_height(state) / 2,
                  static_cast<std::int32_t>(std::max<std::int64_t>(radius, -1)), 10, 0);
  show_canvas(state);
  ++run.counter;
  return done_if(radius <= 0);
}

// Kind 15 in: the picture comes in from the right edge, 8 columns a step.
Outcome wipe_right(EngineState& state, Run& run) {
  const std::int64_t d = run.counter;
  reveal(state, screen_width(state) - 8 * d, 0, 8 * d, screen_height(state));
  display_present(state.display);
  return done_if(advance(run, run.counter, 80));
}

// Kind 15 out: a fill strip moving left that the old picture covers again up to the centre.
Outcome strip_erase(EngineState& state, Run& run) {
  const std::int64_t c = run.counter;
  const std::int64_t h = screen_height(state);
  fill_work(state.display, screen_width(state) - 8 * c, 0, 8, h, fill_colour(state));
  reveal(state, 8 * c, 0, screen_width(state) - 8 * c, h);
  display_present(state.display);
  return done_if(advance(run, run.counter, 80));
}

// Kind 16 in: the picture comes in from the bottom edge, 8 rows a step.
Outcome wipe_bottom(EngineState& state, Run& run) {
  const std::int64_t d = run.counter;
  const std::int64_t h = screen_height(state);
  reveal(state, 0, h - 8 * d, screen_width(state), 8 * d);
  display_present(state.display);
  return done_if(advance(run, run.counter, static_cast<std::int32_t>(h / 8)));
}

// Kind 16 out: a fill band from the bottom that the old picture covers again down to the centre.
Outcome band_erase(EngineState& state, Run& run) {
  const std::int64_t d = run.counter;
  const std::int64_t h = screen_height(state);
  const std::int64_t top = std::max<std::int64_t>(h - 8 * d, 0);
  fill_work(state.display, 0, top, screen_width(state), h - top, fill_colour(state));
  reveal(state, 0, 8 * d, screen_width(state), h - 8 * d);
  display_present(state.display);
  return done_if(advance(run, run.counter, 80));
}

// Kind 17: one row a step in SCANLINE_ORDER, committed; rows below the screen draw nothing.
Outcome scanlines(EngineState& state, Run& run) {
  const std::int32_t i = run.counter;
  if (i >= 0 && i < 480) {
    const std::int32_t y = SCANLINE_ORDER[static_cast<std::size_t>(i)];
    if (y < screen_height(state)) {
      reveal(state, 0, y, screen_width(state), 1);
      display_commit_rect(state.display, 0, y, screen_width(state), 1);
    }
  }
  return done_if(advance(run, i, 480));
}

// Kind 6 out: the palette fade to black, then the cleared canvas at that level.
Outcome fade_to_black(EngineState& state, Run&) {
  if (!fade_out_step(state, 0)) return Outcome{};
  image_clear_canvas(state.canvas);
  show_canvas(state);
  return Outcome{true, 255};
}

constexpr TransitionKind FIRST_KIND = 2;
constexpr TransitionKind LAST_KIND = 17;

// Indexed by kind - 2; null where the kind draws no steps (kind 2 is drawn at once, kind 14 in
// draws nothing).
constexpr std::array<KindStep, 16> IN_STEPS = {
    nullptr, dissolve,      sweep,      comb,   fade_in, dissolve_wave, corner_fill, corner_wave,
    blinds,  random_blocks, spiral_out, unfold, nullptr, wipe_right,    wipe_bottom, scanlines,
};
constexpr std::array<KindStep, 16> OUT_STEPS = {
    nullptr,     dissolve,    sweep,      comb,          fade_to_black, dissolve_wave,
    corner_fill, corner_wave, blinds,     random_blocks, spiral_in,     squeeze,
    iris,        strip_erase, band_erase, scanlines,
};

KindStep step_of(const std::array<KindStep, 16>& table, TransitionKind kind) {
  if (kind < FIRST_KIND || kind > LAST_KIND) return nullptr;
  return table[kind - FIRST_KIND];
}

void show_at(EngineState& state, std::int32_t level) {
  display_load_palette(state.display, state.canvas, level);
  show_canvas(state);
}

constexpr TransitionKind IRIS_KIND = 14;

// Kinds that erase over the old picture and clear the canvas only when they are done.
bool clears_at_end(TransitionKind kind) {
  return kind == 6 || kind == 13 || kind == 15 || kind == 16;
}

// Runs the steps of a transition_out up to the frame that follows its last one.
FlowCode erase_steps(EngineState& state, TransitionKind kind) {
  const KindStep step = step_of(OUT_STEPS, kind);
  Run run;
  for (;;) {
    if (!state.transitions) {
      image_clear_canvas(state.canvas);
      show_canvas(state);
      return FLOW_GO_ON;
    }
    if (kind == 2) {
      show_canvas(state);
      return FLOW_GO_ON;
    }
    if (step == nullptr) return FLOW_GO_ON;
    const Outcome out = step(state, run);
    if (out.abort != 255) return FlowCode(out.abort);
    if (out.done) return FLOW_GO_ON;
    const FlowCode flow = frame_tick(state, false);
    if (!flow.goes_on()) return flow;
  }
}

}  // namespace

constexpr std::array<std::uint16_t, 480> SCANLINE_ORDER = make_scanline_order();
static_assert(is_permutation_of_rows(SCANLINE_ORDER));

FlowCode transition_in(EngineState& state, TransitionKind kind) {
  if (kind == 6) {
    state.fade_level = 0;
  } else {
    display_load_palette(state.display, state.canvas, state.fade_level);
  }
  const KindStep step = step_of(IN_STEPS, kind);
  Run run;
  for (;;) {
    if (!state.transitions) {
      if (kind == 6) {
        state.fade_level = 16;
        display_load_palette(state.display, state.canvas, 16);
      }
      show_canvas(state);
      return frame_tick(state, false);
    }
    if (kind == 2) {
      show_canvas(state);
      return frame_tick(state, false);
    }
    if (step == nullptr) return frame_tick(state, false);
    const Outcome out = step(state, run);
    if (out.abort != 255) return FlowCode(out.abort);
    const FlowCode flow = frame_tick(state, false);
    if (out.done || !flow.goes_on()) return flow;
  }
}

FlowCode transition_out(EngineState& state, TransitionKind kind) {
  if (!clears_at_end(kind)) image_clear_canvas(state.canvas);
  // The fade out leaves a running background effect running; every other kind stops it.
  if (kind != 6) {
    state.frame_effect.reset();
    state.wave_phase = 0;
  }
  const FlowCode steps = erase_steps(state, kind);
  if (!steps.goes_on()) return steps;
  const FlowCode flow = frame_tick(state, false);
  if (!flow.goes_on()) return flow;
  if (clears_at_end(kind) || kind == IRIS_KIND) image_clear_canvas(state.canvas);
  return FLOW_GO_ON;
}

bool fade_in_step(EngineState& state) {
  state.fade_level = std::min(state.fade_level + 1, 16);
  show_at(state, state.fade_level);
  return state.fade_level == 16;
}

bool fade_out_step(EngineState& state, std::int32_t floor) {
  state.fade_level = std::max(state.fade_level - 1, floor);
  show_at(state, state.fade_level);
  return state.fade_level == floor;
}

FlowCode show_faded_in(EngineState& state) {
  if (!state.transitions) {
    state.fade_level = 16;
    show_at(state, 16);
    return FLOW_GO_ON;
  }
  for (;;) {
    const bool done = fade_in_step(state);
    const FlowCode flow = frame_tick(state, false);
    if (done || !flow.goes_on()) return flow;
  }
}

}  // namespace kovra
