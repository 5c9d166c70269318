#pragma once
// Watching a music player from a test: waiting for its decode threads and pulling its output the
// way the host's audio pull does.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "audio/bgm_shared.h"

namespace kovra::test {

/// Polls pred every millisecond; false when it is still false after timeout.
bool wait_until(const std::function<bool()>& pred,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));

/// Waits until no one but the caller's handles (expected_owners of them) holds shared, that is
/// until every decode thread has let go of it.
bool wait_for_decode_threads(const std::shared_ptr<BgmShared>& shared, long expected_owners = 1);

/// The runtime's conversion of mixed floats to 16-bit: x * 32767 clamped and cut toward zero,
/// NaN as 0.
std::int16_t to_pcm16(float x);

/// Pulls the current track to its end through mix_output in calls of chunk_frames frames, waiting
/// for the decode thread whenever the ring holds less than one call, and returns only the frames
/// that carried music, as 16-bit interleaved stereo. Gives up (returning what it has) after 20 s.
std::vector<std::int16_t> pull_track(BgmShared& shared, std::size_t chunk_frames = 480);

}  // namespace kovra::test
