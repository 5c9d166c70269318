/*
 * Sizes the music ring, lets decode threads check and end their stream, and routes messages to a
 * logger or standard error. The generation test and the change it permits happen under one hold of
 * the music lock, so a superseded thread cannot end its successor's track.
 */
#include "audio/bgm_shared.h"

#include <algorithm>
#include <cstdio>

namespace kovra {
namespace {

void write_stderr(std::string_view text) noexcept {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
}

// One hand-off never exceeds HANDOFF_MAX_FRAMES by more than a frame or two of rounding; the ring
// keeps room for it on top of the second ahead.
constexpr std::size_t HANDOFF_ROOM_SAMPLES = 2 * (HANDOFF_MAX_FRAMES + 8);

}  // namespace

std::uint32_t clamp_output_rate(std::uint32_t rate) { return std::clamp<std::uint32_t>(rate, 1, MAX_OUTPUT_RATE); }

std::size_t ring_ahead_samples(std::uint32_t rate) { return std::size_t{2} * clamp_output_rate(rate); }

// At 44100 Hz this is 88200 samples ahead plus 8208 of room, 96408 in all.
MusicState::MusicState(std::uint32_t rate) : ring(ring_ahead_samples(rate) + HANDOFF_ROOM_SAMPLES) {}

BgmShared::BgmShared(std::uint32_t rate) : music_lock(rate) {}

bool stream_is_current(BgmShared& shared, std::uint64_t generation) {
  auto music = shared.music_lock.lock();
  return !music.poisoned() && music->generation == generation;
}

void mark_end_of_stream(BgmShared& shared, std::uint64_t generation) {
  auto music = shared.music_lock.lock();
  if (music.poisoned() || music->generation != generation) return;
  music->eof = true;
  // With samples still in the ring, playing stays set so that they can be mixed.
  if (music->ring.empty()) music->playing = false;
}

void AudioLogSlot::log(std::string_view text) noexcept {
  // The mutex is held while the logger runs, so a logger must not log to the same slot.
  std::lock_guard lock(mutex_);
  if (!logger_) {
    write_stderr(text);
    return;
  }
  try {
    logger_(text);
  } catch (...) {
    write_stderr(text);
  }
}

void AudioLogSlot::close() noexcept {
  // The logger is swapped out under the mutex but destroyed after its release, so destructors of
  // captured objects do not run inside it.
  AudioLogger gone;
  {
    std::lock_guard lock(mutex_);
    gone.swap(logger_);
  }
}

void log_audio_message(AudioLogSlot* slot, std::string_view text) noexcept {
  if (slot != nullptr) {
    slot->log(text);
  } else {
    write_stderr(text);
  }
}

}  // namespace kovra
