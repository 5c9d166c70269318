/*
 * Carries out the engine thread's side of the mailbox. present_frame counts a finished step and
 * publishes its pixels, wait record, commands and text under the mailbox lock; wait_for_step then
 * blocks until the host grants the next step, wants a snapshot or sets stop. Both rely on
 * step_count_, so a step is presented before the next is waited for. Page text and layout are made
 * again only when what they depend on changed. Sound calls go to a player that may be absent, and
 * the callbacks built at the end share ownership of the mailbox, so it lives as long as they do.
 */
#include "plugin/runtime_services.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include <fmt/format.h>

#include "core/text/text_page_export.h"

namespace kovra {

namespace {

// 64-bit FNV-1a: each byte is xored in first and the product then wraps modulo 2^64. The order of
// the calls is part of the result, so equal input must be fed in the same order.
class Fnv1a64 {
 public:
  void bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) {
      hash_ ^= p[i];
      hash_ *= 0x100000001b3ull;
    }
  }
  void u8(std::uint8_t v) { bytes(&v, 1); }
  void u32(std::uint32_t v) {
    // Low byte first whatever the machine's byte order: 0x01020304 goes in as 04 03 02 01.
    const std::uint8_t le[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    bytes(le, 4);
  }
  void text(std::string_view s) { bytes(s.data(), s.size()); }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

// Order counts as well as content. The fresh enabled number is reduced to a bool first, since that
// is how the kept copy stores it.
bool same_commands(const std::vector<CommandCopy>& kept, std::span<const CommandEntry> fresh) {
  if (kept.size() != fresh.size()) return false;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (kept[i].id != fresh[i].id || kept[i].enabled != (fresh[i].enabled != 0)) return false;
  }
  return true;
}

// Copies what changed in the shown frame into the mailbox; the whole frame when its size changed.
void take_shown_frame(EngineMailbox& mb, const Display& display) {
  const std::vector<std::uint32_t>& shown = display.shown;
  // mb.width and mb.height still describe the previous frame, as present_frame sets them after
  // this call. The word count alone would not do: 4 by 6 and 6 by 4 both hold 24 words.
  if (mb.frame_words.size() != shown.size() || mb.width != static_cast<std::uint32_t>(std::max(display.width, 0)) ||
      mb.height != static_cast<std::uint32_t>(std::max(display.height, 0))) {
    mb.frame_words.assign(shown.begin(), shown.end());
    mb.frame_changed = DirtyRows(display.width, display.height);
    mb.frame_changed.add_all();
    return;
  }
  const auto width = static_cast<std::size_t>(display.width);
  display.shown_changed.for_each([&](std::int32_t y, std::int32_t x0, std::int32_t x1) {
    // x1 is exclusive. With width 640, row 2 and columns 10 to 14, the copy starts at word 1290
    // and takes 4 words.
    const std::size_t at = static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x0);
    std::memcpy(&mb.frame_words[at], &shown[at], static_cast<std::size_t>(x1 - x0) * sizeof(std::uint32_t));
  });
  // Added to the spans already marked, so changes of earlier steps are not lost when several
  // frames pass before the marks are cleared.
  mb.frame_changed.add(display.shown_changed);
}

}  // namespace

// Digest that present_frame compares with the last one to decide whether to build the layout
// again. A value the layout comes to depend on has to be fed in here too, or its change would go
// unnoticed. With the text not shown the page cells are left out, so writing to a hidden page
// causes no rebuild.
std::uint64_t layout_input_hash(const FrameReport& report, bool show_text) {
  Fnv1a64 h;
  h.u32(static_cast<std::uint32_t>(report.display.width));
  h.u32(static_cast<std::uint32_t>(report.display.height));
  h.u8(show_text ? 1 : 0);
  h.u8(static_cast<std::uint8_t>(report.wait.wait_kind));
  h.u32(static_cast<std::uint32_t>(report.wait.choice_count));
  if (show_text) {
    for (std::size_t r = 0; r < report.page.rows.size(); ++r) {
      const TextRow& row = report.page.rows[r];
      h.u32(static_cast<std::uint32_t>(row.x_origin));
      for (std::size_t c = 0; c < row.cells.size(); ++c) {
        const TextCell& cell = row.cells[c];
        // Empty cells are skipped, which is why the row and column go in with each glyph:
        // otherwise a glyph moved one column along would give the same hash.
        if (cell.glyph == 0) continue;
        h.u8(static_cast<std::uint8_t>(r));
        h.u8(static_cast<std::uint8_t>(c));
        h.u32(cell.glyph);
        h.u32(cell.attr);
      }
    }
  }
  h.u32(static_cast<std::uint32_t>(report.overlays.size()));
  for (const OverlayItem& item : report.overlays) {
    h.text(item.id);
    h.text(item.text);
    h.u32(static_cast<std::uint32_t>(item.clusters.size()));
    if (!item.clusters.empty()) {
      h.u32(std::bit_cast<std::uint32_t>(item.clusters.front().x));
      h.u32(std::bit_cast<std::uint32_t>(item.clusters.front().y));
    }
  }
  return h.value();
}

