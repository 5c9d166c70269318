/*
 * Builds the output block by block. mix_output clears the block, mix_music writes the front of the
 * ring into it, and mix_effect then adds the effect on top, so that order matters. The BgmPlayer
 * methods below load, start, stop and query the effect. They meet the mixer only in the shared
 * state, where pcm_lock guards the buffer, its position and its playing flag, while the gains and
 * the pause and mute switches are read as relaxed atomics. Effects are converted to the output
 * rate beforehand, so mixing them is only a scaled addition.
 */
#include "audio/mixer.h"

#include <algorithm>

#include "audio/bgm_player.h"
#include "audio/resampler.h"

namespace kovra {
namespace {

// The caller guarantees that at + 1 is in range. The bytes 00 80 form -32768 and give exactly
// -1.0; the largest value, 32767, stays just below 1.0.
float pcm_sample(std::span<const std::uint8_t> bytes, std::size_t at) {
  const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[at]) |
                                           static_cast<std::uint16_t>(bytes[at + 1]) << 8);
  return static_cast<float>(v) * (1.0f / 32768.0f);
}

// Returns whether the music produced samples.
bool mix_music(BgmShared& shared, std::span<float> out) {
  auto music = shared.music_lock.lock();
  if (music.poisoned() || !music->playing || music->halted) return false;
  const auto m = static_cast<float>(std::min<std::uint32_t>(shared.music_gain.load(std::memory_order_relaxed), 1000));
  const auto v = static_cast<float>(std::min<std::uint32_t>(shared.track_volume.load(std::memory_order_relaxed), 255));
  // Both factors were capped above, so the gain stays within 0 to 1: a music gain of 500 with a
  // track volume of 51 gives 500 * 0.2 / 1000 = 0.1.
  const float gain = (m * (v / 255.0f)) / 1000.0f;
  SampleRing& ring = music->ring;
  const std::size_t n = std::min(ring.size(), out.size());
  ring.copy_front_scaled(out.data(), n, gain);
  if (ring.size() > out.size()) {
    ring.pop_front(out.size());
  } else {
    // The ring held no more than this block needed. Without eof the music stays marked as playing,
    // so a ring that ran short leaves only a gap of silence and resumes once it is refilled.
    ring.clear();
    if (music->eof) music->playing = false;
  }
  return n > 0;
}

// Returns whether the effect produced samples.
bool mix_effect(BgmShared& shared, std::span<float> out) {
  auto pcm = shared.pcm_lock.lock();
  if (pcm.poisoned() || !pcm->pcm_playing) return false;
  if (!pcm->pcm_buffer) {
    pcm->pcm_playing = false;
    return false;
  }
  const std::vector<float>& buffer = *pcm->pcm_buffer;
  const std::uint64_t length = buffer.size();
  // Positions count single floats, not stereo frames. Capping the start at the length keeps the
  // subtraction below from wrapping.
  const std::uint64_t start = std::min(pcm->pcm_position, length);
  const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(length - start, out.size()));
  const float s = static_cast<float>(std::min<std::uint32_t>(shared.sound_gain.load(std::memory_order_relaxed), 1000)) / 1000.0f;
  const float* src = buffer.data() + start;
  // Adds to what is already in the block, which is why the music has to be written first.
  for (std::size_t i = 0; i < k; ++i) out[i] = src[i] * s + out[i];
  pcm->pcm_position += k;
  if (pcm->pcm_position >= length) pcm->pcm_playing = false;
  return k > 0;
}

}  // namespace

std::vector<float> convert_pcm_effect(std::span<const std::uint8_t> bytes, std::uint32_t rate) {
  rate = clamp_output_rate(rate);
  const std::size_t frames = bytes.size() / 4;
  std::vector<StereoFrame> input(frames);
  for (std::size_t i = 0; i < frames; ++i) input[i] = {pcm_sample(bytes, 4 * i), pcm_sample(bytes, 4 * i + 2)};
  LinearResampler resampler;
  // Input frames per output frame: at an output rate of 44100 this is 11025 / 44100 = 0.25. The
  // clamp above keeps the divisor from being zero.
  resampler.step = static_cast<double>(PCM_EFFECT_RATE) / static_cast<double>(rate);
  std::vector<float> out;
  // Two floats per output frame plus a little slack, multiplied in 64 bits: 11025 input frames at
  // 44100 reserve 88204 floats.
  out.reserve(static_cast<std::size_t>(std::uint64_t{rate} * frames * 2 / PCM_EFFECT_RATE + 4));
  resample_frames(resampler, input, out);
  // One silent frame after the end lets the interpolation run out towards silence.
  const StereoFrame silence{};
  resample_frames(resampler, std::span(&silence, 1), out);
  return out;
}

void mix_output(BgmShared& shared, std::span<float> out) {
  // The sources may cover only the front of the block or none of it, and the effect adds to what
  // it finds, so the block must start out as zeros.
  std::fill(out.begin(), out.end(), 0.0f);
  if (shared.paused.load(std::memory_order_relaxed) != 0) return;
  const bool muted = shared.muted.load(std::memory_order_relaxed) != 0;
  const bool music = mix_music(shared, out);
  const bool effect = mix_effect(shared, out);
  // Counts the whole block even when a source filled only part of it: 1024 floats add 512 frames.
  // Muted playback counts too.
  if (music || effect) shared.frames_played.fetch_add(out.size() / 2, std::memory_order_relaxed);
  if (muted) {
    std::fill(out.begin(), out.end(), 0.0f);
  } else {
    for (float& x : out) x = std::clamp(x, -1.0f, 1.0f);
  }
}

void BgmPlayer::load_pcm(std::vector<std::uint8_t> bytes) {
  if (!pcm_enabled_) return;
  // The conversion runs before the lock is taken, so the mixer never waits for it. The pointer is
  // declared ahead of the guard and is therefore destroyed after it.
  auto converted = std::make_shared<const std::vector<float>>(convert_pcm_effect(bytes, rate_));
  bytes = {};
  auto pcm = shared_->pcm_lock.lock();
  if (pcm.poisoned()) throw AudioLockPoisoned("pcm lock poisoned");
  converted.swap(pcm->pcm_buffer);  // the old buffer goes after the lock is released
  pcm->pcm_position = 0;
  pcm->pcm_playing = false;
}

void BgmPlayer::play_pcm() {
  if (!pcm_enabled_) return;
  auto pcm = shared_->pcm_lock.lock();
  if (pcm.poisoned()) throw AudioLockPoisoned("pcm lock poisoned");
  // Playing again while the effect still sounds restarts it from the beginning. Without a loaded
  // buffer the flag stays false.
  pcm->pcm_position = 0;
  pcm->pcm_playing = pcm->pcm_buffer != nullptr;
}

void BgmPlayer::stop_pcm() {
  // Declared before the guard so that a buffer released here is freed only after the lock is
  // dropped. A later play_pcm stays silent until load_pcm supplies a new one.
  std::shared_ptr<const std::vector<float>> gone;
  auto pcm = shared_->pcm_lock.lock();
  if (pcm.poisoned()) throw AudioLockPoisoned("pcm lock poisoned");
  pcm->pcm_playing = false;
  gone.swap(pcm->pcm_buffer);
}

bool BgmPlayer::pcm_playing() {
  if (!pcm_enabled_) return false;
  auto pcm = shared_->pcm_lock.lock();
  if (pcm.poisoned()) throw AudioLockPoisoned("pcm lock poisoned");
  // The mixer clears this flag in the pass that takes the last samples, so it can turn false
  // slightly before they are heard.
  return pcm->pcm_playing;
}

}  // namespace kovra
