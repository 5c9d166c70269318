#pragma once
// The state that the music player shares with its decode threads, the mixer and the host: the
// music ring with its generation and flags under one lock, the sound effect under another, and
// the settings and the played-frame counter as lone atomics. The two locks are never held together.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "audio/sample_ring.h"
#include "util/poison_lock.h"

namespace kovra {

/// Thrown by the player's commands when a lock of the shared audio state is poisoned; on the
/// engine thread it takes the fault path like any other fault.
class AudioLockPoisoned : public LockPoisoned {
 public:
  using LockPoisoned::LockPoisoned;
};

/// Output rates above this are brought down to it, so that the ring and one hand-off stay bounded.
inline constexpr std::uint32_t MAX_OUTPUT_RATE = 384000;
/// Decoded audio below this rate is refused: it would turn one packet into a flood of output.
inline constexpr std::uint32_t MIN_SOURCE_RATE = 1000;
/// The decode thread hands over at most about this many output frames at a time.
inline constexpr std::size_t HANDOFF_MAX_FRAMES = 4096;

/// 1..MAX_OUTPUT_RATE.
std::uint32_t clamp_output_rate(std::uint32_t rate);
/// One second of stereo audio at the (clamped) rate: the decode thread stays this far ahead.
std::size_t ring_ahead_samples(std::uint32_t rate);

struct MusicState {
  explicit MusicState(std::uint32_t rate);
  SampleRing ring;               ///< interleaved stereo at the output rate
  std::uint64_t generation = 0;  ///< play and stop requests so far
  bool playing = false;          ///< a track is current (decoding or draining)
  bool halted = false;           ///< held: not mixed, reported as stopped
  bool eof = false;              ///< the current track's decode thread has finished
};

struct PcmState {
  std::shared_ptr<const std::vector<float>> pcm_buffer;  ///< interleaved stereo at the output rate
  std::uint64_t pcm_position = 0;                        ///< next sample to mix
  bool pcm_playing = false;
};

struct BgmShared {
  /// The ring gets room for one second at rate plus one hand-off; rate is clamped.
  explicit BgmShared(std::uint32_t rate);

  PoisonLocked<PcmState> pcm_lock;
  PoisonLocked<MusicState> music_lock;
  std::atomic<std::uint64_t> frames_played{0};
  // Settings: one writer stores, the mixer loads once per call; no ordering between them matters.
  std::atomic<std::uint32_t> track_volume{255};
  std::atomic<std::uint32_t> music_gain{1000};
  std::atomic<std::uint32_t> sound_gain{1000};
  std::atomic<std::uint8_t> muted{0};
  std::atomic<std::uint8_t> paused{0};
};

/// Whether generation is still the current one; false when the music lock is poisoned.
bool stream_is_current(BgmShared& shared, std::uint64_t generation);

/// For the current generation: eof set, and playing cleared when the ring is already empty.
/// Otherwise (or with a poisoned lock) nothing changes.
void mark_end_of_stream(BgmShared& shared, std::uint64_t generation);

/// Receives one message text of the player or its decode threads.
using AudioLogger = std::function<void(std::string_view text)>;

/// Where the player and its decode threads send messages. The player closes it when it goes, so a
/// decode thread that outlives the player never calls into its owner's logger; after that (or
/// with no logger) messages go to standard error.
class AudioLogSlot {
 public:
  explicit AudioLogSlot(AudioLogger logger) : logger_(std::move(logger)) {}
  /// Passes text to the logger, or writes it and a newline to standard error. Never throws.
  void log(std::string_view text) noexcept;
  /// Drops the logger; a call in progress on another thread finishes first.
  void close() noexcept;

 private:
  std::mutex mutex_;
  AudioLogger logger_;
};

/// log_audio_message: to slot when there is one, else to standard error.
void log_audio_message(AudioLogSlot* slot, std::string_view text) noexcept;

}  // namespace kovra