RuntimeServices::RuntimeServices(std::unique_ptr<BgmPlayer> player, std::shared_ptr<EngineMailbox> mailbox)
    : player_(std::move(player)), mailbox_(std::move(mailbox)) {}

// Keeps the new layout as last_layout even while tracking is off, so there is one to publish when
// it is turned on. Only with tracking on does it go to the store, after layout_lock is released.
void RuntimeServices::refresh_layout(const FrameReport& report, bool show_text) {
  TextLayoutSnapshot layout =
      build_text_layout(report.page, report.font_table, report.display.width, report.display.height,
                        show_text, static_cast<std::uint8_t>(report.wait.wait_kind),
                        report.wait.choice_count, report.overlays);
  {
    PoisonMutex::Guard guard = mailbox_->layout_lock.lock();
    if (!guard.poisoned()) mailbox_->last_layout = layout;
  }
  if (mailbox_->layout->tracking.load(std::memory_order_acquire)) {
    publish_text_layout(mailbox_->layout->store, std::move(layout));
  }
}

// Gives nullopt when the page text already in the mailbox still holds. While last_wait_kind_ is
// 255 the text is made whatever the other values are.
std::optional<std::string> RuntimeServices::fresh_page_text(const FrameReport& report) {
  const auto wait_kind = static_cast<std::uint8_t>(report.wait.wait_kind);
  // Read text is drawn at once and its line waits are passed by, so a page can follow one of as many
  // characters under the same wait kind with no frame between them. The page text is made again
  // when the wait kind, the count of non-empty cells, the click wait or the page revision changed.
  // The engine steps the revision at every write of a cell and when another page becomes current,
  // so a still frame reads nothing of the page; a page written over with the same glyphs (or only
  // other link ids) makes one more page text, the same as the last.
  if (last_wait_kind_ != 255 && wait_kind == last_wait_kind_ && report.wait.non_empty_cells == last_cell_count_ &&
      report.wait.wait_counter == last_wait_counter_ && report.page_revision == last_page_revision_) {
    return std::nullopt;
  }
  last_cell_count_ = report.wait.non_empty_cells;
  last_wait_kind_ = wait_kind;
  last_wait_counter_ = report.wait.wait_counter;
  last_page_revision_ = report.page_revision;
  return text_page_to_utf8(report.page, report.font_table);
}

bool RuntimeServices::present_frame(const FrameReport& report) {
  ++step_count_;
  clock_.advance();

  // Text and layout are made before the mailbox lock is taken, so the host is not kept waiting for
  // them.
  std::optional<std::string> page_text = fresh_page_text(report);

  const bool show_text = report.wait.text_shown != 0 && report.wait.window_hidden == 0;
  const std::uint64_t hash = layout_input_hash(report, show_text);
  // The flag forces a layout on the first frame; no hash value could mark "none yet", since each
  // may be a real result.
  if (!layout_hash_valid_ || hash != layout_hash_) {
    layout_hash_valid_ = true;
    layout_hash_ = hash;
    refresh_layout(report, show_text);
  }

  EngineMailbox& mb = *mailbox_;
  bool stop = false;
  {
    PoisonMutex::Guard guard = lock();
    take_shown_frame(mb, report.display);
    mb.width = static_cast<std::uint32_t>(std::max(report.display.width, 0));
    mb.height = static_cast<std::uint32_t>(std::max(report.display.height, 0));
    mb.wait_record = report.wait;
    if (!same_commands(mb.commands, report.commands)) {
      mb.commands.clear();
      for (const CommandEntry& entry : report.commands) {
        mb.commands.push_back({std::string(entry.id), entry.enabled != 0});
      }
    }
    if (page_text) mb.page_text = std::move(*page_text);
    mb.ready = true;
    // The step just presented; the next wait_for_step waits for a grant of this number plus one.
    mb.boundary_step = step_count_;
    // Read under the same lock, so the engine can learn of a stop here without entering
    // wait_for_step.
    stop = mb.stop;
  }
  // Announced once the lock is released, so that the woken host does not find it still held.
  mb.wakeup.notify_all();
  return stop;
}

// Notes the poisoning in found_poisoned_ before passing the exception on, so it is still known
// after the stack has unwound.
PoisonMutex::Guard RuntimeServices::lock() {
  try {
    return lock_mailbox(*mailbox_);
  } catch (const LockPoisoned&) {
    found_poisoned_ = true;
    throw;
  }
}

