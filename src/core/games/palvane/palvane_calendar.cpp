/*
 * Drives the calendar's jump from one story day to a later one. The layers are the shared working
 * surface: they are restored from their sources, the leaving and the coming day are drawn into
 * them, and copies of them become the animation frames. Only the first day of a jump is animated;
 * any further days are drawn unseen between the zoom out and the zoom in. A frame that does not go
 * on ends the turn at once with its code.
 */
#include "core/games/palvane/palvane_calendar.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "core/engine/frame_tick.h"
#include "core/engine/resources.h"
#include "core/games/palvane/palvane_state.h"
#include "core/screen/display.h"

namespace kovra {
namespace {

struct PlacedImage {
  std::optional<IndexedImage> image;
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// Days 0 and 6 of the week get shifts of their own, used for every image of the page. Story day 1
// has w = (1 + 5) % 7 = 6 and so shift 52; day 2 has w = 0 and shift 26.
std::int32_t weekday_shift(std::int32_t w) { return w == 0 ? 26 : w == 6 ? 52 : 0; }

// The display palette from the canvas with each channel scaled by factor / 16.
void load_scaled_palette(EngineState& state, std::int32_t factor) {
  const IndexedImage& canvas = state.canvas;
  const std::int32_t count = std::clamp(canvas.palette_count, 0, PALETTE_SIZE);
  for (std::int32_t i = 0; i < count; ++i) {
    const Rgb c = canvas.palette[static_cast<std::size_t>(i)];
    // Factor 16 leaves a channel as it is; factor 8 turns 200 into 200 * 8 >> 4 = 100.
    auto scale = [&](std::uint8_t v) { return static_cast<std::uint32_t>((v * factor) >> 4) & 0xFF; };
    state.display.palette[static_cast<std::size_t>(i)] = scale(c.r) << 16 | scale(c.g) << 8 | scale(c.b);
  }
}

void take_palette_of(IndexedImage& canvas, const IndexedImage& source) {
  canvas.transparent = source.transparent;
  canvas.palette_count = source.palette_count;
  const std::int32_t count = std::clamp(source.palette_count, 0, PALETTE_SIZE);
  std::copy_n(source.palette.begin(), count, canvas.palette.begin());
}

// One zoom frame: `source` scaled by s around the screen centre, shown at brightness factor / 16.
FlowCode zoom_frame(EngineState& state, const IndexedImage& source, std::int32_t s_numerator, std::int32_t factor) {
  // The integer division makes the zoom move in whole steps: numerator 16 gives 5, 15 to 12 give
  // 4, and 3 to 1 give 1.
  const std::int32_t s = s_numerator / 4 + 1;
  const std::int32_t w = PALVANE_SCREEN_WIDTH * s;
  const std::int32_t h = PALVANE_SCREEN_HEIGHT * s;
  // Must come before the palette is loaded, because load_scaled_palette reads the canvas and not
  // the source.
  take_palette_of(state.canvas, source);
  image_scale_copy(source, 0, 0, source.width, source.height, state.canvas, (PALVANE_SCREEN_WIDTH - w) / 2,
                   (PALVANE_SCREEN_HEIGHT - h) / 2, w, h);
  load_scaled_palette(state, factor);
  display_put_image(state.display, state.canvas);
  display_present(state.display);
  return frame_tick(state, false);
}

void draw_both_pages(EngineState& state, std::int32_t d) {
  palvane_draw_calendar_page(state, d, 209);
  palvane_draw_calendar_page(state, d + 1, 211);
}

// Raises the day first but draws from the old value: with day 5 stored, the variable becomes 6 and
// the pages show 5 and 6.
void next_day_pages(EngineState& state) {
  PalvaneVars& vars = palvane_game(state).vars;
  const std::int32_t d = vars[STORY_DAY_VAR];
  vars[STORY_DAY_VAR] = d + 1;
  draw_both_pages(state, d);
}

}  // namespace

// Day 31 is March 31, day 32 is April 1, day 61 is April 30 and day 62 is May 1.
std::pair<std::int32_t, std::int32_t> palvane_story_date(std::int32_t d) {
  if (d <= 31) return {3, d};
  if (d <= 61) return {4, d - 31};
  return {5, d - 61};
}

void palvane_draw_calendar_page(EngineState& state, std::int32_t d, std::int32_t mask) {
  PalvaneGameState& game = palvane_game(state);
  // The sum is taken in 64 bits so that a very large d cannot overflow.
  const auto w = static_cast<std::int32_t>((static_cast<std::int64_t>(d) + 5) % 7);
  const auto [m, e] = palvane_story_date(d);
  const std::int32_t shift = weekday_shift(w);
  std::vector<PlacedImage> images;
  images.push_back({load_image(state, fmt::format("CWEEK_{:02}.QK2", w)), 280, 344});
  images.push_back({load_image(state, fmt::format("CMON_{:02}.QK2", m)), 200, 88});
  std::optional<IndexedImage> tens;
  std::optional<IndexedImage> ones;
  if (e > 9) {
    tens = load_image(state, fmt::format("CSNO_{:02}.QK2", e / 10));
    ones = load_image(state, fmt::format("CSNO_{:02}.QK2", e % 10));
  } else {
    ones = load_image(state, fmt::format("CLNO_{:02}.QK2", e));
  }
  // Decided by the loaded image, not by e, so without a tens image the ones digit takes the
  // single-digit place.
  if (tens) {
    images.push_back({std::move(tens), 232, 196});
    images.push_back({std::move(ones), 320, 196});
  } else {
    images.push_back({std::move(ones), 264, 196});
  }
  const std::size_t layers = std::min(game.calendar_layers.size(), game.calendar_steps.size());
  for (std::size_t k = 0; k < layers; ++k) {
    const ImageStep& step = game.calendar_steps[k];
    for (const PlacedImage& placed : images) {
      if (!placed.image) continue;
      // Positions are given for the screen; subtracting the step's own position turns them into
      // layer positions.
      image_blit_offset_masked(*placed.image, game.calendar_layers[k], placed.x - step.x, placed.y - step.y, shift,
                               mask);
    }
  }
}

// Needed before each new pair of pages, since drawn digits replace the mask pixels that the next
// digits have to find.
void palvane_redraw_calendar_layers(EngineState& state) {
  PalvaneGameState& game = palvane_game(state);
  const std::size_t n = std::min(game.calendar_sources.size(), game.calendar_layers.size());
  for (std::size_t k = 0; k < n; ++k) {
    if (game.calendar_sources[k]) {
      image_put_on_canvas(*game.calendar_sources[k], game.calendar_layers[k], game.calendar_layers[k].fill);
    }
  }
}

ImageStepList palvane_calendar_turn_frames(const EngineState& state) {
  const PalvaneGameState& game = palvane_game(state);
  ImageStepList steps = game.calendar_steps;
  const std::size_t n = std::min(steps.size(), game.calendar_layers.size());
  // Each frame owns a copy, so later redraws of the layers cannot change it.
  for (std::size_t k = 0; k < n; ++k) steps[k].image = std::make_shared<IndexedImage>(game.calendar_layers[k]);
  return steps;
}

FlowCode palvane_calendar_turn(EngineState& state, std::int32_t n) {
  PalvaneGameState& game = palvane_game(state);
  PalvaneVars& vars = game.vars;
  if (vars[STORY_DAY_VAR] >= n) return FLOW_GO_ON;
  game.calendar_day = n;
  palvane_redraw_calendar_layers(state);
  next_day_pages(state);
  FlowCode r = play_image_steps(state, palvane_calendar_turn_frames(state));
  if (!r.goes_on()) return r;
  for (std::int32_t z = 0; z < 16; ++z) {
    if (!game.calendar_layers.empty()) {
      r = zoom_frame(state, game.calendar_layers[0], 16 - z, z);
    } else {
      load_scaled_palette(state, z);
      display_put_image(state.display, state.canvas);
      display_present(state.display);
      r = frame_tick(state, false);
    }
    if (!r.goes_on()) return r;
  }
  // From day 5 to day 8 the animation has reached 6, and this loop adds 7 and 8. It ends because
  // the day started below n and rises by one.
  while (vars[STORY_DAY_VAR] != game.calendar_day) {
    palvane_redraw_calendar_layers(state);
    next_day_pages(state);
  }
  vars[WEEKDAY_VAR] = (vars[STORY_DAY_VAR] + 5) % 7;
  // zoom_frame overwrites the canvas, so the picture to zoom is first copied to the background.
  image_put_on_canvas(state.canvas, state.background, state.background.fill);
  for (std::int32_t z = 17; z <= 32; ++z) {
    r = zoom_frame(state, state.background, z - 16, 32 - z);
    if (!r.goes_on()) return r;
  }
  image_clear_canvas(state.background);
  return FLOW_GO_ON;
}

}  // namespace kovra
