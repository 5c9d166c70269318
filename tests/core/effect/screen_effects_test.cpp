#include "core/effect/screen_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/games/mirelo/mirelo_hooks.h"
#include "effect_fixture.h"

namespace kovra::test {
namespace {

TEST(RippleSine, FollowsTheSineWithExactWholeValues) {
  struct Case {
    int i;
    int value;
  };
  for (const Case c : {Case{0, 0}, Case{30, 79}, Case{90, 160}, Case{150, 80}, Case{180, 0},
                       Case{210, -80}, Case{270, -160}, Case{330, -80}, Case{360, 0}}) {
    EXPECT_EQ(RIPPLE_SINE[static_cast<std::size_t>(c.i)], c.value) << "entry " << c.i;
  }
  for (int i = 0; i <= 360; ++i) {
    const double exact = 160.0 * std::sin(i * std::numbers::pi / 180.0);
    const int entry = RIPPLE_SINE[static_cast<std::size_t>(i)];
    EXPECT_LT(std::abs(entry - exact), 1.0 + 1e-9) << "entry " << i;
    EXPECT_LE(std::abs(entry), std::abs(exact) + 1e-9)
        << "entry " << i << " is not truncated toward zero";
  }
}

TEST(WavePhase, StepsByEightWithWrap) {
  struct Case {
    std::int32_t from, ripple, wobble;
  };
  for (const Case c : {Case{0, 8, 8}, Case{352, 360, 360}, Case{353, 0, 361}, Case{360, 7, 368},
                       Case{392, 39, 0}, Case{399, 46, 7}}) {
    EngineState s;
    s.wave_phase = c.from;
    EXPECT_EQ(ripple_phase_step(s), c.ripple) << "from " << c.from;
    s.wave_phase = c.from;
    EXPECT_EQ(wobble_phase_step(s), c.wobble) << "from " << c.from;
    EXPECT_EQ(s.wave_phase, c.wobble);
  }
}

class WaveTest : public EffectFixture {
 protected:
  // A background whose pixels encode their position, the canvas filled with another value.
  void prepare(std::int32_t width = 640) {
    EngineState& s = build(MIRELO_PROFILE, {}, false);
    s.background = image_new(width, 400);
    for (std::int32_t y = 0; y < 400; ++y) {
      for (std::int32_t x = 0; x < width; ++x) {
        s.background.pixels[static_cast<std::size_t>(y * width + x)] = position_index(x, y);
      }
    }
    s.background.palette_count = 40;
    s.background.transparent = 3;
    s.background.palette[39] = {1, 2, 3};
    std::fill(s.canvas.pixels.begin(), s.canvas.pixels.end(), std::uint8_t{254});
  }
  std::uint8_t canvas_at(int x, int y) const {
    return state->canvas.pixels[static_cast<std::size_t>(y * 640 + x)];
  }
};

// Row i of the ripple is the background row shifted left by the sine of phase + i.
TEST_F(WaveTest, RippleShiftsEachRow) {
  prepare();
  for (int phase : {0, 100}) {
    state->wave_phase = phase;
    ripple_draw(*state, 0);
    for (int y = 0; y < 400; ++y) {
      const int shift = RIPPLE_SINE[static_cast<std::size_t>((phase + y) % 361)];
      for (int x = 0; x < 640; ++x) {
        const int from = x + shift;
        const std::uint8_t expected =
            from >= 0 && from <= 639 ? position_index(from, y) : FILL_INDEX;
        ASSERT_EQ(canvas_at(x, y), expected)
            << "phase " << phase << " at (" << x << ", " << y << ")";
      }
    }
  }
  EXPECT_EQ(state->canvas.palette_count, 40);
  EXPECT_EQ(state->canvas.transparent, 3);
  EXPECT_EQ(state->canvas.palette[39], (Rgb{1, 2, 3}));
  EXPECT_EQ(game.calls(), (std::vector<std::string>{"redraw_layers", "redraw_layers"}));
}

TEST_F(WaveTest, RippleAtPhaseZeroNamedRows) {
  prepare();
  ripple_draw(*state, 0);
  EXPECT_EQ(canvas_at(0, 0), position_index(0, 0));
  EXPECT_EQ(canvas_at(639, 0), position_index(639, 0));
  EXPECT_EQ(canvas_at(0, 90), position_index(160, 90));
  EXPECT_EQ(canvas_at(479, 90), position_index(639, 90));
  EXPECT_EQ(canvas_at(480, 90), FILL_INDEX);
  EXPECT_EQ(canvas_at(159, 270), FILL_INDEX);
  EXPECT_EQ(canvas_at(160, 270), position_index(0, 270));
}

// A background narrower than the screen is copied as far as it goes; nothing is read beyond it.
TEST_F(WaveTest, NarrowBackgroundIsClipped) {
  prepare(320);
  ripple_draw(*state, 0);
  EXPECT_EQ(canvas_at(319, 0), position_index(319, 0));
  EXPECT_EQ(canvas_at(320, 0), 254);
  EXPECT_EQ(canvas_at(0, 90), position_index(160, 90));
  EXPECT_EQ(canvas_at(200, 90), 254);
  wobble_draw(*state, 0);
  EXPECT_EQ(canvas_at(0, 0), FILL_INDEX);
}

// The wobble takes the rows along the arc length of the sine: row i shows background row
// T(i) / 1.5 - 100, where T grows by sqrt(f^2 + 1) with f the whole change of the curve.
TEST_F(WaveTest, WobbleFollowsTheArcLength) {
  prepare();
  for (int phase : {0, 123, 399}) {
    state->wave_phase = phase;
    wobble_draw(*state, 0);
    EXPECT_EQ(state->wave_phase, phase);
    double t = 0;
    int p = phase;
    for (int y = 0; y < 400; ++y) {
      const int source = static_cast<int>(t / 1.5 - 100);
      for (int x = 0; x < 640; x += 37) {
        const std::uint8_t expected =
            source >= 0 && source < 400 ? position_index(x, source) : FILL_INDEX;
        ASSERT_EQ(canvas_at(x, y), expected) << "phase " << phase << " row " << y;
      }
      const double a = 200 * std::sin(p * std::numbers::pi / 200);
      p = (p + 1) % 400;
      const long f = static_cast<long>(200 * std::sin(p * std::numbers::pi / 200) - a);
      t += std::sqrt(static_cast<double>(f * f + 1));
    }
    EXPECT_EQ(canvas_at(0, 0), FILL_INDEX);
  }
}

class WhiteTest : public EffectFixture {};

std::uint32_t whitened(Rgb c, int w) {
  auto ch = [w](std::uint32_t v) { return v + ((255 - v) * static_cast<std::uint32_t>(w) >> 4); };
  return (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
}

// To white shows white levels 0..16 over 17 frames, from white 16..0; with transitions off each
// takes one frame at its final colours. The fades blend the picture's own colours whatever level
// the screen was faded to (full, the text's dim level, black), so from white ends on the picture at
// full brightness.
TEST_F(WhiteTest, FramesAndLevels) {
  for (std::int32_t level : {16, 11, 0}) {
    for (bool transitions : {true, false}) {
      for (bool to_white : {true, false}) {
        state.reset();
        host = PixelHost{};
        EngineState& s = build(MIRELO_PROFILE, startup_with_transitions(transitions));
        s.fade_level = level;
        const Rgb c = test_colour(position_index(2, 1));
        std::vector<std::uint32_t> seen;
        host.on_present = [&](const Display& d) { seen.push_back(d.shown[640 + 2]); };
        EXPECT_EQ(to_white ? run_to_white(s) : run_from_white(s), FLOW_GO_ON);
        std::vector<std::uint32_t> expected;
        if (transitions) {
          for (int a = 0; a <= 16; ++a) expected.push_back(whitened(c, to_white ? a : 16 - a));
        } else {
          expected.push_back(whitened(c, to_white ? 16 : 0));
        }
        EXPECT_EQ(seen, expected) << (to_white ? "to" : "from") << " white, transitions " << transitions
                                  << ", fade level " << level;
      }
    }
  }
}

TEST_F(WhiteTest, EmptyPaletteKeepsTheDisplayPalette) {
  EngineState& s = build(MIRELO_PROFILE);
  s.canvas.palette_count = 0;
  const auto palette = s.display.palette;
  const std::uint64_t generation = s.display.generation;
  std::int32_t counter = 4;
  EXPECT_FALSE(to_white_step(s, counter));
  EXPECT_EQ(counter, 5);
  EXPECT_EQ(s.display.palette, palette);
  EXPECT_GT(s.display.generation, generation);
  EXPECT_EQ(s.display.shown, canvas_colours());
}

class ShakeTest : public EffectFixture {
 protected:
  // The offsets a generator copy gives: dx from the first output, dy from the second.
  static std::pair<int, int> offsets(EngineRng& rng) {
    const int dx = static_cast<int>((rng.next() >> 33) % 33) - 16;
    const int dy = static_cast<int>((rng.next() >> 33) % 33) - 16;
    return {dx, dy};
  }
  // Committed picture: pixel value = its index, so a displacement is readable from any pixel.
  void number_pixels() {
    Display& d = state->display;
    for (std::size_t i = 0; i < d.shown.size(); ++i) d.shown[i] = static_cast<std::uint32_t>(i);
  }
};

// Each frame of a shake shows the committed picture displaced by the next two generator outputs;
// the last displacement is put back before its frame.
TEST_F(ShakeTest, DisplacementsFollowTheGenerator) {
  for (int runner = 0; runner < 2; ++runner) {
    for (bool transitions : {true, false}) {
      state.reset();
      host = PixelHost{};
      EngineState& s = build(MIRELO_PROFILE, startup_with_transitions(transitions), false);
      number_pixels();
      EngineRng rng = s.rng;
      std::vector<std::pair<int, int>> expected;
      const int n = transitions ? 16 : 1;
      for (int i = 0; i < n; ++i) {
        const auto drawn = offsets(rng);  // the last pair is drawn too, then put back to (0, 0)
        expected.push_back(i + 1 == n ? std::pair{0, 0} : drawn);
      }
      std::vector<std::pair<int, int>> seen;
      host.on_present = [&](const Display& d) {
        // The pixel at (320, 200) shows committed pixel (320 - dx, 200 - dy).
        const auto v = static_cast<int>(d.shown[200 * 640 + 320]);
        seen.emplace_back(320 - v % 640, 200 - v / 640);
      };
      const FlowCode r = runner == 0 ? shake_screen(s) : run_effect(s, shake_step);
      EXPECT_EQ(r, FLOW_GO_ON);
      EXPECT_EQ(seen, expected) << "runner " << runner << ", transitions " << transitions;
      EXPECT_EQ(s.rng.state(), rng.state());
      EXPECT_EQ(s.display.shown, display_committed(s.display));
    }
  }
}

TEST_F(ShakeTest, StopOnTheThirdFrameLeavesTheScreenDisplaced) {
  EngineState& s = build(MIRELO_PROFILE, {}, false);
  number_pixels();
  host.stop_at_present(3);
  EXPECT_EQ(shake_screen(s), FLOW_STOP);
  EXPECT_EQ(host.presents(), 3u);
}

// A stop at any frame of a one-shot effect returns 2 at once, with no further frame.
TEST_F(ShakeTest, StopAtEveryFrame) {
  struct Runner {
    const char* name;
    FlowCode (*run)(EngineState&);
    int frames;
  };
  const Runner runners[] = {
      {"to white", run_to_white, 17},
      {"from white", run_from_white, 17},
      {"shake", shake_screen, 16},
      {"shake steps", [](EngineState& s) { return run_effect(s, shake_step); }, 16},
  };
  for (const Runner& runner : runners) {
    for (int k = 1; k <= runner.frames; ++k) {
      state.reset();
      host = PixelHost{};
      EngineState& s = build(MIRELO_PROFILE, {}, false);
      s.display = display_new(8, 8);  // the stop does not depend on the picture
      host.stop_in_wait(static_cast<std::uint64_t>(k));
      ASSERT_EQ(runner.run(s), FLOW_STOP) << runner.name << " at " << k;
      ASSERT_EQ(host.presents(), static_cast<std::uint64_t>(k)) << runner.name << " at " << k;
    }
  }
}

}  // namespace
}  // namespace kovra::test
