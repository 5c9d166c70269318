#pragma once
// The music player of one engine instance: resolves CD-audio track numbers to music files in the
// music roots (remembering every answer), starts one decode thread per play request, and holds
// the one PCM sound effect. It lives on the engine thread; the host's audio pull reaches the same
// state through shared() and mix_output (mixer.h).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "audio/bgm_shared.h"
#include "audio/bgm_stream.h"
#include "audio/track_search.h"

namespace kovra {

/// Told, once per track number, that no music root holds the track.
using MissingTrackCallback = std::function<void(std::uint32_t track)>;

class BgmPlayer {
 public:
  /// rate is the output rate in Hz, brought into 1..MAX_OUTPUT_RATE. An empty logger sends the
  /// player's messages to standard error. Never fails.
  BgmPlayer(std::uint32_t rate, std::vector<std::filesystem::path> roots, bool pcm_enabled,
            AudioLogger logger);
  /// Stops the music and detaches the logger from decode threads that are still running; they
  /// keep the shared state alive and end at their next hand-off.
  ~BgmPlayer();
  BgmPlayer(const BgmPlayer&) = delete;
  BgmPlayer& operator=(const BgmPlayer&) = delete;

  void set_on_missing_track(MissingTrackCallback callback) { on_missing_track_ = std::move(callback); }

  // The music commands. Each throws AudioLockPoisoned when the music lock is poisoned.

  /// Resolves track n (once per number; misses are remembered) and starts it from its beginning
  /// on a new decode thread. A track that no root holds, that proved undecodable, or whose file
  /// could not be opened a moment ago (see TrackHealth), silences the music instead.
  void play_track(std::uint32_t n);
  /// Ends the current track at once.
  void stop_track();
  /// Holds the current track: it is not mixed and counts as stopped until the next play or stop.
  void halt_track();
  /// True when no track plays or the track is held.
  bool track_stopped();
  /// Whether any root holds one of tracks 1..MAX_PROBED_TRACK. Logs nothing, caches nothing.
  bool any_music_present() const;

  // The sound effect (see mixer.h). Each throws AudioLockPoisoned when the effect lock is poisoned.

  /// Converts 11025 Hz 16-bit stereo bytes to the output rate and makes them the loaded effect
  /// (not playing). Does nothing when the effect is disabled.
  void load_pcm(std::vector<std::uint8_t> bytes);
  /// Starts the loaded effect from its beginning; nothing without one or when disabled.
  void play_pcm();
  /// Stops and drops the effect (also when disabled).
  void stop_pcm();
  /// Whether the effect is playing; false when disabled.
  bool pcm_playing();

  /// The state that the mixer reads; shared with the decode threads.
  const std::shared_ptr<BgmShared>& shared() const { return shared_; }
  std::uint32_t rate() const { return rate_; }

 private:
  struct CachedTrack {
    std::optional<MusicSource> source;  ///< none: no root holds the track
    /// Filled in by the decode threads; while it advises against a try, the track is treated
    /// like a missing one.
    std::shared_ptr<TrackHealth> health;
  };

  const CachedTrack& resolve(std::uint32_t n);
  void report_missing(std::uint32_t n, const std::vector<std::string>& errors);
  void start_stream(std::uint32_t n, const CachedTrack& track, std::uint64_t generation);

  std::vector<std::filesystem::path> roots_;
  std::unordered_map<std::uint32_t, CachedTrack> track_cache_;
  std::shared_ptr<BgmShared> shared_;
  std::shared_ptr<AudioLogSlot> logger_;
  MissingTrackCallback on_missing_track_;
  std::uint32_t rate_;
  bool pcm_enabled_;
  bool errors_logged_ = false;
};

}  // namespace kovra
