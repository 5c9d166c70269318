#pragma once
// The ratio of a frame path to its yardstick, from timings taken in pairs: each measured frame is
// followed at once by one run of the yardstick, so that both see the same load on a shared
// machine, and the median of the pairs' ratios leaves out the frames a burst of load hit.

#include <algorithm>
#include <chrono>
#include <vector>

namespace kovra {

class PairedRatio {
 public:
  using Clock = std::chrono::steady_clock;

  void add(Clock::duration subject, Clock::duration yardstick) {
    if (yardstick.count() > 0) ratios_.push_back(std::chrono::duration<double>(subject) / yardstick);
  }

  /// The median ratio; 0 when no pair was added.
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
