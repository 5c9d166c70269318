/*
 * Describes the logo, the opening and the title screen as timelines, that is, lists of steps which
 * run_timeline plays in order. The step functions do the game's own part: they load pictures into
 * the background or the overlay, draw fade frames and run the title pan. They share the overlay
 * image, its level and the petals in the game state, so the order of the steps matters. Most waits
 * are absolute times on the clock marked when the music starts, which keeps the pictures level
 * with it. After the opening or the title timeline the title menu runs, unless the timeline was
 * aborted.
 */
#include "core/games/palvane/palvane_opening.h"

#include <array>
#include <string>
#include <variant>

#include "core/effect/maker_logo.h"
#include "core/effect/timeline_steps.h"
#include "core/effect/transitions.h"
#include "core/engine/resources.h"
#include "core/games/palvane/palvane_menus.h"
#include "core/games/palvane/palvane_stage.h"
#include "core/games/palvane/palvane_state.h"
#include "core/games/palvane/palvane_weather.h"
#include "core/screen/display.h"

namespace kovra {
namespace {

constexpr TransitionKind FADE = 6;
constexpr TransitionKind BLINDS = 10;
constexpr TransitionKind DISSOLVE = 3;
constexpr std::uint32_t LOGO_TRACK = 2;
constexpr std::uint32_t OPENING_TRACK = 3;
constexpr std::uint32_t TITLE_BACKGROUND = 17;
constexpr std::int32_t TITLE_PETALS = 30;
// The pan moves two rows a frame. The last frame, 239, starts at row 478 and ends at row 957, just
// inside the height of 960.
constexpr std::uint32_t PAN_FRAMES = 240;
constexpr std::int32_t PAN_HEIGHT = 960;

// The canvas rebuilt: by the running weather, else the background with the characters or overlay.
void redraw_canvas(EngineState& state) {
  if (state.frame_effect && state.frame_effect->draw != nullptr) {
    state.frame_effect->draw(state, 0);
    return;
  }
  // The background has to go down first, because the sprites are drawn over it.
  image_put_on_canvas(state.background, state.canvas, state.canvas.fill);
  palvane_draw_sprites(state);
}

void present_canvas(EngineState& state) {
  display_put_image(state.display, state.canvas);
  display_present(state.display);
}

// Resets the first 30 slots and the live count. A count that is already zero or below is left as
// it is.
void empty_petal_slots(PalvaneGameState& game) {
  if (game.petal_live > 0) game.petal_live = 0;
  for (std::size_t k = 0; k < static_cast<std::size_t>(TITLE_PETALS); ++k) game.petals[k] = Petal{};
}

// Frame c of an overlay fade shows level `level`; done after c = 8.
bool overlay_fade(EngineState& state, TimelineCursor& cursor, bool fade_in) {
  // Nine frames, c = 0 to 8: fading in gives levels 0, 2, up to 16, and fading out gives 16, 14,
  // down to 0.
  const auto c = static_cast<std::int32_t>(cursor.frame_counter);
  palvane_overlay_fade_frame(state, fade_in ? 2 * c : 16 - 2 * c);
  cursor.frame_counter += 1;
  return c >= 8;
}

// A square piece of the light image: its edge length, its place on the background, and the column
// of the light image where it begins.
struct LightShape {
  std::int32_t size;
  std::int32_t x;
  std::int32_t y;
  std::int32_t column;
};

// Lowers the background's palette indexes under the shape by the light value less w / 2. The
// effect therefore weakens as w grows, until no light pixel exceeds w / 2.
void apply_light(IndexedImage& bg, const IndexedImage& light, const LightShape& shape, std::int32_t w) {
  // A shape wholly off the left or top edge is dropped here; partly visible ones are clipped pixel
  // by pixel below.
  if (shape.x < 1 - shape.size || shape.y < 1 - shape.size) return;
  for (std::int32_t j = 0; j < shape.size; ++j) {
    const std::int32_t y = shape.y + j;
    if (y < 0 || y >= bg.height) continue;
    for (std::int32_t i = 0; i < shape.size; ++i) {
      const std::int32_t x = shape.x + i;
      if (x < 0 || x >= bg.width) continue;
      const std::int32_t lx = shape.column + i;
      // Positions outside the light image count as 0 and so change nothing.
      const std::int32_t k = lx < light.width && j < light.height
                                 ? light.pixels[static_cast<std::size_t>(j) * static_cast<std::size_t>(light.width) +
                                                static_cast<std::size_t>(lx)]
                                 : 0;
      if (k <= w / 2) continue;
      std::uint8_t& p =
          bg.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(bg.width) + static_cast<std::size_t>(x)];
      // With p = 50, k = 10 and w = 8 the pixel becomes 50 + 4 - 10 = 44. With p = 3 the result
      // would be -3, so it is held at 1 and index 0 is never written.
      const std::int32_t value = p + w / 2 - k;
      p = static_cast<std::uint8_t>(value < 2 ? 1 : value);
    }
  }
}

}  // namespace

