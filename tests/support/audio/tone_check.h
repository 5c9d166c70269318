#pragma once
// Measures what a test hears: the strength of one frequency in 16-bit stereo samples.

#include <cstdint>
#include <span>

namespace kovra::test {

/// Amplitude of the frequency hz in one channel (0 left, 1 right) of interleaved stereo pcm at
/// rate, in 16-bit units: a single DFT bin over all of it (Goertzel style). A sine of amplitude A
/// that fills the whole span gives about A.
double tone_amplitude(std::span<const std::int16_t> pcm, int channel, double hz, double rate);

}  // namespace kovra::test
