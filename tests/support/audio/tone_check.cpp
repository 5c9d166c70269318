/*
 * Correlates one channel with a rotating unit vector at the wanted frequency, so the tone's phase
 * does not matter.
 */
#include "support/audio/tone_check.h"

#include <cmath>
#include <complex>

namespace kovra::test {

double tone_amplitude(std::span<const std::int16_t> pcm, int channel, double hz, double rate) {
  const std::size_t n = pcm.size() / 2;
  if (n == 0) return 0.0;
  std::complex<double> sum = 0;
  const double w = -2.0 * std::acos(-1.0) * hz / rate;
  for (std::size_t i = 0; i < n; ++i) {
    sum += static_cast<double>(pcm[2 * i + static_cast<std::size_t>(channel)]) * std::polar(1.0, w * static_cast<double>(i));
  }
  // A sine of amplitude A sums to about A * n / 2.
  return 2.0 * std::abs(sum) / static_cast<double>(n);
}

}  // namespace kovra::test