TimelineStepResult palvane_overlay_image_step(EngineState& state, TimelineCursor&, const TimelineArg& name,
                                              const TimelineArg&) {
  PalvaneGameState& game = palvane_game(state);
  game.overlay_image = load_image(state, timeline_text(name));
  // Index 0 is made transparent so that the background shows around the lettering. If the load
  // fails, the overlay is left empty and the old one is gone.
  if (game.overlay_image) game.overlay_image->transparent = 0;
  return timeline_done(true);
}

// Places the picture by taking x1 and y1 as its size: on a 640-pixel screen an x1 of 400 gives x0
// = 120. Unlike palvane_overlay_image_step it keeps the picture's own transparent index.
TimelineStepResult palvane_centred_image_step(EngineState& state, TimelineCursor&, const TimelineArg& name,
                                              const TimelineArg&) {
  std::optional<IndexedImage> image = load_image(state, timeline_text(name));
  if (image) {
    image->x0 = (PALVANE_SCREEN_WIDTH - image->x1) / 2;
    image->y0 = (PALVANE_SCREEN_HEIGHT - image->y1) / 2;
  }
  palvane_game(state).overlay_image = std::move(image);
  return timeline_done(true);
}

TimelineStepResult palvane_background_image_step(EngineState& state, TimelineCursor&, const TimelineArg& name,
                                                 const TimelineArg&) {
  if (std::optional<IndexedImage> image = load_image(state, timeline_text(name))) {
    // The loaded image replaces the whole background, so the fill is carried over by hand. When
    // loading fails the old background stays, but the characters are dropped all the same.
    const std::uint8_t fill = state.background.fill;
    state.background = std::move(*image);
    state.background.fill = fill;
  }
  state.fade_level = 16;
  palvane_drop_characters(state);
  return timeline_done(true);
}

TimelineStepResult palvane_character_step(EngineState& state, TimelineCursor&, const TimelineArg& code,
                                          const TimelineArg& slot) {
  palvane_load_sprite(state, static_cast<std::uint32_t>(timeline_integer(code)), static_cast<std::int32_t>(timeline_integer(slot)));
  return timeline_done(true);
}

// With the effect gone, redraw_canvas goes back to composing the background and sprites itself.
TimelineStepResult palvane_stop_weather_step(EngineState& state, TimelineCursor&, const TimelineArg&,
                                             const TimelineArg&) {
  state.frame_effect.reset();
  state.wave_phase = 0;
  return timeline_done(true);
}

// Releases the two large images that only the pan needs. The overlay is kept.
TimelineStepResult palvane_free_title_layers_step(EngineState& state, TimelineCursor&, const TimelineArg&,
                                                  const TimelineArg&) {
  PalvaneGameState& game = palvane_game(state);
  game.title_pan_image.reset();
  game.title_light_image.reset();
  return timeline_done(true);
}

