/*
 * Builds two timelines and hands each to run_timeline: the logo sequence, and the opening that
 * leads into the title menu. The logo's step functions share the canvas, the display and the
 * cursor's frame counter, so their order matters: the redraw step zeroes the counter and puts the
 * finished picture into the display, and the wipe step then commits it strip by strip. The opening
 * plays image lists kept in the game state, so a later run uses the same lists again. An abort
 * code from the opening timeline is returned before the title menu is reached.
 */
#include "core/games/mirelo/mirelo_opening.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "core/effect/timeline_steps.h"
#include "core/effect/transitions.h"
#include "core/engine/resources.h"
#include "core/games/mirelo/mirelo_menus.h"
#include "core/games/mirelo/mirelo_state.h"

namespace kovra {
namespace {

constexpr std::string_view LOGO = "VUSK.QKG";
constexpr std::int32_t LOGO_X = 80;
constexpr std::int32_t LOGO_Y = 144;
// The band covers rows 80 to 319, since the end row is exclusive. The logo at row 144 starts
// inside it.
constexpr std::int32_t LOGO_BAND_TOP = 80;
constexpr std::int32_t LOGO_BAND_END = 320;
constexpr std::uint8_t LOGO_GROUND = 15;
constexpr std::int32_t WIPE_COLUMN = 20;
constexpr std::uint32_t LOGO_TRACK = 2;
constexpr std::uint32_t OPENING_TRACK = 16;
constexpr std::uint32_t FRAME_MS = 50;

// Canvas palette count 16 with the logo's first 16 colours.
void take_logo_palette(IndexedImage& canvas, const IndexedImage& logo) {
  canvas.palette_count = 16;
  std::copy_n(logo.palette.begin(), 16, canvas.palette.begin());
}

void fill_canvas(IndexedImage& canvas, std::uint8_t index) {
  std::fill(canvas.pixels.begin(), canvas.pixels.end(), index);
}

// Kind 1 marks a step that shows a picture. A default-built ImageStep serves as the end step of
// the lists below.
ImageStep frame(std::string name, std::int32_t y) {
  ImageStep step;
  step.name = std::move(name);
  step.ms = FRAME_MS;
  step.y = y;
  step.kind = 1;
  return step;
}

}  // namespace

TimelineStepResult mirelo_logo_clear_step(EngineState& state, TimelineCursor&, const TimelineArg&,
                                          const TimelineArg&) {
  fill_canvas(state.canvas, 0);
  // The canvas holds only index 0 here, so making that entry white turns the whole picture white
  // without touching another colour.
  state.canvas.palette[0] = {255, 255, 255};
  state.canvas.palette_count = 1;
  return {false, 1};
}

TimelineStepResult mirelo_logo_draw_step(EngineState& state, TimelineCursor&, const TimelineArg&,
                                         const TimelineArg&) {
  const auto logo = load_image(state, LOGO);
  // A logo that can't be loaded still finishes the step. The canvas then stays as the clear step
  // left it and the timeline goes on.
  if (!logo) return {false, 1};
  take_logo_palette(state.canvas, *logo);
  fill_canvas(state.canvas, LOGO_GROUND);
  image_blit_keyed(*logo, state.canvas, LOGO_X, LOGO_Y);
  return {false, 1};
}

TimelineStepResult mirelo_logo_redraw_step(EngineState& state, TimelineCursor& cursor, const TimelineArg&,
                                           const TimelineArg&) {
  // The wipe step takes its column number from this counter, so it has to start at 0 or the first
  // strips would be left out.
  cursor.frame_counter = 0;
  IndexedImage& canvas = state.canvas;
  if (const auto logo = load_image(state, LOGO)) {
    take_logo_palette(canvas, *logo);
    fill_canvas(canvas, 0);
    const std::int32_t end = std::min(LOGO_BAND_END, canvas.height);
    // Clamping to the canvas width keeps each row's fill from running into the next row, and the
    // clamped end row keeps the band inside the pixel buffer.
    const std::int32_t width = std::min(canvas.width, state.profile->screen_width);
    for (std::int32_t y = LOGO_BAND_TOP; y < end; ++y) {
      std::fill_n(canvas.pixels.begin() + static_cast<std::ptrdiff_t>(y) * canvas.width, width, LOGO_GROUND);
    }
    image_blit_keyed(*logo, canvas, LOGO_X, LOGO_Y);
    // The display keeps its own palette as packed 0xRRGGBB values, so the canvas colours are
    // converted: {255, 255, 255} becomes 0xFFFFFF. Only the first 16 entries change.
    for (std::size_t i = 0; i < 16; ++i) {
      const Rgb c = canvas.palette[i];
      state.display.palette[i] = (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
    }
  }
  // Drawn but not committed: the wipe brings it on screen.
  display_put_image(state.display, canvas);
  return {false, 1};
}

// Commits two strips of 20 columns per call: one in rows 0-199 moving right, one in rows 200-399
// moving left. With a 640-pixel screen, call k = 0 commits columns 0-19 above and 620-639 below.
// Call k = 31 commits 620-639 above and 0-19 below.
TimelineStepResult mirelo_logo_wipe_step(EngineState& state, TimelineCursor& cursor, const TimelineArg&,
                                         const TimelineArg&) {
  const auto k = static_cast<std::int64_t>(cursor.frame_counter);
  // The product is taken in 64 bits and capped, so a very large counter can't overflow the 32-bit
  // column or the subtraction for the lower strip.
  const auto x = static_cast<std::int32_t>(std::min<std::int64_t>(WIPE_COLUMN * k, 1 << 30));
  display_commit_rect(state.display, x, 0, WIPE_COLUMN, 200);
  const std::int32_t width = state.profile->screen_width;
  display_commit_rect(state.display, width - WIPE_COLUMN - x, 200, WIPE_COLUMN, 200);
  ++cursor.frame_counter;
  // k is the count from before the increment. At width 640 the test first holds for k = 31, as 620
  // + 20 reaches 640, so the last strip is committed before the step reports that it is done.
  return {false, static_cast<std::uint8_t>(WIPE_COLUMN * k + WIPE_COLUMN >= width ? 1 : 0)};
}

FlowCode mirelo_logo(EngineState& state) {
  Timeline logo;
  logo.push_back(timeline_call(TimelineOp::CALL, mirelo_logo_clear_step));
  logo.push_back(timeline_step(TimelineOp::PLAY_MUSIC, LOGO_TRACK));
  logo.push_back(timeline_step(TimelineOp::CLOCK_MARK));
  logo.push_back(timeline_step(TimelineOp::TRANSITION_IN, 0, 6));
  logo.push_back(timeline_call(TimelineOp::CALL, mirelo_logo_draw_step));
  logo.push_back(timeline_step(TimelineOp::FROM_WHITE));
  logo.push_back(timeline_step(TimelineOp::WAIT_MS, 120));
  logo.push_back(timeline_call(TimelineOp::CALL, mirelo_logo_redraw_step));
  logo.push_back(timeline_call(TimelineOp::CALL_EACH_FRAME, mirelo_logo_wipe_step));
  TimelineStep hold = timeline_step(TimelineOp::WAIT_UNTIL);
  hold.ms = 6000;
  logo.push_back(hold);
  logo.push_back(timeline_step(TimelineOp::MARKER));
  logo.push_back(timeline_step(TimelineOp::CLEAR_OUT, 0, 6));
  logo.push_back(timeline_step(TimelineOp::END_SKIP_TARGET));
  return run_timeline(state, logo);
}

FlowCode mirelo_opening_and_title(EngineState& state) {
  const auto frames_s = mirelo_opening_frames(state, 0);
  const auto frames_l = mirelo_opening_frames(state, 1);
  Timeline opening;
  opening.push_back(timeline_step(TimelineOp::PLAY_MUSIC, OPENING_TRACK));
  // Each round plays the S frames, clears, then loads, shows and holds one picture. With the run
  // after the loop the S list is played three times, through one shared handle.
  for (const char* picture : {"OP_V0.QKG", "OP_V1.QKG"}) {
    opening.push_back(timeline_images(frames_s));
    opening.push_back(timeline_step(TimelineOp::CLEAR_OUT, 0, 2));
    opening.push_back(timeline_call(TimelineOp::CALL, mirelo_load_image_step, std::string(picture)));
    opening.push_back(timeline_step(TimelineOp::TRANSITION_IN, 0, 6));
    opening.push_back(timeline_step(TimelineOp::WAIT_MS, 2000));
    opening.push_back(timeline_step(TimelineOp::CLEAR_OUT, 0, 6));
  }
  opening.push_back(timeline_images(frames_s));
  opening.push_back(timeline_step(TimelineOp::CLEAR_OUT, 0, 2));
  opening.push_back(timeline_images(frames_l));
  opening.push_back(timeline_step(TimelineOp::MARKER));
  opening.push_back(timeline_step(TimelineOp::CLEAR_OUT, 0, 6));
  opening.push_back(timeline_call(TimelineOp::CALL, mirelo_load_image_step, std::string("TITLE0.QKG")));
  opening.push_back(timeline_step(TimelineOp::TRANSITION_IN, 0, 6));
  opening.push_back(timeline_step(TimelineOp::WAIT_MS, 1000));
  opening.push_back(timeline_call(TimelineOp::CALL, mirelo_keyed_overlay_step, std::string("TITLE.QKG")));
  opening.push_back(timeline_step(TimelineOp::TRANSITION_IN, 0, 3));
  opening.push_back(timeline_step(TimelineOp::CLICK_WAIT));
  opening.push_back(timeline_step(TimelineOp::END_SKIP_TARGET));
  const FlowCode r = run_timeline(state, opening);
  if (!r.goes_on()) return r;
  return mirelo_run_title_menu(state);
}

std::shared_ptr<ImageStepList> mirelo_opening_frames(EngineState& state, std::int32_t which) {
  MireloGameState& game = mirelo_game(state);
  // A reference to the game state's own handle, so the assignment below is what makes later calls
  // skip the building.
  std::shared_ptr<ImageStepList>& cell = which == 0 ? game.opening_s : game.opening_l;
  if (!cell) {
    auto list = std::make_shared<ImageStepList>(which == 0 ? mirelo_opening_frames_s() : mirelo_opening_frames_l());
    // The pictures are cached before the list is stored in the state, so a handle found there
    // belongs to a list that has been through the cache fill.
    fill_image_cache(state, *list);
    cell = std::move(list);
  }
  return cell;
}

ImageStepList mirelo_opening_frames_s() {
  ImageStepList list;
  // Two-digit names from OP_S00.QKG to OP_S16.QKG, 17 frames of 50 ms each, or 850 ms in all.
  for (int i = 0; i <= 16; ++i) list.push_back(frame(fmt::format("OP_S{:02}.QKG", i), 160));
  list.push_back(ImageStep{});
  return list;
}

ImageStepList mirelo_opening_frames_l() {
  // Six times 0 1 2 1, once 0 3 4 5, three times 6 7 8 7.
  std::vector<int> order;
  // 6 x 4 + 4 + 3 x 4 gives 40 frames, 2000 ms at 50 ms each. Pictures recur in the list, but the
  // files needed are only OP_L0 to OP_L8.
  for (int i = 0; i < 6; ++i) order.insert(order.end(), {0, 1, 2, 1});
  order.insert(order.end(), {0, 3, 4, 5});
  for (int i = 0; i < 3; ++i) order.insert(order.end(), {6, 7, 8, 7});
  ImageStepList list;
  for (int n : order) list.push_back(frame(fmt::format("OP_L{}.QKG", n), 0));
  list.push_back(ImageStep{});
  return list;
}

}  // namespace kovra
