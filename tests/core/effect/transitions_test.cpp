#include "core/effect/transitions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "core/effect/transition_steps.h"
#include "core/games/mirelo/mirelo_hooks.h"
#include "core/games/palvane/palvane_hooks.h"
#include "effect_fixture.h"
#include "support/expand_paths.h"

namespace kovra::test {
namespace {

constexpr int NEVER = std::numeric_limits<int>::max();

// The step counts of every pattern: (H = 400, H = 480) for the way in and the way out.
struct StepCounts {
  int in_400, in_480, out_400, out_480;
};
constexpr std::array<StepCounts, 18> STEPS = {{
    {1, 1, 1, 1},
    {1, 1, 1, 1},
    {1, 1, 1, 1},
    {16, 16, 16, 16},
    {41, 46, 41, 46},
    {56, 56, 56, 56},
    {16, 16, 16, 16},
    {56, 56, 56, 56},
    {31, 31, 31, 31},
    {51, 51, 51, 51},
    {16, 16, 16, 16},
    {13, 13, 13, 13},
    {110, 154, 101, 121},
    {26, 31, 26, 31},
    {1, 1, 49, 49},
    {81, 81, 81, 81},
    {51, 61, 81, 81},
    {481, 481, 481, 481},
}};

int step_count(int kind, bool in, int h) {
  const StepCounts& c = STEPS[static_cast<std::size_t>(kind)];
  if (in) return h == 400 ? c.in_400 : c.in_480;
  return h == 400 ? c.out_400 : c.out_480;
}

// Kinds 3 and 10 run a frame inside each step besides the one after it.
int frames_per_step(int kind) { return kind == 3 || kind == 10 ? 2 : 1; }

int dissolve_phase(int x, int y) {
  for (int p = 0; p < 16; ++p) {
    if (DISSOLVE_X[static_cast<std::size_t>(p)] == x % 4 &&
        DISSOLVE_Y[static_cast<std::size_t>(p)] == y % 4) {
      return p;
    }
  }
  return NEVER;
}

// Distance of a pixel of a 32x32 block from the nearest corner, u + v.
int corner_distance(int x, int y) {
  const int bx = x % 32;
  const int by = y % 32;
  return (bx < 16 ? bx : 31 - bx) + (by < 16 ? by : 31 - by);
}

// The step at which a moving line of the sweep or comb reaches position p: line k covers the
// positions congruent to k modulo 16 and sits at 16s - 240 + 17k.
int moving_line_step(int p) { return (p + 240 - 17 * (p % 16)) / 16; }

// Blocks of the outward spiral in drawing order: legs left 16, down 1, right 17, up 2, left 18, ...
// from block (27, H / 32).
std::vector<std::pair<int, int>> outward_blocks(int h, int count) {
  std::vector<std::pair<int, int>> out;
  int c = 27;
  int r = h / 32;
  for (int m = 0; static_cast<int>(out.size()) < count; ++m) {
    const int dx = m % 2 == 0 ? -1 : 1;
    const int dy = m % 2 == 0 ? 1 : -1;
    for (int i = 0; i < 16 + m; ++i, c += dx) out.emplace_back(c, r);
    for (int i = 0; i < 1 + m; ++i, r += dy) out.emplace_back(c, r);
  }
  out.resize(static_cast<std::size_t>(count));
  return out;
}

// Blocks of the inward spiral: ring by ring, top row, right column, bottom row, left column.
std::vector<std::pair<int, int>> inward_blocks(int h) {
  std::vector<std::pair<int, int>> out;
  const int rows = h / 16;
  for (int ring = 0; ring <= 39 - ring && ring <= rows - 1 - ring; ++ring) {
    const int left = ring, right = 39 - ring, top = ring, bottom = rows - 1 - ring;
    for (int c = left; c <= right; ++c) out.emplace_back(c, top);
    for (int r = top + 1; r <= bottom; ++r) out.emplace_back(right, r);
    if (bottom > top) {
      for (int c = right - 1; c >= left; --c) out.emplace_back(c, bottom);
    }
    if (right > left) {
      for (int r = bottom - 1; r > top; --r) out.emplace_back(left, r);
    }
  }
  return out;
}

// The step at which each pixel first takes its new colour, for the patterns that only ever copy
// a pixel from the same place; empty for the others.
std::vector<int> reveal_steps(int kind, bool in, int h, EngineRng rng) {
  std::vector<int> at(static_cast<std::size_t>(640 * h), NEVER);
  auto set = [&](int x, int y, int s) {
    if (x < 0 || x >= 640 || y < 0 || y >= h) return;
    int& v = at[static_cast<std::size_t>(y * 640 + x)];
    v = std::min(v, s);
  };
  auto set_block = [&](int c, int r, int size, int s) {
    for (int y = r * size; y < r * size + size; ++y) {
      for (int x = c * size; x < c * size + size; ++x) set(x, y, s);
    }
  };
  auto per_pixel = [&](auto fn) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < 640; ++x) set(x, y, fn(x, y));
    }
  };
  switch (kind) {
    case 2:
      per_pixel([](int, int) { return 0; });
      break;
    case 3:
      per_pixel([](int x, int y) { return dissolve_phase(x, y); });
      break;
    case 4:
      per_pixel([](int, int y) { return moving_line_step(y); });
      break;
    case 5:
      per_pixel([](int x, int) { return moving_line_step(x); });
      break;
    case 7:
      per_pixel([](int x, int y) { return x / 16 + dissolve_phase(x, y); });
      break;
    case 8:
      per_pixel([](int x, int y) { return corner_distance(x, y); });
      break;
    case 9:
      per_pixel([](int x, int y) { return x / 32 + corner_distance(x, y); });
      break;
    case 10:
      per_pixel([](int x, int) { return x % 16; });
      break;
    case 11:
      for (int s = 0; s < 13; ++s) {
        for (int i = 0; i < h / 16; ++i) {
          for (int j = 0; j < 4; ++j) {
            const int n = static_cast<int>((rng.next() >> 33) % 3) + s - 1;
            for (int b = 0; b < n; ++b) set_block((i + 10 * j + b) % 40, i, 16, s);
          }
        }
      }
      break;
    case 12:
      if (in) {
        const int count = 10 * step_count(12, true, h);
        const auto blocks = outward_blocks(h, count);
        for (int b = 0; b < count; ++b) set_block(blocks[b].first, blocks[b].second, 16, b / 10);
      } else {
        const auto blocks = inward_blocks(h);
        for (std::size_t b = 0; b < blocks.size(); ++b) {
          set_block(blocks[b].first, blocks[b].second, 16, static_cast<int>(b / 10));
        }
      }
      break;
    case 15:
      if (!in) return {};
      per_pixel([](int x, int) { return (640 - x + 7) / 8; });
      break;
    case 16:
      if (!in) return {};
      per_pixel([h](int, int y) { return (h - y + 7) / 8; });
      break;
    case 17:
      for (int i = 0; i < 480; ++i) {
        const int y = SCANLINE_ORDER[static_cast<std::size_t>(i)];
        for (int x = 0; x < 640; ++x) set(x, y, i);
      }
      break;
    default:
      return {};
  }
  return at;
}