// Starts the petals from empty slots, with the limit set before they start. Level 16 shows the
// overlay in full, the same level at which a fade in ends.
TimelineStepResult palvane_title_sakura_step(EngineState& state, TimelineCursor&, const TimelineArg&,
                                             const TimelineArg&) {
  PalvaneGameState& game = palvane_game(state);
  empty_petal_slots(game);
  game.petal_max = TITLE_PETALS;
  palvane_start_petals(state);
  game.overlay_level = 16;
  return timeline_done(true);
}

// Does not empty the slots, unlike palvane_title_sakura_step: it starts the petals first and then
// calls palvane_keep_petals with the same number.
TimelineStepResult palvane_sakura_step(EngineState& state, TimelineCursor&, const TimelineArg&, const TimelineArg&) {
  palvane_start_petals(state);
  palvane_keep_petals(state, TITLE_PETALS);
  palvane_game(state).overlay_level = 16;
  return timeline_done(true);
}

TimelineStepResult palvane_fade_in_step(EngineState& state, TimelineCursor& cursor, const TimelineArg&,
                                        const TimelineArg&) {
  return timeline_done(overlay_fade(state, cursor, true));
}

TimelineStepResult palvane_fade_out_step(EngineState& state, TimelineCursor& cursor, const TimelineArg&,
                                         const TimelineArg&) {
  const bool done = overlay_fade(state, cursor, false);
  // Waits for the last frame, which shows level 0; clearing earlier would cut the picture off in
  // the middle of its fade.
  if (done) palvane_clear_sprite_area(state, 0);
  return timeline_done(done);
}

TimelineStepResult palvane_fade_in_sakura_step(EngineState& state, TimelineCursor& cursor, const TimelineArg&,
                                               const TimelineArg&) {
  const bool done = overlay_fade(state, cursor, true);
  // The petals start after the last fade frame, so the fade is not restarted or drawn with them.
  if (done) palvane_start_petals(state);
  return timeline_done(done);
}

// Prepares what palvane_title_animation_step needs: a picture two screens high with S19D above
// S17D, the name overlay and the light image. It has to run before that step.
TimelineStepResult palvane_build_title_layers_step(EngineState& state, TimelineCursor&, const TimelineArg&,
                                                   const TimelineArg&) {
  PalvaneGameState& game = palvane_game(state);
  state.fade_level = 16;
  IndexedImage pan = image_new(PALVANE_SCREEN_WIDTH, PAN_HEIGHT);
  if (std::optional<IndexedImage> top = load_image(state, "S19D.QK2")) image_blit_remapped(*top, pan, 0, 0);
  load_image_into(state, "S17D.QK2", state.background);
  image_blit_remapped(state.background, pan, 0, PALVANE_SCREEN_HEIGHT);
  // The animation copies pixels from the pan image into the background, so the background must use
  // the same palette for their indexes to mean the same colours.
  state.background.transparent = pan.transparent;
  state.background.palette_count = pan.palette_count;
  state.background.palette = pan.palette;
  game.title_pan_image = std::move(pan);
  game.overlay_image = load_image(state, "OP_NAME.QK2");
  game.overlay_level = 16;
  game.title_light_image = load_image(state, "LIGHT.QKG");
  std::fill(state.canvas.pixels.begin(), state.canvas.pixels.end(), std::uint8_t{232});
  return timeline_done(true);
}

