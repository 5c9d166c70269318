#include "core/effect/maker_logo.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/engine/flow_fixture.h"
#include "core/games/dravoli/dravoli_hooks.h"
#include "core/games/palvane/palvane_hooks.h"
#include "support/log_capture.h"
#include "support/picture_writer.h"

namespace kovra::test {
namespace {

using Kind = EngineInput::Kind;

// A 128x16 logo whose 8-pixel column c holds palette index c, so every logo colour shows at a
// known place: index i at x = 8i + 1 (+ the screen's drop of the logo).
std::vector<std::uint8_t> logo_qkg() {
  QkgPicture picture;
  picture.last_column = 15;
  picture.last_row = 15;
  picture.layout = QkgLayout::rows;
  picture.transparent = 0;
  for (std::uint8_t i = 0; i < 16; ++i) picture.palette[i] = {static_cast<std::uint8_t>(i), 3, 9};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 128; ++x) picture.pixels.push_back(static_cast<std::uint8_t>(x / 8));
  }
  return write_qkg(picture);
}

// The host clock after n frames: a sum of 16.666666666666668 ms a frame, floored.
std::uint64_t clock_after(std::uint64_t n) {
  double ms = 0;
  for (std::uint64_t i = 0; i < n; ++i) ms += 16.666666666666668;
  return static_cast<std::uint64_t>(ms);
}
// Presents before the host clock reaches `ms` (the clock mark is taken before the first frame).
std::uint64_t frames_until(std::uint64_t ms) {
  std::uint64_t n = 0;
  while (clock_after(n) < ms) ++n;
  return n;
}

std::uint32_t rgb(const Rgb& c) { return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b; }
constexpr std::uint32_t WHITE = 0xFFFFFF;

struct Screen {
  const GameProfile* profile;
  std::int32_t height;
  std::int32_t logo_top;
  std::uint64_t bar_steps;
  std::int32_t first_open_row;  // the first row from the top that the bars leave open
};
const Screen SCREENS[] = {{&DRAVOLI_PROFILE, 400, 0, 18, 83}, {&PALVANE_PROFILE, 480, 40, 25, 125}};

class MakerLogoTest : public FlowFixture {
 protected:
  EngineState& ready(const Screen& screen) {
    host = FakeHost{};
    EngineState& s = build(*screen.profile, {}, {{"VUSK.QKG", logo_qkg()}});
    // Only the frames a test looks at are kept: a whole run is some 740 frames.
    kept.clear();
    host.on_frame = [this](const FrameRecord& f) -> std::optional<std::vector<EngineInput>> {
      if (wanted.count(f.frame) != 0) kept[f.frame] = state_->display.shown;
      return std::nullopt;
    };
    return s;
  }
  std::uint32_t pixel(std::uint64_t present, std::int32_t x, std::int32_t y) const {
    return kept.at(present)[static_cast<std::size_t>(y * state_->display.width + x)];
  }
  std::set<std::uint64_t> wanted;
  std::map<std::uint64_t, std::vector<std::uint32_t>> kept;
};

TEST_F(MakerLogoTest, PlaysTheWholeSequenceWithItsColours) {
  for (const Screen& screen : SCREENS) {
    SCOPED_TRACE(screen.profile->name);
    // Fade in from level 0 (16 frames), from white (17), then the clock steps; the wave, the bars
    // and the waits end at 12000 ms; the kind-6 transition out from level 16 takes 16 frames.
    const std::uint64_t wave_start = frames_until(1000);
    const std::uint64_t bars_start = frames_until(8000);
    const std::uint64_t total = frames_until(12000) + 16;
    const std::uint64_t bars_end = bars_start + screen.bar_steps;
    const std::uint64_t wave_steps[] = {0, 13, 29, 30, 34};
    wanted = {bars_end, bars_end - 1};
    for (const std::uint64_t a : wave_steps) wanted.insert(wave_start + 4 * a + 1);
    EngineState& s = ready(screen);
    EXPECT_EQ(run_maker_logo(s), FLOW_GO_ON);
    ASSERT_EQ(host.presents(), total);
    EXPECT_EQ(host.audio_log().front(), "set_track_volume 255");
    EXPECT_EQ(host.audio_log()[1], "play_track 2");

    // The white screen, faded in.
    EXPECT_EQ(host.frames()[15].shown_hash,
              hash_pixels(std::vector<std::uint32_t>(static_cast<std::size_t>(640 * screen.height), WHITE)));

    // The wave: at step a the logo colours 5..13 show table entries a..a+8; entry 14 turns
    // lavender-white at step 30; 15 stays white.
    const std::int32_t y = screen.logo_top + 3;
    for (const std::uint64_t a : wave_steps) {
      const std::uint64_t present = wave_start + 4 * a + 1;
      for (std::uint64_t entry = 5; entry <= 13; ++entry) {
        const std::uint64_t t = std::min<std::uint64_t>(a + entry - 5, 42);
        EXPECT_EQ(pixel(present, static_cast<std::int32_t>(8 * entry + 1), y), rgb(LOGO_WAVE_COLOURS[t]))
            << "step " << a << " entry " << entry;
      }
      EXPECT_EQ(pixel(present, 8 * 14 + 1, y), a >= 30 ? 0xDDDDFFu : WHITE) << a;
      EXPECT_EQ(pixel(present, 8 * 15 + 1, y), WHITE);
    }
    EXPECT_EQ(rgb(LOGO_WAVE_COLOURS[8]), 0xFFFFEEu);
    EXPECT_EQ(rgb(LOGO_WAVE_COLOURS[42]), 0xAAAAEEu);

    // The bars: six rows five apart per step from each edge.
    std::set<std::int32_t> filled;
    for (std::int32_t a = 0; a < static_cast<std::int32_t>(screen.bar_steps); ++a) {
      for (std::int32_t k = 0; k < 6; ++k) {
        if (const std::int32_t r = 6 * a - 5 * k; r >= 0) filled.insert(r);
      }
    }
    std::int32_t open = 0;
    while (filled.count(open) != 0) ++open;
    EXPECT_EQ(open, screen.first_open_row);
    const std::uint32_t fill_colour = pixel(wave_start + 1, 1, y);  // logo index 0, the canvas fill
    for (std::int32_t r = 0; r < screen.height / 2; ++r) {
      const std::uint32_t expected = filled.count(r) != 0 ? fill_colour : WHITE;
      EXPECT_EQ(pixel(bars_end, 600, r), expected) << "row " << r;
      EXPECT_EQ(pixel(bars_end, 600, screen.height - 1 - r), expected) << "row " << screen.height - 1 - r;
    }
    EXPECT_EQ(pixel(bars_end - 1, 600, screen.first_open_row - 1), WHITE);  // one step earlier
  }
}