// The expected screen, moved forward one step at a time.
class ScreenModel {
 public:
  ScreenModel(int kind, bool in, int h, std::vector<std::uint32_t> start,
              std::vector<std::uint32_t> canvas, std::uint32_t fill, std::uint32_t ring,
              const IndexedImage& canvas_image, EngineRng rng)
      : kind_(kind),
        in_(in),
        h_(h),
        frame_(std::move(start)),
        canvas_(std::move(canvas)),
        fill_(fill),
        ring_(ring),
        iris_(canvas_image) {
    const auto reveal = reveal_steps(kind, in, h, rng);
    if (!reveal.empty()) {
      by_step_.resize(static_cast<std::size_t>(step_count(kind, in, h)));
      for (std::size_t p = 0; p < reveal.size(); ++p) {
        if (reveal[p] < static_cast<int>(by_step_.size()))
          by_step_[static_cast<std::size_t>(reveal[p])].push_back(p);
      }
    }
    image_clear_canvas(iris_);
    old_ = frame_;
  }

  const std::vector<std::uint32_t>& frame() const { return frame_; }
  /// The canvas the iris leaves: the cleared canvas with every ring drawn so far.

  void apply(int s) {
    if (!by_step_.empty()) {
      for (const std::size_t p : by_step_[static_cast<std::size_t>(s)])
        frame_[p] = in_ ? canvas_[p] : fill_;
      return;
    }
    if (kind_ == 6) return fade(in_ ? s + 1 : 15 - s);
    if (kind_ == 13) return in_ ? unfold(s) : squeeze(s);
    if (kind_ == 14 && !in_) return iris(s);
    if (kind_ == 15) return strip_erase(s);
    if (kind_ == 16) return band_erase(s);
    // Kind 14 in and the kinds without a pattern leave the screen alone.
  }

