/*
 * Polls shared player state from the test's thread. pull_track takes a snapshot of the ring under
 * the lock, releases it, then either sleeps or mixes.
 */
#include "support/audio/player_probe.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "audio/mixer.h"

namespace kovra::test {

bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool wait_for_decode_threads(const std::shared_ptr<BgmShared>& shared, long expected_owners) {
  // Relies on each decode thread owning a reference to shared for as long as it runs.
  return wait_until([&] { return shared.use_count() <= expected_owners; });
}

std::int16_t to_pcm16(float x) {
  // NaN would pass through the clamp, and casting it to an integer is undefined.
  if (std::isnan(x)) return 0;
  const float scaled = std::clamp(x * 32767.0f, -32768.0f, 32767.0f);
  return static_cast<std::int16_t>(scaled);
}

std::vector<std::int16_t> pull_track(BgmShared& shared, std::size_t chunk_frames) {
  std::vector<std::int16_t> out;
  std::vector<float> buffer(chunk_frames * 2);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    std::size_t queued = 0;
    bool playing = false;
    bool eof = false;
    {
      auto music = shared.music_lock.lock();
      queued = music->ring.size();
      playing = music->playing;
      eof = music->eof;
    }
    if (!playing || std::chrono::steady_clock::now() > give_up) return out;
    // Before eof a short ring means the decoder is behind; after eof the remainder is pulled as it
    // is.
    if (queued < buffer.size() && !eof) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    mix_output(shared, buffer);
    // Drops what lies past the queued music: with 100 samples left and a 960-sample buffer, only
    // 100 are kept.
    const std::size_t music_samples = std::min(queued, buffer.size());
    for (std::size_t i = 0; i < music_samples; ++i) out.push_back(to_pcm16(buffer[i]));
  }
}

}  // namespace kovra::test
