#pragma once
// The engine's side of the instance: the HostServices object over the mailbox and the music
// player, and the closures the runtime hands to the engine and the player.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/bgm_player.h"
#include "core/engine/host_services.h"
#include "core/log/log.h"
#include "plugin/mailbox.h"
#include "plugin/runtime.h"

namespace kovra {

/// Built on the engine thread for one run; owns the music player, which stops when it goes.
class RuntimeServices final : public HostServices {
 public:
  /// player may be null (tests of the exchange alone): the audio operations then do nothing.
  RuntimeServices(std::unique_ptr<BgmPlayer> player, std::shared_ptr<EngineMailbox> mailbox);

  bool present_frame(const FrameReport& report) override;
  bool snapshot_requested() override;
  void submit_snapshot(StateSnapshot snapshot) override;
  int wait_for_step(std::vector<EngineInput>& inputs) override;
  std::uint64_t clock_ms() override { return clock_.now_ms(); }
  void game_started() override {}
  void game_ended() override {}
  void play_track(std::uint32_t track) override;
  void stop_track() override;
  void halt_track() override;
  void set_track_volume(std::int32_t level) override;
  bool track_stopped() override;
  void loop_started() override {}
  void loop_ended() override {}
  void load_pcm(std::vector<std::uint8_t> pcm) override;
  void play_pcm() override;
  void stop_pcm() override;
  bool pcm_playing() override;

  /// Whether an operation of this run found mailbox_lock poisoned (and failed for it).
  bool found_mailbox_poisoned() const { return found_poisoned_; }

 private:
  /// The page's text when it can differ from the last one made (first frame, another wait kind,
  /// cell count, click wait or page revision); none for a page already made.
  std::optional<std::string> fresh_page_text(const FrameReport& report);
  void refresh_layout(const FrameReport& report, bool show_text);
  /// lock_mailbox, remembering a poisoned lock.
  PoisonMutex::Guard lock();
  /// guard.check after a wait, remembering a poisoned lock.
  void check_after_wait(const PoisonMutex::Guard& guard);

  bool layout_hash_valid_ = false;
  std::uint64_t layout_hash_ = 0;
  std::unique_ptr<BgmPlayer> player_;
  std::shared_ptr<EngineMailbox> mailbox_;
  FrameClock clock_;
  std::uint64_t step_count_ = 0;
  std::uint64_t last_cell_count_ = ~std::uint64_t{0};
  std::uint8_t last_wait_kind_ = 255;
  std::uint64_t last_wait_counter_ = 0;
  std::uint64_t last_page_revision_ = 0;
  bool found_poisoned_ = false;
};

/// FNV-1a 64 over what the text layout is built from (screen size, shown text, wait kind, choice
/// count, the page's non-empty cells, the overlay items).
std::uint64_t layout_input_hash(const FrameReport& report, bool show_text);

/// The engine thread's log sink: every engine line into the ring.
LogSink ring_log_sink(std::shared_ptr<EngineMailbox> mailbox);

/// Keeps the final snapshot of a run in the mailbox ("cached", or "fault_handler" after a fault).
EngineEndHandler fault_handler(std::shared_ptr<EngineMailbox> mailbox);

/// The music player's logger: level 1 into the ring.
AudioLogger audio_log_sink(std::shared_ptr<EngineMailbox> mailbox);

/// Records "cd:track{n}" among the mailbox's missing keys.
MissingTrackCallback missing_track_hook(std::shared_ptr<EngineMailbox> mailbox);

}  // namespace kovra