 private:
  void put_row(int y, int canvas_row) {
    if (y < 0 || y >= h_) return;
    std::copy_n(canvas_.begin() + canvas_row * 640, 640, frame_.begin() + y * 640);
  }
  void fill_rows(int from, int to) {
    for (int y = std::max(from, 0); y < std::min(to, h_); ++y)
      std::fill_n(frame_.begin() + y * 640, 640, fill_);
  }
  void fade(int level) {
    for (std::size_t p = 0; p < frame_.size(); ++p) {
      const std::uint32_t c = in_ ? canvas_[p] : old_[p];
      const std::uint32_t r = ((c >> 16) & 0xFF) * static_cast<std::uint32_t>(level) / 16;
      const std::uint32_t g = ((c >> 8) & 0xFF) * static_cast<std::uint32_t>(level) / 16;
      const std::uint32_t b = (c & 0xFF) * static_cast<std::uint32_t>(level) / 16;
      frame_[p] = (r << 16) | (g << 8) | b;
    }
  }
  void unfold(int d) {
    const int half = h_ / 2;
    for (int k = 0; k <= 8 * d; ++k) {
      const int s = static_cast<int>(std::floor(double(k) * half / (8 * d + 1)));
      put_row(half - 8 * d + k, s);
      put_row(half + 8 * d - k, h_ - 1 - s);
    }
  }
  void squeeze(int c) {
    const int half = h_ / 2;
    fill_rows(0, 8 * c);
    fill_rows(h_ - 8 * c, h_);
    const int span = half - 1 - 8 * c;
    for (int k = 0; span > 0 && k <= half - 2 - 8 * c; ++k) {
      const int s = static_cast<int>(std::floor(double(k) * half / span));
      put_row(8 * c + 1 + k, s);
      put_row(h_ - 2 - 8 * c - k, h_ - 1 - s);
    }
  }
  void iris(int c) {
    image_draw_ring(iris_, 320, h_ / 2, 380 - 8 * c, 10, 0);
    for (std::size_t p = 0; p < frame_.size(); ++p)
      frame_[p] = iris_.pixels[p] == 0 ? ring_ : fill_;
  }
  void strip_erase(int c) {
    for (int y = 0; y < h_; ++y) {
      for (int x = 0; x < 640; ++x) {
        const std::size_t p = static_cast<std::size_t>(y * 640 + x);
        if (x >= 640 - 8 * c && x <= 647 - 8 * c) frame_[p] = fill_;
        if (x >= 8 * c) frame_[p] = canvas_[p];
      }
    }
  }
  void band_erase(int d) {
    fill_rows(std::max(h_ - 8 * d, 0), h_);
    for (int y = 8 * d; y < h_; ++y) put_row(y, y);
  }

  int kind_;
  bool in_;
  int h_;
  std::vector<std::uint32_t> frame_;
  std::vector<std::uint32_t> old_;
  std::vector<std::uint32_t> canvas_;
  std::uint32_t fill_;
  std::uint32_t ring_;
  IndexedImage iris_;
  std::vector<std::vector<std::size_t>> by_step_;
};

struct PatternCase {
  int kind;
  bool in;
  const GameProfile* profile;
  ExpandPath path = ExpandPath::PORTABLE;
};

void PrintTo(const PatternCase& c, std::ostream* os) {
  *os << (c.in ? "in " : "out ") << c.kind << " " << c.profile->name << " " << expand_path_name(c.path);
}

std::string case_name(const ::testing::TestParamInfo<PatternCase>& info) {
  return std::string(info.param.in ? "in" : "out") + std::to_string(info.param.kind) + "_" +
         std::string(info.param.profile->name) + "_" + expand_path_name(info.param.path);
}

// Every pattern of both screen heights, on every path of the palette expansion.
std::vector<PatternCase> all_patterns() {
  std::vector<PatternCase> out;
  for (const ExpandPath path : test::expand_paths_here()) {
    for (const GameProfile* profile : {&MIRELO_PROFILE, &PALVANE_PROFILE}) {
      for (int kind = 2; kind <= 17; ++kind) {
        out.push_back({kind, true, profile, path});
        out.push_back({kind, false, profile, path});
      }
    }
  }
  return out;
}