TEST_F(MakerLogoTest, AClickDuringTheWaveSkipsToTheClosingTransition) {
  for (const Screen& screen : SCREENS) {
    SCOPED_TRACE(screen.profile->name);
    EngineState& s = ready(screen);
    const std::uint64_t wave_start = frames_until(1000);
    host.queue_batch(wave_start + 10, {key(Kind::CLICK)});
    EXPECT_EQ(run_maker_logo(s), FLOW_GO_ON);
    // The wave plays to its end (35 steps of 4 frames), then the skip lands on the marker.
    EXPECT_EQ(host.presents(), wave_start + 140 + 16);
  }
}

TEST_F(MakerLogoTest, StepsOneByOne) {
  EngineState& s = ready(SCREENS[0]);
  TimelineCursor cursor;
  s.canvas.pixels.assign(s.canvas.pixels.size(), 7);
  EXPECT_EQ(white_screen_step(s, cursor, {}, {}).value, 1);
  EXPECT_EQ(s.canvas.pixels[1234], 0u);
  EXPECT_EQ(s.canvas.palette_count, 1);
  EXPECT_EQ(s.canvas.palette[0], (Rgb{255, 255, 255}));

  // The wave counter ends at 0 after its last step; step 34 is the last.
  cursor.frame_counter = 33;
  EXPECT_EQ(logo_palette_wave_step(s, cursor, {}, {}).value, 0);
  EXPECT_EQ(cursor.frame_counter, 34u);
  EXPECT_EQ(logo_palette_wave_step(s, cursor, {}, {}).value, 1);
  EXPECT_EQ(cursor.frame_counter, 0u);

  // A stop inside the wave's own frames comes back with the stop flag.
  host.stop_at_present(host.presents() + 2);
  const TimelineStepResult stopped = logo_palette_wave_step(s, cursor, {}, {});
  EXPECT_TRUE(stopped.abort);
  EXPECT_EQ(stopped.value, 2);

  // Bars: a = 0 fills rows 0 and H - 1 only; a = 1 rows 6 and 1 and their mirrors.
  s.canvas.pixels.assign(s.canvas.pixels.size(), 15);
  cursor.frame_counter = 0;
  EXPECT_EQ(closing_bars_step(s, cursor, {}, {}).value, 0);
  EXPECT_EQ(closing_bars_step(s, cursor, {}, {}).value, 0);
  std::set<int> rows;
  for (int r = 0; r < 400; ++r) {
    if (s.canvas.pixels[static_cast<std::size_t>(r * 640 + 5)] == s.canvas.fill) rows.insert(r);
  }
  EXPECT_EQ(rows, (std::set<int>{0, 1, 6, 393, 398, 399}));
}

TEST_F(MakerLogoTest, MissingLogoLeavesTheWhiteScreen) {
  host = FakeHost{};
  EngineState& s = build(DRAVOLI_PROFILE);
  LogCapture log;
  TimelineCursor cursor;
  (void)white_screen_step(s, cursor, {}, {});
  const IndexedImage before = s.canvas;
  EXPECT_EQ(logo_image_step(s, cursor, {}, {}).value, 1);
  EXPECT_TRUE(log.contains("can't find image:VUSK.QKG"));
  EXPECT_EQ(s.canvas.pixels, before.pixels);
  EXPECT_EQ(s.canvas.palette_count, 1);
}

}  // namespace
}  // namespace kovra::test