// Draws at most one frame per call and reports done after frame 239. The background is copied
// afresh from the pan image before the light is applied, because apply_light changes it in place
// and the changes would otherwise add up.
TimelineStepResult palvane_title_animation_step(EngineState& state, TimelineCursor& cursor, const TimelineArg&,
                                                const TimelineArg&) {
  PalvaneGameState& game = palvane_game(state);
  const auto w = static_cast<std::int32_t>(cursor.frame_counter);
  // Frame w is due 15000 + 80 * w ms after the clock mark: frame 0 at 15000 and frame 239 at
  // 34120. A late frame is still drawn, so none is skipped.
  if (state.services().clock_ms() - state.clock_mark < 15000u + 80u * static_cast<std::uint32_t>(w))
    return timeline_done(false);
  // The name fades from level 15 at w = 141 to 0 at w = 156. The level goes on falling below 0
  // until the pan ends.
  if (w >= 141) game.overlay_level = 156 - w;
  if (game.title_pan_image) {
    image_copy_rect(*game.title_pan_image, state.background, 0, 2 * w, PALVANE_SCREEN_WIDTH, PALVANE_SCREEN_HEIGHT, 0,
                    0);
  }
  if (w <= 31 && game.title_light_image) {
    // The three squares drift left and down at different speeds. The largest goes from (380, -128)
    // at w = 0 to (132, -4) at w = 31. Their columns 0, 320 and 520 lie side by side in the light
    // image.
    const std::array<LightShape, 3> shapes = {LightShape{320, 380 - 8 * w, 4 * w - 128, 0},
                                              LightShape{200, 440 - 5 * w, (5 * w - 136) / 2, 320},
                                              LightShape{120, 480 - 3 * w, (3 * w - 56) / 2, 520}};
    for (const LightShape& shape : shapes) apply_light(state.background, *game.title_light_image, shape, w);
  }
  redraw_canvas(state);
  // The whitening falls from 16 at w = 0 to 1 at w = 15 and is 0 from then on, so the scene
  // emerges from the white screen set by the step before.
  display_load_palette_white(state.display, state.canvas, w < 16 ? 16 - w : 0);
  present_canvas(state);
  cursor.frame_counter += 1;
  if (cursor.frame_counter < PAN_FRAMES) return timeline_done(false);
  empty_petal_slots(game);
  game.petal_max = TITLE_PETALS;
  palvane_start_petals(state);
  return timeline_done(true);
}