class TransitionPatternTest : public EffectFixture,
                              public ::testing::WithParamInterface<PatternCase> {};

// Every pattern, in and out, frame by frame against a model of the screen built from the
// pattern's own rule: the number of frames and the exact picture of each frame.
TEST_P(TransitionPatternTest, EveryFrameShowsThePattern) {
  const PatternCase c = GetParam();
  const test::ScopedExpandPath path(c.path);
  EngineState& s = build_on(watch, *c.profile);
  const int h = c.profile->screen_height;
  // On the way in the screen shows a plain colour; on the way out it shows the canvas's picture.
  std::vector<std::uint32_t> start(static_cast<std::size_t>(640 * h), OLD_PIXEL);
  if (!c.in) start = canvas_colours();
  std::copy(start.begin(), start.end(), s.display.work.begin());
  std::copy(start.begin(), start.end(), s.display.shown.begin());
  s.frame_effect = FrameEffect{"sin", nullptr, nullptr};
  s.background_effects = false;

  const std::uint32_t fill = packed(test_colour(FILL_INDEX));
  ScreenModel model(c.kind, c.in, h, start, canvas_colours(), fill, packed(test_colour(0)),
                    s.canvas, s.rng);
  const EngineRng rng_before = s.rng;
  const int fps = frames_per_step(c.kind);
  int frame = 0;
  int applied = 0;
  int bad_frames = 0;
  watch.on_present = [&](const Display& d) {
    const int step = frame++ / fps;
    while (applied <= step && applied < step_count(c.kind, c.in, h)) model.apply(applied++);
    if (d.shown != model.frame() && bad_frames++ == 0) {
      const auto mismatch = std::mismatch(d.shown.begin(), d.shown.end(), model.frame().begin());
      const auto p = mismatch.first - d.shown.begin();
      ADD_FAILURE() << "frame " << frame << " differs first at (" << p % 640 << ", " << p / 640
                    << "): shown " << std::hex << *mismatch.first << ", expected "
                    << *mismatch.second;
    }
  };

  const FlowCode result = c.in ? transition_in(s, static_cast<TransitionKind>(c.kind))
                               : transition_out(s, static_cast<TransitionKind>(c.kind));
  EXPECT_EQ(result, FLOW_GO_ON);
  EXPECT_EQ(static_cast<int>(watch.frames), step_count(c.kind, c.in, h) * fps);
  EXPECT_EQ(bad_frames, 0);

  // Random blocks draw 4 * H / 16 numbers at each of their 13 steps, every other pattern none.
  EngineRng expected_rng = rng_before;
  if (c.kind == 11) {
    for (int i = 0; i < 13 * 4 * (h / 16); ++i) expected_rng.next();
  }
  EXPECT_EQ(s.rng.state(), expected_rng.state());

  // The way out leaves the canvas cleared (the iris too, once its rings have been shown) and,
  // except for the fade, the effect off.
  if (!c.in) {
    EXPECT_TRUE(std::all_of(s.canvas.pixels.begin(), s.canvas.pixels.end(),
                            [](std::uint8_t p) { return p == FILL_INDEX; }));
    EXPECT_EQ(s.canvas.palette_count, 0);
  }
  if (!c.in) {
    EXPECT_EQ(s.frame_effect.has_value(), c.kind == 6);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TransitionPatternTest, ::testing::ValuesIn(all_patterns()),
                         case_name);

class TransitionStopTest : public EffectFixture,
                           public ::testing::WithParamInterface<PatternCase> {};

// A stop from the host at any frame ends the transition at once with 2, with no further frame;
// odd frames stop in present_frame, even ones in wait_for_step.
TEST_P(TransitionStopTest, StopAtEveryFrameEndsAtOnce) {
  const PatternCase c = GetParam();
  const int frames = step_count(c.kind, c.in, c.profile->screen_height) * frames_per_step(c.kind);
  // The stop does not depend on the picture: one state with a tiny display serves every run. Of
  // what a stopped run leaves behind only the fade level decides a later run's length (the fade
  // out takes one step a level), so it is set afresh each time.
  EngineState& s = build_on(watch, *c.profile, {}, false);
  s.display = display_new(8, 8);
  for (int k = 1; k <= frames; ++k) {
    watch = WatchHost{};
    watch.stop_frame = static_cast<std::uint64_t>(k);
    watch.stop_in_wait = k % 2 == 0;
    s.fade_level = 16;
    const FlowCode result = c.in ? transition_in(s, static_cast<TransitionKind>(c.kind))
                                 : transition_out(s, static_cast<TransitionKind>(c.kind));
    ASSERT_EQ(result, FLOW_STOP) << "stopped at frame " << k;
    ASSERT_EQ(watch.frames, static_cast<std::uint64_t>(k)) << "stopped at frame " << k;
  }
}

std::vector<PatternCase> mirelo_patterns() {
  std::vector<PatternCase> out;
  for (int kind = 2; kind <= 17; ++kind) {
    out.push_back({kind, true, &MIRELO_PROFILE});
    out.push_back({kind, false, &MIRELO_PROFILE});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Kinds, TransitionStopTest, ::testing::ValuesIn(mirelo_patterns()),
                         case_name);

class TransitionTest : public EffectFixture {
 protected:
  std::vector<std::uint32_t> shown() const { return state->display.shown; }
  std::vector<std::uint32_t> plain(std::uint32_t pixel) const {
    return std::vector<std::uint32_t>(state->display.shown.size(), pixel);
  }
};

// With transitions off every kind takes one frame: the way in shows the canvas (kind 6 at full
// brightness), the way out the cleared canvas.
TEST_F(TransitionTest, TransitionsOffTakeOneFrame) {
  for (int kind : {0, 1, 2, 3, 6, 11, 12, 13, 14, 16, 17, 18, 255}) {
    for (bool in : {true, false}) {
      state.reset();
      host = PixelHost{};
      EngineState& s = build(MIRELO_PROFILE, startup_with_transitions(false));
      fill_display(OLD_PIXEL);
      s.fade_level = 5;
      const std::vector<std::uint32_t> picture = canvas_colours();
      const FlowCode r = in ? transition_in(s, static_cast<TransitionKind>(kind))
                            : transition_out(s, static_cast<TransitionKind>(kind));
      EXPECT_EQ(r, FLOW_GO_ON);
      EXPECT_EQ(host.presents(), 1u) << "kind " << kind << (in ? " in" : " out");
      if (in && kind == 6) {
        EXPECT_EQ(s.fade_level, 16);
        EXPECT_EQ(shown(), picture);
      } else if (!in) {
        EXPECT_EQ(shown(), plain(packed(test_colour(FILL_INDEX)))) << "kind " << kind;
      }
    }
  }
}

// Kind 14 and the numbers without a pattern take one frame and draw nothing on the way in; on the
// way out they clear the canvas and stop the effect while the screen keeps the old picture.
TEST_F(TransitionTest, KindsWithoutPatternTakeOneFrame) {
  for (int kind : {0, 1, 14, 18, 255}) {
    for (bool in : {true, false}) {
      if (kind == 14 && !in) continue;
      state.reset();
      host = PixelHost{};
      EngineState& s = build(MIRELO_PROFILE);
      fill_display(OLD_PIXEL);
      s.frame_effect = FrameEffect{"sin", nullptr, nullptr};
      s.background_effects = false;
      s.wave_phase = 9;
      const FlowCode r = in ? transition_in(s, static_cast<TransitionKind>(kind))
                            : transition_out(s, static_cast<TransitionKind>(kind));
      EXPECT_EQ(r, FLOW_GO_ON);
      EXPECT_EQ(host.presents(), 1u);
      EXPECT_EQ(shown(), plain(OLD_PIXEL)) << "kind " << kind;
      EXPECT_EQ(s.frame_effect.has_value(), in) << "kind " << kind;
      EXPECT_EQ(s.wave_phase, in ? 9 : 0);
      EXPECT_EQ(s.canvas.pixels.front(), in ? position_index(0, 0) : FILL_INDEX);
    }
  }
}

// A dimmed picture comes in dimmed; only the fade resets the level, and it ends at full
// brightness going in and at black going out.
TEST_F(TransitionTest, FadeLevelCarriesThrough) {
  EngineState& s = build(MIRELO_PROFILE);
  s.fade_level = 8;
  ASSERT_EQ(transition_in(s, 2), FLOW_GO_ON);
  const Rgb c = test_colour(position_index(5, 3));
  const std::uint32_t half =
      (std::uint32_t{c.r} * 8 / 16 << 16) | (std::uint32_t{c.g} * 8 / 16 << 8) | (c.b * 8u / 16);
  EXPECT_EQ(s.display.shown[3 * 640 + 5], half);
  EXPECT_EQ(s.fade_level, 8);

  ASSERT_EQ(transition_in(s, 6), FLOW_GO_ON);
  EXPECT_EQ(s.fade_level, 16);
  ASSERT_EQ(transition_out(s, 6), FLOW_GO_ON);
  EXPECT_EQ(s.fade_level, 0);
}

// The fade out from a dim level takes as many frames as the level; from 0 it still takes one.
TEST_F(TransitionTest, FadeOutTakesTheStartLevel) {
  for (int level : {0, 1, 11, 16}) {
    state.reset();
    host = PixelHost{};
    EngineState& s = build(MIRELO_PROFILE, {}, false);
    s.fade_level = level;
    ASSERT_EQ(transition_out(s, 6), FLOW_GO_ON);
    EXPECT_EQ(host.presents(), static_cast<std::uint64_t>(std::max(level, 1))) << "level " << level;
  }
}

// The fades that clear only at their end leave the old picture in the canvas when stopped.
TEST_F(TransitionTest, StoppedEraseKeepsTheOldCanvas) {
  for (int kind : {6, 13, 15, 16}) {
    state.reset();
    host = PixelHost{};
    EngineState& s = build(MIRELO_PROFILE);
    host.stop_at_present(3);
    EXPECT_EQ(transition_out(s, static_cast<TransitionKind>(kind)), FLOW_STOP);
    EXPECT_EQ(s.canvas.pixels[641], position_index(1, 1)) << "kind " << kind;
    EXPECT_EQ(s.canvas.palette_count, 256);
  }
}

// The code of a host command that ends a frame comes back from inside a dissolve step and after a
// sweep step alike.
TEST_F(TransitionTest, HostCommandCodeEndsTheTransition) {
  for (int kind : {3, 4}) {
    state.reset();
    host = PixelHost{};
    EngineState& s = build(MIRELO_PROFILE, {}, false);
    game.host_command = [](EngineState&, std::string_view) { return FlowCode(7); };
    host.queue_batch(2, {EngineInput::command("title")});
    EXPECT_EQ(transition_in(s, static_cast<TransitionKind>(kind)), FlowCode(7));
    EXPECT_EQ(host.presents(), 2u);
  }
}

TEST_F(TransitionTest, ShowFadedInFramesByLevel) {
  struct Case {
    bool transitions;
    int level;
    std::uint64_t frames;
  };
  for (const Case c :
       {Case{true, 16, 1}, Case{true, 0, 16}, Case{true, 11, 5}, Case{false, 0, 0}}) {
    state.reset();
    host = PixelHost{};
    EngineState& s = build(MIRELO_PROFILE, startup_with_transitions(c.transitions));
    fill_display(OLD_PIXEL);
    s.fade_level = c.level;
    EXPECT_EQ(show_faded_in(s), FLOW_GO_ON);
    EXPECT_EQ(host.presents(), c.frames) << "level " << c.level;
    EXPECT_EQ(s.fade_level, 16);
    EXPECT_EQ(shown(), canvas_colours());
  }
}

TEST_F(TransitionTest, FadeStepsStopAtTheirBounds) {
  EngineState& s = build(MIRELO_PROFILE);
  s.fade_level = 3;
  EXPECT_TRUE(fade_out_step(s, 11));  // below the floor: raised to it at once
  EXPECT_EQ(s.fade_level, 11);
  EXPECT_FALSE(fade_out_step(s, 9));
  EXPECT_EQ(s.fade_level, 10);
  s.fade_level = 15;
  EXPECT_TRUE(fade_in_step(s));
  EXPECT_TRUE(fade_in_step(s));
  EXPECT_EQ(s.fade_level, 16);
}

TEST(ScanlineOrder, IsAPermutationStartingWithTheFixedRows) {
  const std::array<std::uint16_t, 16> start = {252, 146, 186, 1,   48, 182, 204, 392,
                                               426, 99,  247, 463, 88, 174, 40,  193};
  EXPECT_TRUE(std::equal(start.begin(), start.end(), SCANLINE_ORDER.begin()));
  std::array<std::uint16_t, 480> sorted = SCANLINE_ORDER;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < 480; ++i) EXPECT_EQ(sorted[static_cast<std::size_t>(i)], i);
}

}  // namespace
}  // namespace kovra::test
