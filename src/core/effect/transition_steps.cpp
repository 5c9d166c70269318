#include "core/effect/transition_steps.h"

#include <algorithm>
#include <vector>

#include "core/engine/frame_tick.h"

namespace kovra {

namespace {

constexpr std::int32_t TILE = 16;
constexpr std::int32_t BLOCK = 32;

// Copies the canvas rectangle onto the same place of the work frame and of the screen in one pass;
// the step's present or commit then has nothing left to copy there.
void reveal(EngineState& state, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  display_present_image_rect(state.display, state.canvas, x, y, w, h, x, y);
}

// Stores the next counter value and says whether `step` was the last of `last + 1` steps.
bool advance(std::int32_t& counter, std::int32_t step, std::int32_t last) {
  counter = step + 1;
  return step >= last;
}

// Presents, then runs the step's own frame; an abort leaves the counter as it was. The frame does
// not compose: a running background effect would put the whole new picture on the screen at once.
// The effect still moves and draws into the canvas, which the next steps reveal from.
StepOutcome present_and_tick(EngineState& state, std::int32_t& counter, std::int32_t step,
                             std::int32_t last) {
  display_present(state.display);
  const FlowCode flow = frame_tick(state, false);
  if (!flow.goes_on()) return StepOutcome{false, flow.code()};
  return StepOutcome{advance(counter, step, last), 255};
}

// A wave: at step s, phase i of a pattern is drawn on column s - i of size x size cells, every cell
// of that column committed on its own.
template <typename DrawPhase>
bool wave_step(EngineState& state, std::int32_t& counter, std::int32_t phases, std::int32_t size,
               std::int32_t columns, std::int32_t last, DrawPhase draw_phase) {
  const std::int32_t s = counter;
  const std::int32_t h = screen_height(state);
  for (std::int32_t phase = 0; phase < phases; ++phase) {
    const std::int64_t t = std::int64_t{s} - phase;
    if (t < 0 || t >= columns) continue;
    const auto x = static_cast<std::int32_t>(size * t);
    for (std::int32_t y = 0; y < h; y += size) {
      draw_phase(state.display, state.canvas, x, y, phase);
      display_commit_rect(state.display, x, y, size, size);
    }
  }
  return advance(counter, s, last);
}

}  // namespace

std::int32_t screen_width(const EngineState& state) { return state.profile->screen_width; }

std::int32_t screen_height(const EngineState& state) { return state.profile->screen_height; }

bool random_blocks_step(EngineState& state, std::int32_t& counter) {
  const std::int32_t s = counter;
  const std::int32_t rows = screen_height(state) / TILE;
  const std::int32_t columns = screen_width(state) / TILE;
  // The four runs of a row overlap once they grow long: each block is drawn once, in runs of
  // neighbouring blocks.
  std::vector<bool> covered(static_cast<std::size_t>(std::max(columns, 0)));
  for (std::int32_t i = 0; i < rows; ++i) {
    const std::int32_t y = TILE * i;
    const std::int32_t h = std::min({TILE, state.canvas.height - y, state.display.height - y});
    std::fill(covered.begin(), covered.end(), false);
    for (std::int32_t j = 0; j < 4; ++j) {
      // Drawn even for a row that shows nothing, so that every step uses the same count.
      const auto r = static_cast<std::int64_t>((state.rng.next() >> 33) % 3);
      const std::int64_t n = r + s - 1;
      if (h <= 0) continue;
      // A run longer than the row only covers its blocks again.
      for (std::int64_t b = 0; b < n && b < columns; ++b) covered[static_cast<std::size_t>((i + 10 * j + b) % columns)] = true;
    }
    for (std::int32_t c = 0; c < columns;) {
      if (!covered[static_cast<std::size_t>(c)]) {
        ++c;
        continue;
      }
      std::int32_t end = c;
      while (end < columns && covered[static_cast<std::size_t>(end)]) ++end;
      reveal(state, TILE * c, y, TILE * (end - c), h);
      c = end;
    }
  }
  display_present(state.display);
  return advance(counter, s, 12);
}

StepOutcome blinds_step(EngineState& state, std::int32_t& counter) {
  const std::int32_t s = counter;
  const std::int32_t h = screen_height(state);
  for (std::int32_t j = 0; j < screen_width(state) / TILE; ++j) reveal(state, s + TILE * j, 0, 1, h);
  return present_and_tick(state, counter, s, 15);
}

StepOutcome dissolve_step(EngineState& state, std::int32_t& counter) {
  const std::int32_t p = counter;
  const std::int32_t h = screen_height(state);
  for (std::int32_t y = 0; y < h; y += TILE) {
    for (std::int32_t x = 0; x < screen_width(state); x += TILE) {
      display_dissolve_tile(state.display, state.canvas, x, y, p);
    }
  }
  return present_and_tick(state, counter, p, 15);
}

bool dissolve_wave_step(EngineState& state, std::int32_t& counter) {
  return wave_step(state, counter, 16, TILE, screen_width(state) / TILE, 55, display_dissolve_tile);
}

bool corner_fill_step(EngineState& state, std::int32_t& counter) {
  const std::int32_t n = counter;
  const std::int32_t h = screen_height(state);
  for (std::int32_t y = 0; y < h; y += BLOCK) {
    for (std::int32_t x = 0; x < screen_width(state); x += BLOCK) {
      display_corner_step(state.display, state.canvas, x, y, n);
    }
  }
  display_present(state.display);
  return advance(counter, n, 30);
}

bool corner_wave_step(EngineState& state, std::int32_t& counter) {
  return wave_step(state, counter, 32, BLOCK, screen_width(state) / BLOCK, 50, display_corner_step);
}

bool sweep_lines_step(EngineState& state, std::int32_t& counter) {
  const std::int32_t s = counter;
  const std::int32_t h = screen_height(state);
  for (std::int32_t k = 0; k < 16; ++k) {
    const std::int64_t y = 16 * std::int64_t{s} - 240 + 17 * k;
    if (y >= 0 && y < h) reveal(state, 0, static_cast<std::int32_t>(y), screen_width(state), 1);
  }
  display_present(state.display);
  // Line 0 leaves the screen at step H / 16 + 15, by when every row has been drawn.
  return advance(counter, s, h / TILE + 15);
}

}  // namespace kovra
