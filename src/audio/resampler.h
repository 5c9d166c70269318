#pragma once
// Stereo linear-interpolation resampler used for the music (source rate to output rate) and for
// the sound effect (11025 Hz to output rate). Output frame j of a fresh resampler interpolates at
// input position j * step; the last input frame stays pending until the next one arrives, so
// feeding the input in pieces gives the same output as feeding it at once.

#include <span>
#include <vector>

namespace kovra {

struct StereoFrame {
  float left = 0.0f;
  float right = 0.0f;
};

struct LinearResampler {
  std::vector<StereoFrame> pending;  ///< input not yet consumed, oldest first
  double step = 1.0;                 ///< input frames per output frame: source rate / output rate
  double position = 0.0;             ///< read position in pending, in frames
};

/// Appends the output samples (interleaved left, right) that the input makes available to out.
void resample_frames(LinearResampler& resampler, std::span<const StereoFrame> input,
                     std::vector<float>& out);

}  // namespace kovra
