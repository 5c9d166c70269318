#pragma once
// The sound effect's conversion and the output mixer. The mixer runs on whatever thread the host
// pulls audio from: it allocates nothing and holds each lock of the shared state only for one pass
// over the output, never both at once.

#include <cstdint>
#include <span>
#include <vector>

#include "audio/bgm_shared.h"

namespace kovra {

/// The rate of the sound effects as the games store them.
inline constexpr std::uint32_t PCM_EFFECT_RATE = 11025;

/// 16-bit little-endian stereo frames at PCM_EFFECT_RATE (bytes past the last whole frame ignored)
/// to interleaved floats at rate (clamped to 1..MAX_OUTPUT_RATE), interpolated towards silence
/// after the last frame. Fewer than 4 bytes give an empty result. Never fails.
std::vector<float> convert_pcm_effect(std::span<const std::uint8_t> bytes, std::uint32_t rate);

/// Fills out (interleaved stereo; floor(size / 2) frames) with the music from the front of the ring
/// and the playing effect, scaled by the volumes, clamped to [-1, 1]; silence while muted (the
/// sources still advance) or paused (nothing advances). A poisoned lock leaves its source out.
void mix_output(BgmShared& shared, std::span<float> out);

}  // namespace kovra
