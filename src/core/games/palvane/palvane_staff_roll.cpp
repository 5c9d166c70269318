#include "core/games/palvane/palvane_staff_roll.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "core/effect/staff_roll.h"
#include "core/effect/timeline_steps.h"
#include "core/effect/transitions.h"
#include "core/engine/compose.h"
#include "core/engine/music_control.h"
#include "core/engine/resources.h"
#include "core/games/palvane/palvane_stage.h"
#include "core/games/palvane/palvane_state.h"
#include "core/games/palvane/palvane_weather.h"
#include "core/screen/display.h"

namespace kovra {
namespace {

constexpr std::uint8_t ROLL_FILL = 234;
constexpr std::size_t CREDIT_TEXT = 250;
constexpr std::size_t CREDIT_SHADOW = 251;
constexpr std::int32_t ROLL_PALETTE_COUNT = 252;
constexpr std::uint32_t ROLL_TRACK = 35;
constexpr TransitionKind ROLL_END_TRANSITION = 6;
constexpr std::int32_t ROLL_PETALS = 40;

struct CreditLine {
  std::string_view text;
  std::int64_t column;
  std::int64_t line;
};

struct CreditPage {
  std::int32_t background;
  std::vector<CreditLine> lines;
};

// The credits of the opening page: the title and its name.
constexpr std::array<CreditLine, 2> OPENING_CREDITS = {CreditLine{"企画", 50, 1}, CreditLine{"スタッフ　Ａ", 54, 2}};

// The names are the game's credit data; these stand in for them.
const std::vector<CreditPage>& credit_pages() {
  static const std::vector<CreditPage> pages = {
      {31, {{"脚本", 50, 0}, {"スタッフ　Ｂ", 54, 1}, {"スタッフ　Ｃ", 54, 2}, {"スタッフ　Ｄ", 54, 3}}},
      {8, {{"原画", 50, 0}, {"スタッフ　Ｅ", 54, 1}, {"スタッフ　Ｆ", 54, 2}}},
      {9, {{"シーン構成", 32, 0}, {"スタッフ　Ｂ　スタッフ　Ｃ", 36, 1}, {"スタッフ　Ｄ　スタッフ　Ａ", 36, 2}}},
      {10, {{"プログラム", 30, 1}, {"スタッフ　Ｇ", 34, 2}}},
      {11, {{"グラフィクス", 50, 0}, {"スタッフ　Ｈ", 54, 1}, {"スタッフ　Ｉ", 54, 2}, {"スタッフ　Ｊ", 54, 3}}},
      {12, {{"グラフィクス", 47, 0}, {"スタッフ　Ｋ", 51, 1}, {"スタッフ　Ｌ", 51, 2}, {"スタッフ　Ｍ", 51, 3}}},
      {13, {{"グラフィクス", 50, 0}, {"スタッフ　Ｎ", 54, 1}, {"スタッフ　Ｏ", 54, 2}}},
      {14, {{"背景グラフィクス", 50, 1}, {"スタッフ　Ｐ", 54, 2}}},
      {15, {{"音　楽", 50, 0}, {"スタッフ　Ｑ", 54, 1}, {"スタッフ　Ｒ", 54, 2}, {"スタッフ　Ｓ", 54, 3}}},
      {7,
       {{"ＥＤソング", 21, 0},
        {"作詞　スタッフ　Ｔ", 25, 1},
        {"作曲　スタッフ　Ｑ", 25, 2},
        {"歌　スタッフ　Ｕ", 25, 3}}},
      {21, {{"タイトルロゴ", 47, 1}, {"スタッフ　Ｖ", 51, 2}}},
      {32, {{"ＴＥＳＴ　ＰＬＡＹ", 30, 1}, {"ＡＬＬ　ＶＵＳＫ　ＳＴＡＦＦ", 34, 2}}},
      {17, {{"開　発", 44, 1}, {"１９９７　ＶＵＳＫ", 48, 2}}},
  };
  return pages;
}

void fill_pixels(IndexedImage& image, std::uint8_t index) {
  std::fill(image.pixels.begin(), image.pixels.end(), index);
}

void white_credit_colours(IndexedImage& canvas) {
  canvas.palette[CREDIT_TEXT] = Rgb{255, 255, 255};
  canvas.palette[CREDIT_SHADOW] = Rgb{255, 255, 255};
  canvas.palette_count = ROLL_PALETTE_COUNT;
}

TimelineStepResult redraw_step(EngineState& state, TimelineCursor&, const TimelineArg&, const TimelineArg&) {
  image_put_on_canvas(state.canvas, state.background, state.background.fill);
  return timeline_done(true);
}

TimelineStepResult credit_zoom_step(EngineState& state, TimelineCursor& cursor, const TimelineArg&,
                                    const TimelineArg&) {
  const auto c = static_cast<std::int32_t>(cursor.frame_counter);
  fill_pixels(state.canvas, ROLL_FILL);
  image_scale_copy(state.background, 0, 0, PALVANE_SCREEN_WIDTH, PALVANE_SCREEN_HEIGHT, state.canvas, 0, 0,
                   PALVANE_SCREEN_WIDTH - 8 * c, PALVANE_SCREEN_HEIGHT - 6 * c);
  present_canvas(state);
  cursor.frame_counter += 1;
  return timeline_done(c >= 24);
}

TimelineStepResult reset_palette_step(EngineState& state, TimelineCursor&, const TimelineArg&, const TimelineArg&) {
  white_credit_colours(state.canvas);
  return timeline_done(true);
}

TimelineStepResult credit_text_step(EngineState& state, TimelineCursor&, const TimelineArg& text,
                                    const TimelineArg& position) {
  const std::string* t = std::get_if<std::string>(&text);
  if (t == nullptr) return timeline_done(true);
  const std::int64_t packed = timeline_integer(position);
  const auto x = static_cast<std::int32_t>(8 * (packed >> 8));
  const auto y = static_cast<std::int32_t>(344 + 30 * (packed & 0xFF));
  palvane_draw_euc_text(state, x + 2, y + 2, *t, CREDIT_SHADOW);
  palvane_draw_euc_text(state, x, y, *t, CREDIT_TEXT);
  return timeline_done(true);
}

TimelineStepResult credit_page_step(EngineState& state, TimelineCursor&, const TimelineArg& background,
                                    const TimelineArg&) {
  palvane_load_background(state, static_cast<std::int32_t>(timeline_integer(background)));
  IndexedImage& canvas = state.canvas;
  fill_pixels(canvas, ROLL_FILL);
  canvas.transparent = state.background.transparent;
  canvas.palette_count = state.background.palette_count;
  std::copy_n(state.background.palette.begin(), std::clamp(state.background.palette_count, 0, PALETTE_SIZE),
              canvas.palette.begin());
  image_scale_copy(state.background, 0, 0, PALVANE_SCREEN_WIDTH, PALVANE_SCREEN_HEIGHT, canvas, 0, 0, 448, 336);
  white_credit_colours(canvas);
  return timeline_done(true);
}

TimelineStepResult credit_fade_step(EngineState& state, TimelineCursor& cursor, const TimelineArg&,
                                    const TimelineArg&) {
  const auto k = static_cast<std::int32_t>(cursor.frame_counter);
  const std::int32_t b = 16 - k;
  IndexedImage& canvas = state.canvas;
  canvas.palette[CREDIT_TEXT] =
      Rgb{255, static_cast<std::uint8_t>(8 + 247 * b / 16), static_cast<std::uint8_t>(127 + 8 * b)};
  canvas.palette[CREDIT_SHADOW] =
      Rgb{255, static_cast<std::uint8_t>(192 + 63 * b / 16), static_cast<std::uint8_t>(224 + 31 * b / 16)};
  display_load_palette(state.display, canvas, 16);
  present_canvas(state);
  cursor.frame_counter += 1;
  return timeline_done(k >= 16);
}

TimelineStepResult credit_logo_step(EngineState& state, TimelineCursor&, const TimelineArg&, const TimelineArg&) {
  PalvaneGameState& game = palvane_game(state);
  fill_pixels(state.background, ROLL_FILL);
  fill_pixels(state.canvas, ROLL_FILL);
  game.overlay_image = load_image(state, "VUSK.QK2");
  palvane_keep_petals(state, ROLL_PETALS);
  // The logo is put on the canvas here, as the petals' draw puts it under them, so that it comes in
  // from white with the background effects off too.
  image_put_on_canvas(state.background, state.canvas, state.canvas.fill);
  palvane_draw_sprites(state);
  // No scene is shown with a transition before the roll ends, so the petals start here, as on the
  // title screen, and nothing is left waiting for the next scene.
  palvane_start_petals(state);
  state.pending_frame_effect.reset();
  // The logo comes in from white in its own colours, and the petals then compose every frame at
  // the fade level: at full brightness, so that the logo keeps the colours it came in at whatever
  // level the story left.
  state.fade_level = 16;
  return timeline_done(true);
}

TimelineStepResult noop_step(EngineState&, TimelineCursor&, const TimelineArg&, const TimelineArg&) {
  return timeline_done(true);
}

TimelineStep text_step(const CreditLine& line) {
  return timeline_call(TimelineOp::CALL, credit_text_step, std::string(line.text), (line.column << 8) | line.line);
}

// What a roll overwrites of the story's scene. The pages after it show the canvas as the story
// last composed it, at the story's level and through the display's colours (a cleared canvas shows
// in the display's alone); the next scene shown is drawn from the background and the layers over
// it. The credit pages load pictures of their own (dropping the characters and the overlay); the
// closing fills both pictures, puts its logo in the overlay, starts its petals and leaves the level
// at 16 or 0 and the display white. All of that comes back as the story left it, with the weather
// running or waiting. The emptied text page and the timeline clock stay as the roll left them; the
// music is the story's again (play_story_music).
auto story_scene(EngineState& state) {
  PalvaneGameState& game = palvane_game(state);
  return std::tie(state.background, state.canvas, state.display.palette, state.bg_no, state.bg_type, state.tint,
                  state.tint_request, state.character_no, game.character_images, game.drawn_slots,
                  game.overlay_image, game.petals, game.petal_max, game.petal_live, state.frame_effect,
                  state.pending_frame_effect, state.wave_phase, state.fade_level);
}

// The story's music as it is to come back after the roll: its track (0 for none) and its loop.
struct StoryMusic {
  std::uint32_t track;
  bool loop;
};

// A fade still running when the roll starts counts as run to its end: out to no music, in to full volume.
StoryMusic story_music(const EngineState& state) {
  const bool fading_out = state.music_fade_running && !state.music_fade_in;
  return {fading_out ? 0u : state.music_track, state.music_loop};
}

// The roll's song gives way to the story's track, which plays again at full volume (where every
// track plays while no fade runs), looping as it did; with no track the song just ends. A save
// point taken later so records the story's track, not the roll's.
void play_story_music(EngineState& state, StoryMusic music) {
  if (music.track == 0) {
    state.services().stop_track();
    state.music_track = 0;
  } else {
    play_music(state, music.track);
  }
  state.music_loop = music.loop;
}

}  // namespace

Timeline palvane_staff_roll_timeline() {
  Timeline t;
  t.push_back(timeline_step(TimelineOp::PLAY_MUSIC, ROLL_TRACK));
  t.push_back(timeline_step(TimelineOp::CLOCK_MARK));
  t.push_back(timeline_until(16000));
  t.push_back(timeline_call(TimelineOp::CALL, redraw_step));
  t.push_back(timeline_call(TimelineOp::CALL_EACH_FRAME, credit_zoom_step));
  t.push_back(timeline_call(TimelineOp::CALL, reset_palette_step));
  for (const CreditLine& line : OPENING_CREDITS) t.push_back(text_step(line));
  t.push_back(timeline_until(22000));
  t.push_back(timeline_call(TimelineOp::CALL_EACH_FRAME, credit_fade_step));
  t.push_back(timeline_until(28500));
  t.push_back(timeline_step(TimelineOp::TO_WHITE));
  std::int64_t i = 0;
  for (const CreditPage& page : credit_pages()) {
    t.push_back(timeline_call(TimelineOp::CALL, credit_page_step, std::int64_t{page.background}));
    for (const CreditLine& line : page.lines) t.push_back(text_step(line));
    t.push_back(timeline_until(30000 + 11000 * i));
    t.push_back(timeline_step(TimelineOp::FROM_WHITE));
    t.push_back(timeline_until(33000 + 11000 * i));
    t.push_back(timeline_call(TimelineOp::CALL_EACH_FRAME, credit_fade_step));
    t.push_back(timeline_until(39500 + 11000 * i));
    t.push_back(timeline_step(TimelineOp::TO_WHITE));
    ++i;
  }
  // The petals compose every frame once they run, which would end the white: so the logo and its
  // petals come only when the white is to give way to them.
  t.push_back(timeline_until(173000));
  t.push_back(timeline_call(TimelineOp::CALL, credit_logo_step));
  t.push_back(timeline_step(TimelineOp::FROM_WHITE));
  t.push_back(timeline_call(TimelineOp::CALL, noop_step));
  t.push_back(timeline_step(TimelineOp::CLICK_WAIT));
  t.push_back(timeline_step(TimelineOp::MARKER));
  t.push_back(timeline_step(TimelineOp::CLEAR_OUT, 0, ROLL_END_TRANSITION));
  t.push_back(timeline_step(TimelineOp::END_SKIP_TARGET));
  return t;
}

FlowCode palvane_staff_roll(EngineState& state) {
  return run_staff_roll(state, palvane_staff_roll_timeline());
}

FlowCode palvane_staff_roll_in_story(EngineState& state) {
  auto story = std::apply([](const auto&... part) { return std::make_tuple(part...); }, story_scene(state));
  const StoryMusic music = story_music(state);
  const FlowCode r = palvane_staff_roll(state);
  // A control code ends the run; the title or the run from the save point that follows sets up a
  // scene and music of its own.
  if (!r.goes_on()) return r;
  story_scene(state) = std::move(story);
  play_story_music(state, music);
  compose_frame(state);
  return r;
}

}  // namespace kovra
