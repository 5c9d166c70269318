#pragma once
// The ratio of a frame path to memcpy of the frame it wrote, from timings taken in pairs: each
// measured frame is followed at once by the yardstick's copy, so that both see the same load on a
// shared machine, and the median of the pairs' ratios leaves out the frames a burst of load hit.
// The copy reads a frame just written, the fastest memcpy there is, so the ratio errs high.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace kovra {

class PairedRatio {
 public:
  using Clock = std::chrono::steady_clock;

  /// Ends the frame begun at `start` and times the yardstick: `bytes` copied from `frame` to `to`.
  void frame_done(Clock::time_point start, void* to, const void* frame, std::size_t bytes) {
    const auto end = Clock::now();
    benchmark::ClobberMemory();
    std::memcpy(to, frame, bytes);
    benchmark::DoNotOptimize(to);
    benchmark::ClobberMemory();
    const auto copied = Clock::now() - end;
    if (copied.count() > 0) ratios_.push_back(std::chrono::duration<double>(end - start) / copied);
  }

  /// The median ratio; 0 when no frame was timed.
  double median() {
    if (ratios_.empty()) return 0.0;
    const auto middle = ratios_.begin() + static_cast<std::ptrdiff_t>(ratios_.size() / 2);
    std::nth_element(ratios_.begin(), middle, ratios_.end());
    return *middle;
  }

 private:
  std::vector<double> ratios_;
};

}  // namespace kovra
