#include "audio/resampler.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace kovra {
namespace {

std::vector<StereoFrame> ramp(int n) {
  std::vector<StereoFrame> out;
  for (int i = 0; i < n; ++i) out.push_back({static_cast<float>(i), static_cast<float>(-i)});
  return out;
}

std::vector<float> run(double step, const std::vector<std::vector<StereoFrame>>& pieces) {
  LinearResampler r;
  r.step = step;
  std::vector<float> out;
  for (const auto& p : pieces) resample_frames(r, p, out);
  return out;
}

TEST(LinearResampler, SmallExactVectors) {
  struct Case {
    const char* what;
    double step;
    std::vector<std::vector<StereoFrame>> pieces;
    std::vector<float> expected;
  };
  const std::vector<Case> cases = {
      {"step 1 passes frames through and keeps the last pending", 1.0, {ramp(3)}, {0, 0, 1, -1}},
      {"step 0.5 doubles", 0.5, {ramp(3)}, {0, 0, 0.5f, -0.5f, 1, -1, 1.5f, -1.5f}},
      {"step 0.25 between 0 and 1", 0.25, {{{0, 1}, {1, 0}}}, {0, 1, 0.25f, 0.75f, 0.5f, 0.5f, 0.75f, 0.25f}},
      {"step 2 halves, across calls", 2.0, {ramp(5), {{5, -5}, {6, -6}, {7, -7}}},
       {0, 0, 2, -2, 4, -4, 6, -6}},
      {"step 2.5 skips past the pending frames", 2.5, {ramp(2), {{2, -2}, {3, -3}, {4, -4}, {5, -5}, {6, -6}}},
       {0, 0, 2.5f, -2.5f, 5, -5}},
      {"one frame alone makes nothing", 0.5, {ramp(1)}, {}},
      {"nothing in, nothing out", 1.0, {{}}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.step, c.pieces), c.expected) << c.what;
}

TEST(LinearResampler, KeepsOnlyWhatTheNextOutputNeeds) {
  LinearResampler r;
  r.step = 0.75;
  std::vector<float> out;
  resample_frames(r, ramp(4), out);
  // Outputs at 0, 0.75, 1.5, 2.25; the next position 3.0 needs frame 4.
  EXPECT_EQ(out, (std::vector<float>{0, 0, 0.75f, -0.75f, 1.5f, -1.5f, 2.25f, -2.25f}));
  ASSERT_EQ(r.pending.size(), 1u);
  EXPECT_EQ(r.pending[0].left, 3.0f);
  EXPECT_EQ(r.position, 0.0);
}

// Feeding the same input in random pieces (empty ones included) must give the same samples as
// one call. Steps that are sums of powers of two keep every position exact.
TEST(LinearResampler, SplittingTheInputChangesNothing) {
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::vector<StereoFrame> input(3000);
  for (auto& f : input) f = {value(rng), value(rng)};
  for (double step : {0.25, 0.5, 0.625, 1.0, 1.5, 2.0, 3.75, 11025.0 / 44100.0}) {
    const std::vector<float> whole = run(step, {input});
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<std::vector<StereoFrame>> pieces;
      std::size_t at = 0;
      while (at < input.size()) {
        const std::size_t n = std::min<std::size_t>(rng() % 300, input.size() - at);
        pieces.emplace_back(input.begin() + static_cast<long>(at), input.begin() + static_cast<long>(at + n));
        at += n;
      }
      ASSERT_EQ(run(step, pieces), whole) << "step " << step << " trial " << trial;
    }
  }
}

// 44100 Hz to 48000 Hz: the step is not exact in binary, but the music is fed packet by packet, so
// the pieces must still agree with one call to well below one 16-bit step.
TEST(LinearResampler, SplittingAtAnInexactStepAgreesClosely) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::vector<StereoFrame> input(4410);
  for (auto& f : input) f = {value(rng), value(rng)};
  const double step = 44100.0 / 48000.0;
  const std::vector<float> whole = run(step, {input});
  std::vector<std::vector<StereoFrame>> pieces;
  for (std::size_t at = 0; at < input.size(); at += 1152) {
    const std::size_t n = std::min<std::size_t>(1152, input.size() - at);
    pieces.emplace_back(input.begin() + static_cast<long>(at), input.begin() + static_cast<long>(at + n));
  }
  const std::vector<float> split = run(step, pieces);
  // (4410 - 1) / 0.91875 = 4798.9...: outputs 0..4798.
  ASSERT_EQ(whole.size(), 2u * 4799);
  ASSERT_EQ(split.size(), whole.size());
  for (std::size_t i = 0; i < whole.size(); ++i) ASSERT_NEAR(split[i], whole[i], 1e-6) << i;
}

}  // namespace
}  // namespace kovra
