#pragma once
// A host for engine tests: scripted or reactive input batches, scripted stop and snapshot
// requests, a frame budget that fails the test instead of hanging, deep-copied recordings of every
// frame report, and logs of the audio and lifecycle calls. Single-threaded: wait_for_step never
// blocks. Every present fails the test when the page's cells differ from the last present's under
// the same page revision: a writer of the page that does not step it is found by any test that
// presents its page.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/engine/host_services.h"

namespace kovra::test {

/// A deep copy of one FrameReport, taken inside present_frame.
struct FrameRecord {
  std::uint64_t frame = 0;  ///< 1 for the first present
  std::vector<std::pair<std::string, std::uint8_t>> commands;
  std::vector<OverlayItem> overlays;
  TextPage page;
  std::uint64_t page_revision = 0;
  WaitRecord wait;
  std::uint64_t shown_hash = 0;  ///< hash_pixels of the shown frame
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint64_t clock_ms = 0;         ///< the clock after this frame's advance
  std::vector<std::uint32_t> shown;   ///< only when keep_pixels is set
};

/// A 64-bit hash of 32-bit pixels, for telling frames apart (not stable across versions).
std::uint64_t hash_pixels(const std::vector<std::uint32_t>& pixels);

class FakeHost : public HostServices {
 public:
  /// Batch handed out at the grant that follows present number `frame` (1-based); a second batch
  /// for the same frame moves to the next grant (one batch per step).
  void queue_batch(std::uint64_t frame, std::vector<EngineInput> batch);
  /// Reactive form: called at each grant for which no scripted batch is due, with the frame's
  /// record; a returned batch is handed out.
  std::function<std::optional<std::vector<EngineInput>>(const FrameRecord&)> on_frame;
  /// present_frame returns true (stop) at present number `frame`.
  void stop_at_present(std::uint64_t frame) { stop_present_ = frame; }
  /// wait_for_step returns 2 after present number `frame`.
  void stop_in_wait(std::uint64_t frame) { stop_wait_ = frame; }
  /// `count` snapshot requests raised after present number `frame`, before its step is granted.
  void request_snapshots(std::uint64_t frame, int count) { snapshot_plan_[frame] += count; }
  /// More presents than this fail the test and stop the engine.
  void set_frame_budget(std::uint64_t frames) { budget_ = frames; }
  /// Keep the shown pixels in every record.
  void set_keep_pixels(bool keep) { keep_pixels_ = keep; }
  /// The clock runs `times` as fast as the frames (1 by default), so that waits until a time on
  /// the clock pass in fewer frames.
  void set_clock_speed(std::uint64_t times) { clock_speed_ = times; }
  /// Results of the audio queries.
  bool track_stopped_result = true;
  bool pcm_playing_result = false;

  const std::vector<FrameRecord>& frames() const { return frames_; }
  /// Snapshots in submission order, each with the present number it was served after.
  const std::vector<std::pair<std::uint64_t, StateSnapshot>>& snapshots() const { return snapshots_; }
  /// "play_track 5", "set_track_volume 170", "halt_track", "track_stopped", "load_pcm 4", ...
  const std::vector<std::string>& audio_log() const { return audio_log_; }
  /// "game_started", "loop_started", "loop_ended", "game_ended" in call order.
  const std::vector<std::string>& lifecycle_log() const { return lifecycle_log_; }
  std::uint64_t presents() const { return frames_.size(); }
  void clear_audio_log() { audio_log_.clear(); }

  bool present_frame(const FrameReport& report) override;
  bool snapshot_requested() override;
  void submit_snapshot(StateSnapshot snapshot) override;
  int wait_for_step(std::vector<EngineInput>& inputs) override;
  std::uint64_t clock_ms() override { return clock_.now_ms() * clock_speed_; }
  void game_started() override { lifecycle_log_.push_back("game_started"); }
  void game_ended() override { lifecycle_log_.push_back("game_ended"); }
  void play_track(std::uint32_t track) override;
  void stop_track() override { audio_log_.push_back("stop_track"); }
  void halt_track() override { audio_log_.push_back("halt_track"); }
  void set_track_volume(std::int32_t level) override;
  bool track_stopped() override;
  void loop_started() override { lifecycle_log_.push_back("loop_started"); }
  void loop_ended() override { lifecycle_log_.push_back("loop_ended"); }
  void load_pcm(std::vector<std::uint8_t> pcm) override;
  void play_pcm() override { audio_log_.push_back("play_pcm"); }
  void stop_pcm() override { audio_log_.push_back("stop_pcm"); }
  bool pcm_playing() override;

 private:
  FrameClock clock_;
  std::vector<FrameRecord> frames_;
  std::map<std::uint64_t, std::vector<std::vector<EngineInput>>> script_;
  std::map<std::uint64_t, int> snapshot_plan_;
  std::vector<std::pair<std::uint64_t, StateSnapshot>> snapshots_;
  std::vector<std::string> audio_log_;
  std::vector<std::string> lifecycle_log_;
  std::optional<std::uint64_t> stop_present_;
  std::optional<std::uint64_t> stop_wait_;
  std::uint64_t budget_ = 100000;
  std::uint64_t clock_speed_ = 1;
  int pending_snapshots_ = 0;
  bool keep_pixels_ = false;
  bool over_budget_ = false;
};

}  // namespace kovra::test