namespace {

// A step added this way is for work finished in one go; each_frame is for steps that return not
// done until their last frame, such as the fades and the pan.
TimelineStep call(TimelineStepFn fn, TimelineArg first = {}, TimelineArg second = {}) {
  return timeline_call(TimelineOp::CALL, std::move(fn), std::move(first), std::move(second));
}
TimelineStep each_frame(TimelineStepFn fn) { return timeline_call(TimelineOp::CALL_EACH_FRAME, std::move(fn)); }
TimelineStep show(TransitionKind kind, std::uint32_t ms) { return timeline_step(TimelineOp::SHOW_BACKGROUND, ms, kind); }
TimelineStep clear_out(TransitionKind kind) { return timeline_step(TimelineOp::CLEAR_OUT, 0, kind); }

// Queues the first part of the opening: four centred pictures with petals, then the pan and the
// title lettering.
void append_opening_pictures(Timeline& t) {
  t.push_back(timeline_step(TimelineOp::PLAY_MUSIC, OPENING_TRACK));
  // The later waits, up to 126000 in append_end, and the frame times of the pan all count from
  // this one mark.
  t.push_back(timeline_step(TimelineOp::CLOCK_MARK));
  t.push_back(timeline_step(TimelineOp::BACKGROUND, 49));
  t.push_back(call(palvane_centred_image_step, std::string("OP00.QK2")));
  t.push_back(show(FADE, 0));
  t.push_back(call(palvane_title_sakura_step));
  t.push_back(timeline_until(2500));
  const std::array<std::pair<const char*, std::int64_t>, 3> pictures = {
      {{"OP01.QK2", 6500}, {"OP02.QK2", 10500}, {"OP03.QK2", 14000}}};
  for (const auto& [name, until] : pictures) {
    // The old picture is faded to level 0 before the next one replaces it, so the exchange itself
    // is not seen.
    t.push_back(each_frame(palvane_fade_out_step));
    t.push_back(timeline_step(TimelineOp::WAIT_MS, 200));
    t.push_back(call(palvane_centred_image_step, std::string(name)));
    t.push_back(each_frame(palvane_fade_in_step));
    t.push_back(timeline_until(until));
  }
  t.push_back(clear_out(FADE));
  t.push_back(call(palvane_stop_weather_step));
  t.push_back(call(palvane_build_title_layers_step));
  t.push_back(timeline_step(TimelineOp::TO_WHITE));
  t.push_back(each_frame(palvane_title_animation_step));
  // The pan's last frame is due at 34120 ms, so its final view stands for nearly eight seconds.
  t.push_back(timeline_until(42000));
  t.push_back(call(palvane_overlay_image_step, std::string("TITLE.QK2")));
  t.push_back(each_frame(palvane_fade_in_sakura_step));
  t.push_back(timeline_until(49000));
  t.push_back(clear_out(FADE));
  t.push_back(call(palvane_stop_weather_step));
}

// One character page: a background, three poses shown in turn in the same slot, and the time at
// which the page is cleared.
struct HeroinePage {
  std::uint32_t background;
  std::array<std::int64_t, 3> poses;
  std::int64_t slot;
  std::int64_t until;
  bool extra_wait;
};

// The end times lie 6250 ms apart and the slot alternates between 1 and 0. A changed time moves
// the start of the next page as well.
constexpr std::array<HeroinePage, 8> HEROINE_PAGES = {{
    {35, {0x181, 0x182, 0x186}, 1, 56250, false},
    {9, {0x202, 0x204, 0x203}, 0, 62500, false},
    {15, {0x301, 0x303, 0x302}, 1, 68750, false},
    {21, {0x402, 0x403, 0x401}, 0, 75000, false},
    {29, {0x501, 0x508, 0x50C}, 1, 81250, false},
    {10, {0x604, 0x603, 0x602}, 0, 87500, false},
    {26, {0x701, 0x702, 0x706}, 1, 93750, false},
    {14, {0x801, 0x802, 0x803}, 0, 100000, true},
}};

void append_heroine_page(Timeline& t, const HeroinePage& page) {
  t.push_back(timeline_step(TimelineOp::BACKGROUND, page.background));
  t.push_back(show(BLINDS, 600));
  for (std::size_t k = 0; k < page.poses.size(); ++k) {
    t.push_back(call(palvane_character_step, page.poses[k], page.slot));
    // The first two poses are shown with 600 and the last with 0, since the wait until the page's
    // end time follows it.
    t.push_back(show(DISSOLVE, k + 1 < page.poses.size() ? 600 : 0));
  }
  if (page.extra_wait) t.push_back(timeline_step(TimelineOp::WAIT_MS, 1000));
  t.push_back(timeline_until(page.until));
  t.push_back(clear_out(BLINDS));
}

void append_flashes(Timeline& t) {
  constexpr std::array<const char*, 7> PICTURES = {"V31.QK2", "V70.QK2", "V50.QK2", "V41.QK2",
                                                   "V60.QK2", "V80.QK2", "V20.QK2"};
  for (std::size_t i = 0; i < PICTURES.size(); ++i) {
    t.push_back(call(palvane_background_image_step, std::string(PICTURES[i])));
    t.push_back(show(BLINDS, 0));
    // Picture i stays until 103250 + 3250 * i, so the first ends at 103250 and the seventh at
    // 122750.
    t.push_back(timeline_until(103250 + 3250 * static_cast<std::int64_t>(i)));
    t.push_back(clear_out(BLINDS));
  }
}

// The caller chooses the petal step, because a title reached from the opening and one shown on its
// own start the petals differently.
void append_title_screen(Timeline& t, TimelineStepFn petals) {
  t.push_back(timeline_step(TimelineOp::BACKGROUND, TITLE_BACKGROUND));
  t.push_back(call(palvane_overlay_image_step, std::string("TITLE.QK2")));
  t.push_back(call(std::move(petals)));
}

// Queues two ways to the title, one after the other. The first passes through white and finishes
// with END; the second, from MARKER on, fades the music and clears the screen before showing the
// same title. Both wait for a click and free the pan images, so a change to one usually belongs in
// the other too.
void append_end(Timeline& t) {
  t.push_back(call(palvane_background_image_step, std::string("V12.QK2")));
  t.push_back(show(BLINDS, 0));
  t.push_back(timeline_until(126000));
  t.push_back(timeline_step(TimelineOp::TO_WHITE));
  t.push_back(timeline_step(TimelineOp::WAIT_MS, 200));
  append_title_screen(t, palvane_sakura_step);
  t.push_back(timeline_step(TimelineOp::FROM_WHITE));
  t.push_back(timeline_step(TimelineOp::CLICK_WAIT));
  t.push_back(call(palvane_free_title_layers_step));
  t.push_back(timeline_step(TimelineOp::END));
  t.push_back(timeline_step(TimelineOp::MARKER));
  t.push_back(timeline_step(TimelineOp::FADE_MUSIC));
  t.push_back(clear_out(FADE));
  append_title_screen(t, palvane_sakura_step);
  t.push_back(show(FADE, 0));
  t.push_back(timeline_step(TimelineOp::CLICK_WAIT));
  t.push_back(call(palvane_free_title_layers_step));
  t.push_back(timeline_step(TimelineOp::END_SKIP_TARGET));
}

}  // namespace

