#pragma once
// The body of a music decode thread: opens a track's file or pack entry, decodes it packet by
// packet, folds it to stereo, resamples it to the output rate and keeps the shared ring about one
// second ahead of the mixer, until the stream ends or a newer play or stop request replaces it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "audio/audio_decoder.h"
#include "audio/bgm_shared.h"
#include "audio/track_search.h"

namespace kovra {

/// What the decode threads learn about one resolved track, for the player's next request of it.
/// A stream that ends without a single sample because the data cannot be decoded makes the track
/// undecodable for good; one that ends so because the file could not be opened or read (too many
/// open files, an I/O error, a file gone) is tried again, the first time one second later and
/// then after twice the wait of the time before, up to 64 seconds, so that an engine that asks for
/// its looping track every frame does not start a thread and log a line every frame.
class TrackHealth {
 public:
  using Clock = std::chrono::steady_clock;

  /// Whether a play request at now should start the track.
  bool worth_trying(Clock::time_point now) const;
  void mark_undecodable() { undecodable_.store(true); }
  void record_io_failure(Clock::time_point now);

 private:
  std::atomic<bool> undecodable_{false};
  std::atomic<std::uint32_t> io_failures_{0};
  std::atomic<Clock::rep> last_io_failure_{0};
};

struct BgmStreamJob {
  MusicSource source;
  std::shared_ptr<BgmShared> shared;
  std::uint64_t generation = 0;           ///< the generation of the request that started the job
  std::shared_ptr<AudioLogSlot> logger;   ///< may be null: standard error
  std::uint32_t rate = 1;                 ///< output rate in Hz (clamped to 1..MAX_OUTPUT_RATE)
  std::shared_ptr<const AudioFacility> facility;  ///< must be set; the player uses codec_audio.h
  /// Told when the stream ends without having delivered a single sample. May be null.
  std::shared_ptr<TrackHealth> health;
};

/// Runs the job to its end on the calling thread. Catches everything: a fault is logged as
/// "{source}: {what}" and ends the stream like a decode failure.
void run_bgm_stream(BgmStreamJob job) noexcept;

/// The source for messages: the loose file's path, or "{pack path}:{entry name}".
std::string source_display_name(const MusicSource& source);

/// The lowercase text after the last '.' of the file or entry name (empty when it ends with '.'),
/// or none for a name without '.' or a file name that is not UTF-8.
std::optional<std::string> source_extension_hint(const MusicSource& source);

}  // namespace kovra