// Waiting gives up the lock and takes it again, so another thread may have poisoned it meanwhile;
// the check made in lock() does not cover that.
void RuntimeServices::check_after_wait(const PoisonMutex::Guard& guard) {
  try {
    guard.check(MAILBOX_POISONED);
  } catch (const LockPoisoned&) {
    found_poisoned_ = true;
    throw;
  }
}

bool RuntimeServices::snapshot_requested() { return mailbox_->snapshot_requested.load(); }

void RuntimeServices::submit_snapshot(StateSnapshot snapshot) {
  EngineMailbox& mb = *mailbox_;
  PoisonMutex::Guard guard = lock();
  mb.snapshot = std::move(snapshot);
  mb.safepoint = "frame_boundary";
  // The request must be cleared, or wait_for_step would return 1 again at once. Both flags change
  // under the lock, so a waiter does not see one without the other.
  mb.snapshot_requested = false;
  mb.snapshot_ready = true;
  mb.wakeup.notify_all();
}

// Returns 0 to run a step, 1 when a snapshot is wanted and 2 to stop. Stop is tested first, so it
// wins over a pending snapshot, and both win over a granted step.
int RuntimeServices::wait_for_step(std::vector<EngineInput>& inputs) {
  EngineMailbox& mb = *mailbox_;
  PoisonMutex::Guard guard = lock();
  const std::uint64_t target = step_count_ + 1;
  for (;;) {
    if (mb.stop) return 2;
    if (mb.snapshot_requested) return 1;
    // After step 5 the target is 6; a grant of 8 lets steps 6, 7 and 8 run without blocking.
    if (mb.granted_step >= target) {
      // One batch per step: three queued batches are spread over three steps. A step with no batch
      // still runs, and inputs already in the caller's vector stay ahead.
      if (!mb.batches.empty()) {
        std::vector<EngineInput> batch = std::move(mb.batches.front());
        mb.batches.pop_front();
        for (EngineInput& input : batch) inputs.push_back(std::move(input));
      }
      return 0;
    }
    // The condition variable is shared by several events and may wake for no reason, so the loop
    // tests everything again.
    mb.wakeup.wait(guard.unique());
    check_after_wait(guard);
  }
}

void RuntimeServices::play_track(std::uint32_t track) {
  if (player_) player_->play_track(track);
}
void RuntimeServices::stop_track() {
  if (player_) player_->stop_track();
}
void RuntimeServices::halt_track() {
  if (player_) player_->halt_track();
}
void RuntimeServices::set_track_volume(std::int32_t level) {
  // Clamped before the cast, as a negative level would otherwise become a huge unsigned one: -5
  // gives 0, 300 gives 255.
  if (player_) player_->shared()->track_volume.store(static_cast<std::uint32_t>(std::clamp(level, 0, 255)));
}
// Without a player a track counts as stopped, so waiting for its end does not last forever.
bool RuntimeServices::track_stopped() { return player_ ? player_->track_stopped() : true; }
void RuntimeServices::load_pcm(std::vector<std::uint8_t> pcm) {
  if (player_) player_->load_pcm(std::move(pcm));
}
void RuntimeServices::play_pcm() {
  if (player_) player_->play_pcm();
}
void RuntimeServices::stop_pcm() {
  if (player_) player_->stop_pcm();
}
bool RuntimeServices::pcm_playing() { return player_ && player_->pcm_playing(); }

LogSink ring_log_sink(std::shared_ptr<EngineMailbox> mailbox) {
  return [mailbox = std::move(mailbox)](std::uint8_t level, std::string_view text) {
    log_to_ring(*mailbox, level, text);
  };
}

EngineEndHandler fault_handler(std::shared_ptr<EngineMailbox> mailbox) {
  return [mailbox = std::move(mailbox)](StateSnapshot snapshot, bool faulted) {
    PoisonMutex::Guard guard = mailbox->mailbox_lock.lock();
    // Unlike RuntimeServices::lock, a poisoned mailbox throws nothing here; the snapshot is
    // dropped.
    if (guard.poisoned()) return;
    mailbox->snapshot = std::move(snapshot);
    mailbox->safepoint = faulted ? "fault_handler" : "cached";
    mailbox->snapshot_requested = false;
    // The engine thread's end, which follows, wakes the waiters.
    mailbox->snapshot_ready = true;
  };
}

AudioLogger audio_log_sink(std::shared_ptr<EngineMailbox> mailbox) {
  return [mailbox = std::move(mailbox)](std::string_view text) { log_to_ring(*mailbox, 1, text); };
}

// Track 7 becomes the key "cd:track7", which passes through redact_log_line before it is
// remembered.
MissingTrackCallback missing_track_hook(std::shared_ptr<EngineMailbox> mailbox) {
  return [mailbox = std::move(mailbox)](std::uint32_t track) {
    remember_missing_key(*mailbox, redact_log_line(*mailbox, fmt::format("cd:track{}", track)));
  };
}

}  // namespace kovra
