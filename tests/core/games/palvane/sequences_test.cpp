#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <set>

#include "core/effect/timeline.h"
#include "core/engine/frame_tick.h"
#include "core/engine/snapshot.h"
#include "core/games/palvane/palvane_hooks.h"
#include "core/games/palvane/palvane_opening.h"
#include "core/games/palvane/palvane_staff_roll.h"
#include "core/games/palvane/palvane_weather.h"
#include "palvane_fixture.h"

namespace kovra::test {
namespace {

using Kind = EngineInput::Kind;

std::size_t count_op(const Timeline& t, TimelineOp op) {
  return static_cast<std::size_t>(
      std::count_if(t.begin(), t.end(), [op](const TimelineStep& s) { return s.op == op; }));
}

TEST(PalvaneTimelinesTest, StepCountsAndMarkers) {
  const Timeline logo = palvane_logo_timeline();
  EXPECT_EQ(logo.size(), 14u);
  EXPECT_EQ(logo[11].op, TimelineOp::MARKER);
  EXPECT_EQ(palvane_title_timeline().size(), 6u);
  // 33 opening steps, eight heroine pages of 10 (the last 11), seven flashes of 4, 22 closing steps.
  const Timeline opening = palvane_opening_timeline();
  EXPECT_EQ(opening.size(), 33u + 81u + 28u + 22u);
  EXPECT_EQ(count_op(opening, TimelineOp::MARKER), 1u);
  EXPECT_EQ(opening[opening.size() - 10].op, TimelineOp::MARKER);
  EXPECT_EQ(opening[opening.size() - 11].op, TimelineOp::END);
  // 12 opening steps, 13 pages of 7 plus their 39 credit lines, 8 closing steps.
  const Timeline roll = palvane_staff_roll_timeline();
  EXPECT_EQ(roll.size(), 150u);
  EXPECT_EQ(roll.back().op, TimelineOp::END_SKIP_TARGET);
  const TimelineStep& last_white = roll[roll.size() - 9];
  EXPECT_EQ(last_white.op, TimelineOp::TO_WHITE);
  EXPECT_EQ(roll[roll.size() - 10].ms, 39500 + 11000 * 12);
}

class PalvaneSequenceTest : public PalvaneTest {
 protected:
  void click_at(std::uint64_t frame) { host.queue_batch(frame, {EngineInput::of(Kind::CLICK)}); }
};

TEST_F(PalvaneSequenceTest, ClickDuringTheLogoErasesIt) {
  EngineState& s = build({});
  click_at(3);
  EXPECT_EQ(palvane_logo(s), FLOW_GO_ON);
  // The wait until 1000 ms that runs when the click comes ends first; the colour wave and the
  // closing bars (over a hundred frames) are skipped.
  EXPECT_LT(host.presents(), 70u);
  const auto& log = host.audio_log();
  EXPECT_NE(std::find(log.begin(), log.end(), "play_track 2"), log.end());
}

TEST_F(PalvaneSequenceTest, ClickDuringTheOpeningLandsOnTheTitleScreen) {
  EngineState& s = build({}, {picture_file("TITLE.QK2", 4, 4)});
  click_at(5);
  host.on_frame = [](const FrameRecord& r) -> std::optional<std::vector<EngineInput>> {
    if (r.wait.wait_kind == WaitKind::MENU) return std::vector<EngineInput>{EngineInput::choice(3)};
    if (r.frame > 10) return std::vector<EngineInput>{EngineInput::of(Kind::CLICK)};
    return std::nullopt;
  };
  host.set_frame_budget(2000);
  EXPECT_EQ(palvane_opening_and_title(s), FLOW_STOP);
  EXPECT_LT(host.presents(), 400u);
  EXPECT_TRUE(game().overlay_image.has_value());  // the title picture
  EXPECT_EQ(game().petal_max, 30);
  ASSERT_TRUE(s.frame_effect.has_value());
  EXPECT_EQ(s.frame_effect->name, "sakura");
  EXPECT_FALSE(game().title_pan_image.has_value());
}

TEST_F(PalvaneSequenceTest, StaffRollReportsTheEndingUntilAClickSkipsIt) {
  EngineState& s = build({});
  const std::uint64_t rolls = s.ending_counter;
  click_at(4);
  EXPECT_EQ(palvane_staff_roll(s), FLOW_GO_ON);
  EXPECT_EQ(s.ending_counter, rolls + 1);
  EXPECT_FALSE(s.in_ending);
  ASSERT_FALSE(host.frames().empty());
  EXPECT_EQ(host.frames().front().wait.in_ending, 1);
  // The first wait (until 16000 ms) runs out, then the click skips the 173-second roll.
  EXPECT_LT(host.presents(), 1000u);
}

// One picture per credit page, each in its own colour; the logo in another.
TEST_F(PalvaneSequenceTest, StaffRollShowsEveryPageInTurnAndClosesOnTheLogoOverPetals) {
  const std::array<int, 13> backgrounds = {31, 8, 9, 10, 11, 12, 13, 14, 15, 7, 21, 32, 17};
  const auto page_colour = [](std::size_t i) { return RgbBytes{static_cast<std::uint8_t>(20 + 10 * i), 7, 9}; };
  const auto rgb = [](RgbBytes c) { return std::uint32_t{c[0]} << 16 | std::uint32_t{c[1]} << 8 | c[2]; };
  std::vector<PackFile> files;
  for (std::size_t i = 0; i < backgrounds.size(); ++i) {
    Qk2Picture p;
    p.width = 640;
    p.height = 480;
    p.transparent = 0xFF;
    p.palette = {RgbBytes{0, 0, 0}, page_colour(i)};
    p.pixels.assign(640 * 480, 1);
    files.push_back(PackFile{fmt::format("S{:02}D.QK2", backgrounds[i]), write_qk2(p)});
  }
  Qk2Picture logo;
  logo.x0 = 200;
  logo.y0 = 200;
  logo.width = 64;
  logo.height = 32;
  logo.transparent = 0xFF;
  logo.palette = {{0, 0, 0}, {200, 100, 50}};
  logo.pixels.assign(64 * 32, 1);
  files.push_back(PackFile{"VUSK.QK2", write_qk2(logo)});
  EngineStartup startup;
  startup.transitions = true;
  startup.background_effects = true;
  EngineState& s = build({}, files, startup);
  s.pending_frame_effect = PALVANE_RAIN_EFFECT;  // left by the script before the roll
  // Every petal pixel is drawn in index 5, which no page picture uses: index 1 would show in the
  // last page's colour where a petal crosses the corner.
  game().exe_bytes = Bytes8(4096, 38);

  // For each page, the first and the last frame that shows its picture in the upper left corner.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> shown(backgrounds.size(), {UINT64_MAX, 0});
  std::uint64_t logo_frames = 0;
  std::set<std::uint64_t> closing_frames;
  host.on_frame = [&](const FrameRecord& r) -> std::optional<std::vector<EngineInput>> {
    const std::uint32_t corner = s.display.shown[10 * 640 + 10];
    for (std::size_t i = 0; i < backgrounds.size(); ++i) {
      if (corner != rgb(page_colour(i))) continue;
      shown[i].first = std::min(shown[i].first, r.clock_ms);
      shown[i].second = std::max(shown[i].second, r.clock_ms);
    }
    if (r.clock_ms < 175000) return std::nullopt;
    // In the closing click wait: the logo stands over the falling petals.
    if (s.display.shown[210 * 640 + 210] == 0xC86432u) logo_frames += 1;
    closing_frames.insert(r.shown_hash);
    if (r.clock_ms < 176000) return std::nullopt;
    return std::vector<EngineInput>{EngineInput::of(Kind::CLICK)};
  };
  host.set_frame_budget(12000);
  ASSERT_EQ(palvane_staff_roll(s), FLOW_GO_ON);
  for (std::size_t i = 0; i < backgrounds.size(); ++i) {
    // Each page comes out of white at 30000 + 11000i ms and turns white again at 39500 + 11000i.
    const std::uint64_t from_white = 30000 + 11000 * i;
    const std::uint64_t to_white = 39500 + 11000 * i;
    EXPECT_GE(shown[i].first, from_white) << "page " << i;
    EXPECT_LT(shown[i].first, from_white + 500) << "page " << i;
    EXPECT_GE(shown[i].second, to_white) << "page " << i;
    EXPECT_LT(shown[i].second, to_white + 500) << "page " << i;
  }
  EXPECT_GT(logo_frames, 50u);
  EXPECT_GT(closing_frames.size(), 30u);  // the petals move from frame to frame
  ASSERT_TRUE(s.frame_effect.has_value());
  EXPECT_EQ(s.frame_effect->name, "sakura");
  EXPECT_EQ(game().petal_max, 40);
  EXPECT_FALSE(s.pending_frame_effect.has_value());
}

// The close of the roll, frame by frame, from page 12 on: the page in its own colours whatever
// level the story left the screen at, white from the end of its fade to white until 173000 ms,
// then the logo in from white, then the logo in its own colours to the end, with the petals over
// it when the background effects run and without them when not.
TEST_F(PalvaneSequenceTest, RollClosesOnTheLogoInFromWhiteInItsOwnColours) {
  struct Case {
    bool effects;
    std::int32_t level;
  };
  const Case cases[] = {{true, 16}, {false, 16}, {true, 11}, {false, 11}, {true, 0}};
  constexpr RgbBytes LOGO{200, 100, 50};
  constexpr RgbBytes PETAL{0, 255, 0};
  // A colour blended toward white at W.
  const auto shade = [](RgbBytes c, std::uint32_t white) {
    std::uint32_t out = 0;
    for (const std::uint32_t b : c) out = out << 8 | (b + (255 - b) * white / 16);
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("effects {} level {}", c.effects, c.level));
    Qk2Picture page;  // page 12's picture; its colour 5 is the petals' (sprite byte 38)
    page.width = 640;
    page.height = 480;
    page.transparent = 0xFF;
    page.palette = {{0, 0, 0}, {20, 130, 9}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, PETAL};
    page.pixels.assign(640 * 480, 1);
    Qk2Picture logo;  // the middle of the screen
    logo.x0 = 160;
    logo.y0 = 120;
    logo.width = 320;
    logo.height = 240;
    logo.transparent = 0xFF;
    logo.palette = {{0, 0, 0}, LOGO};
    logo.pixels.assign(320 * 240, 1);
    EngineStartup startup;
    startup.transitions = true;
    startup.background_effects = c.effects;
    host = FakeHost{};
    EngineState& s = build({}, {PackFile{"S17D.QK2", write_qk2(page)}, PackFile{"VUSK.QK2", write_qk2(logo)}}, startup);
    game().exe_bytes = Bytes8(4096, 38);
    s.fade_level = c.level;
    // Page 12 and the close: the last 9 + 8 steps, with the clock a second before the page shows.
    const Timeline roll = palvane_staff_roll_timeline();
    const Timeline close(roll.end() - 17, roll.end());
    s.clock_mark = host.clock_ms() - 161000;

    std::vector<std::pair<std::uint64_t, bool>> before_logo;  // (ms, all white) from 171500 ms
    std::vector<std::uint32_t> logo_colours;                  // the colour most of the logo shows
    std::set<std::uint32_t> page_colours;  // page 12's picture between its two white fades
    bool petals_on_logo = false;
    bool clicked = false;  // the click that ends the roll; its fade out is not looked at
    host.on_frame = [&](const FrameRecord&) -> std::optional<std::vector<EngineInput>> {
      const std::uint64_t ms = host.clock_ms() - s.clock_mark;
      const auto& shown = s.display.shown;
      if (ms >= 162400 && ms < 171500) page_colours.insert(shown[10 * 640 + 10]);
      if (ms >= 171500 && ms < 173000) {
        before_logo.emplace_back(ms, std::all_of(shown.begin(), shown.end(), [](std::uint32_t p) { return p == 0xFFFFFF; }));
      }
      if (ms < 173000 || clicked) return std::nullopt;
      std::map<std::uint32_t, int> counts;
      for (int y = 120; y < 360; y += 8) {
        for (int x = 160; x < 480; x += 8) {
          const std::uint32_t p = shown[static_cast<std::size_t>(y * 640 + x)];
          counts[p] += 1;
          if (ms > 173300 && p == shade(PETAL, 0)) petals_on_logo = true;
        }
      }
      logo_colours.push_back(
          std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first);
      if (ms < 174500) return std::nullopt;
      clicked = true;
      return std::vector<EngineInput>{EngineInput::of(Kind::CLICK)};
    };
    host.set_frame_budget(2000);
    ASSERT_EQ(run_timeline(s, close), FLOW_GO_ON);

    // The page, out of white at 162000 ms, keeps its own colours through its text fade.
    EXPECT_EQ(page_colours, (std::set<std::uint32_t>{shade(page.palette[1], 0)}));
    // The fade to white starts at 171500 ms and is white at its 17th frame; then every frame is
    // white until 173000 ms.
    const auto first_white = std::find_if(before_logo.begin(), before_logo.end(), [](auto& f) { return f.second; });
    ASSERT_NE(first_white, before_logo.end());
    EXPECT_EQ(first_white - before_logo.begin(), 17);
    EXPECT_TRUE(std::all_of(first_white, before_logo.end(), [](auto& f) { return f.second; }))
        << std::find_if(first_white, before_logo.end(), [](auto& f) { return !f.second; })->first << " ms";
    // White, the 16 steps from white, then the logo's own colour to the end: each colour once, in
    // turn.
    std::vector<std::uint32_t> expected = {0xFFFFFF};
    for (std::uint32_t w = 16; w-- > 0;) expected.push_back(shade(LOGO, w));
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    std::vector<std::uint32_t> runs = logo_colours;
    runs.erase(std::unique(runs.begin(), runs.end()), runs.end());
    EXPECT_EQ(runs, expected);
    EXPECT_GT(std::count(logo_colours.begin(), logo_colours.end(), expected.back()), 60);
    EXPECT_EQ(petals_on_logo, c.effects);
  }
}

TEST_F(PalvaneSequenceTest, OverlayFadeShowsTheLevelAtOnce) {
  EngineState& s = build({});
  IndexedImage overlay = image_new(640, 480);
  std::fill(overlay.pixels.begin(), overlay.pixels.end(), std::uint8_t{1});
  overlay.palette_count = 2;
  overlay.palette[1] = Rgb{255, 0, 0};
  game().overlay_image = overlay;
  s.background.palette_count = 0;
  const std::uint64_t generation = s.display.generation;
  palvane_overlay_fade_frame(s, 16);
  EXPECT_EQ(game().overlay_level, 16);
  EXPECT_GT(s.display.generation, generation);
  EXPECT_EQ(s.display.shown[0], 0xFF0000u);
  palvane_overlay_fade_frame(s, 0);
  EXPECT_NE(s.display.shown[0], 0xFF0000u);
}

class PalvaneTitlePanTest : public PalvaneTest {
 protected:
  void run_frames_until(std::uint64_t ms) {
    while (host.clock_ms() < ms) ASSERT_EQ(frame_tick(*state_, false), FLOW_GO_ON);
  }
};

TEST_F(PalvaneTitlePanTest, PanStartsWhiteAndReachesItsTrueColours) {
  // Only the lower half of the pan exists; no light shapes.
  EngineState& s = build({}, {picture_file("S17D.QK2", 640, 480, 2)});
  TimelineCursor cursor;
  palvane_build_title_layers_step(s, cursor, {}, {});
  ASSERT_TRUE(game().title_pan_image.has_value());
  EXPECT_FALSE(game().title_light_image.has_value());
  const IndexedImage& pan = *game().title_pan_image;
  EXPECT_EQ(pan.height, 960);
  EXPECT_EQ(pan.pixels[0], 0);          // no upper picture
  EXPECT_EQ(pan.pixels[480 * 640], 1);  // colour 2 of the picture, the pan's second colour
  EXPECT_EQ(pan.palette[1], (Rgb{40, 50, 60}));
  EXPECT_EQ(s.background.palette[1], (Rgb{40, 50, 60}));

  s.clock_mark = 0;
  cursor.frame_counter = 0;
  EXPECT_EQ(palvane_title_animation_step(s, cursor, {}, {}).value, 0);
  EXPECT_EQ(cursor.frame_counter, 0u);  // too early: nothing drawn, no frame counted
  run_frames_until(15000);
  EXPECT_EQ(palvane_title_animation_step(s, cursor, {}, {}).value, 0);
  EXPECT_EQ(cursor.frame_counter, 1u);
  EXPECT_EQ(s.display.shown[0], 0xFFFFFFu);  // w = 0: white

  cursor.frame_counter = 16;
  run_frames_until(15000 + 80 * 16);
  palvane_title_animation_step(s, cursor, {}, {});
  // Rows 32..511 of the pan, in true colours from w = 16: index 0 above (the pan's first colour,
  // the picture's colour 1), the lower picture's colour 2 in the last rows.
  EXPECT_EQ(s.display.shown[0], 0x0A141Eu);
  EXPECT_EQ(s.display.shown[static_cast<std::size_t>(479 * 640)], 0x28323Cu);

  cursor.frame_counter = 239;
  run_frames_until(15000 + 80 * 239);
  EXPECT_EQ(palvane_title_animation_step(s, cursor, {}, {}).value, 1);
  EXPECT_EQ(game().petal_max, 30);
  ASSERT_TRUE(s.frame_effect.has_value());
  EXPECT_EQ(s.frame_effect->name, "sakura");
  // At w = 239 the window starts at row 478: the lower picture fills almost all of it.
  EXPECT_EQ(s.background.pixels[static_cast<std::size_t>(10 * 640)], 1);
}

TEST_F(PalvaneTitlePanTest, LightShapesDarkenThePanWhereTheyFall) {
  EngineState& s = build({});
  IndexedImage pan = image_new(640, 960);
  std::fill(pan.pixels.begin(), pan.pixels.end(), std::uint8_t{10});
  game().title_pan_image = pan;
  IndexedImage light = image_new(640, 320);
  std::fill(light.pixels.begin(), light.pixels.end(), std::uint8_t{3});
  game().title_light_image = light;
  s.clock_mark = 0;
  run_frames_until(15000);
  TimelineCursor cursor;
  palvane_title_animation_step(s, cursor, {}, {});
  // At w = 0 the shapes are (320 at 380, -128), (200 at 440, -68) and (120 at 480, -28); each
  // lowers the pixels it covers by 3, and nothing goes below 1.
  const auto at = [&](int x, int y) { return s.background.pixels[static_cast<std::size_t>(y * 640 + x)]; };
  EXPECT_EQ(at(379, 0), 10);
  EXPECT_EQ(at(380, 150), 7);
  EXPECT_EQ(at(380, 192), 10);
  EXPECT_EQ(at(440, 100), 4);
  EXPECT_EQ(at(600, 50), 4);
  EXPECT_EQ(at(480, 50), 1);
  EXPECT_EQ(at(599, 91), 1);
  EXPECT_EQ(at(599, 92), 4);
}

}  // namespace
}  // namespace kovra::test
