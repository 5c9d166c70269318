#pragma once
// What the engine needs of its host: one object with 18 operations, called on the engine thread
// only. The runtime implements it over its mailbox and music player; tests use a fake.

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "core/engine/engine_types.h"
#include "core/screen/display.h"
#include "core/text/layout_block.h"
#include "core/text/text_page.h"

namespace kovra {

/// What the engine hands to present_frame once a frame. Everything is borrowed from the engine
/// state for the duration of that call only; a host that keeps anything copies it.
struct FrameReport {
  std::span<const CommandEntry> commands;
  std::span<const OverlayItem> overlays;
  const TextPage& page;
  std::span<const std::uint8_t> font_table;
  const Display& display;
  WaitRecord wait;
  /// The engine's page revision: another value whenever the page's cells may differ from those
  /// of a frame reported with the same value.
  std::uint64_t page_revision = 0;
};

/// The engine's view of its host. The audio operations act on the music player and never wait
/// for the music. No operation reports failure: a track that cannot play reports itself stopped.
class HostServices {
 public:
  virtual ~HostServices() = default;

  /// One frame boundary (the host clock advances one frame). Returns true when the engine is to stop.
  virtual bool present_frame(const FrameReport& report) = 0;
  /// True while the host waits for a fresh snapshot.
  virtual bool snapshot_requested() = 0;
  /// Takes the snapshot over and clears the request.
  virtual void submit_snapshot(StateSnapshot snapshot) = 0;
  /// Blocks until the step after the current frame boundary is granted (0: at most one input batch
  /// appended to `inputs`), a snapshot is requested (1) or stop is set (2). The engine's only
  /// blocking point.
  virtual int wait_for_step(std::vector<EngineInput>& inputs) = 0;
  /// Frame time in milliseconds, advanced only by present_frame.
  virtual std::uint64_t clock_ms() = 0;
  virtual void game_started() = 0;
  virtual void game_ended() = 0;
  /// Plays a CD-audio track from its start; the previous music stops; returns at once.
  virtual void play_track(std::uint32_t track) = 0;
  virtual void stop_track() = 0;
  /// Music is no longer mixed until the next play_track.
  virtual void halt_track() = 0;
  /// Stores clamp(level, 0, 255) as the track volume.
  virtual void set_track_volume(std::int32_t level) = 0;
  /// True when no music plays (ended, stopped, never found) or it is halted.
  virtual bool track_stopped() = 0;
  virtual void loop_started() = 0;
  virtual void loop_ended() = 0;
  /// Takes raw 16-bit stereo frames at 11025 Hz over as the one sound-effect buffer (not playing).
  virtual void load_pcm(std::vector<std::uint8_t> pcm) = 0;
  /// Plays the loaded sound effect from its start; nothing when none is loaded.
  virtual void play_pcm() = 0;
  /// Stops the sound effect and drops its buffer.
  virtual void stop_pcm() = 0;
  /// True while the sound effect plays.
  virtual bool pcm_playing() = 0;
};

/// The host's frame clock, shared by the runtime and the test host: a double sum of one sixtieth of
/// a second per frame, read floored and saturated, so 60 frames read 999 ms.
class FrameClock {
 public:
  static constexpr double FRAME_MS = 16.666666666666668;
  void advance() { ms_ += FRAME_MS; }
  std::uint64_t now_ms() const {
    const double floored = std::floor(ms_);
    if (!(floored < 18446744073709551616.0)) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(floored);
  }

 private:
  double ms_ = 0.0;
};

}  // namespace kovra