// The level is stored before the redraw, which reads it, and the palette is loaded from the
// finished canvas before it is presented.
void palvane_overlay_fade_frame(EngineState& state, std::int32_t level) {
  palvane_game(state).overlay_level = level;
  redraw_canvas(state);
  display_load_palette(state.display, state.canvas, 16);
  present_canvas(state);
}

// Has its own music and clock mark, so its times 1000, 8000 and 12000 are independent of the
// opening's.
Timeline palvane_logo_timeline() {
  Timeline t;
  t.push_back(call(white_screen_step));
  t.push_back(timeline_step(TimelineOp::PLAY_MUSIC, LOGO_TRACK));
  t.push_back(timeline_step(TimelineOp::CLOCK_MARK));
  t.push_back(timeline_step(TimelineOp::TRANSITION_IN, 0, FADE));
  t.push_back(call(logo_image_step));
  t.push_back(timeline_step(TimelineOp::FROM_WHITE));
  t.push_back(timeline_until(1000));
  t.push_back(each_frame(logo_palette_wave_step));
  t.push_back(timeline_until(8000));
  t.push_back(each_frame(closing_bars_step));
  t.push_back(timeline_until(12000));
  t.push_back(timeline_step(TimelineOp::MARKER));
  t.push_back(clear_out(FADE));
  t.push_back(timeline_step(TimelineOp::END_SKIP_TARGET));
  return t;
}

// Needs no step to free the pan images, as this timeline does not build them.
Timeline palvane_title_timeline() {
  Timeline t;
  append_title_screen(t, palvane_title_sakura_step);
  t.push_back(show(FADE, 0));
  t.push_back(timeline_step(TimelineOp::CLICK_WAIT));
  t.push_back(timeline_step(TimelineOp::END_SKIP_TARGET));
  return t;
}

// The parts must stay in this order, because their end times rise from one to the next.
Timeline palvane_opening_timeline() {
  Timeline t;
  append_opening_pictures(t);
  for (const HeroinePage& page : HEROINE_PAGES) append_heroine_page(t, page);
  append_flashes(t);
  append_end(t);
  return t;
}

FlowCode palvane_logo(EngineState& state) { return run_timeline(state, palvane_logo_timeline()); }

FlowCode palvane_opening_and_title(EngineState& state) {
  const FlowCode r = run_timeline(state, palvane_opening_timeline());
  // An aborted opening returns its code here and the menu is not opened.
  if (!r.goes_on()) return r;
  return palvane_run_title_menu(state);
}

FlowCode palvane_title(EngineState& state) {
  const FlowCode r = run_timeline(state, palvane_title_timeline());
  if (!r.goes_on()) return r;
  return palvane_run_title_menu(state);
}

}  // namespace kovra
