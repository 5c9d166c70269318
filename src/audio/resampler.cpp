/*
 * Joins new input to the frames kept from the last call, emits one interpolated pair per step
 * while the read position has a frame on both sides, then drops the frames passed and rebases the
 * position on the new front.
 */
#include "audio/resampler.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace kovra {
namespace {

// Integer part of a position, saturating: below 0 (and NaN) gives 0, too large the largest value.
std::uint64_t whole_frames(double position) {
  if (!(position > 0.0)) return 0;
  if (position >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(position);
}

}  // namespace

void resample_frames(LinearResampler& r, std::span<const StereoFrame> input, std::vector<float>& out) {
  r.pending.insert(r.pending.end(), input.begin(), input.end());
  const std::uint64_t count = r.pending.size();
  std::uint64_t i = whole_frames(r.position);
  // The test for 0 comes first because count - 1 is unsigned and would wrap when nothing is
  // pending.
  while (count > 0 && i < count - 1) {
    const float t = static_cast<float>(r.position - static_cast<double>(i));
    const StereoFrame a = r.pending[i];
    const StereoFrame b = r.pending[i + 1];
    out.push_back((b.left - a.left) * t + a.left);
    out.push_back((b.right - a.right) * t + a.right);
    r.position += r.step;
    i = whole_frames(r.position);
  }
  // A step above 1 can carry the position past the pending frames: with 2 pending and position
  // 3.5, k is 2 and the remaining 1.5 skips into the next input.
  const std::uint64_t k = i < count ? i : count;
  r.pending.erase(r.pending.begin(), r.pending.begin() + static_cast<std::ptrdiff_t>(k));
  r.position -= static_cast<double>(k);
}

}  // namespace kovra
