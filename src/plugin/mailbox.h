#pragma once
// The record one engine instance shares between the host's threads and its engine thread: input
// batches and granted steps one way; the frame, wait record, command list, page text, snapshots and
// the engine's end the other way; and the instance's log ring, missing keys and last text layout.
// Every exchange goes through mailbox_lock and is announced on wakeup.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/engine_types.h"
#include "core/screen/dirty_rows.h"
#include "core/text/text_layout_store.h"
#include "plugin/redaction.h"
#include "util/poison_lock.h"

namespace kovra {

/// The instance's text-layout store with its tracking switch (on: the engine publishes layouts).
struct LayoutShare {
  TextLayoutStore store;
  std::atomic<bool> tracking{true};
};

/// One entry of a published command list, owning its id.
struct CommandCopy {
  std::string id;
  bool enabled = false;
  bool operator==(const CommandCopy&) const = default;
};

inline constexpr std::size_t LOG_RING_LINES = 64;
inline constexpr std::size_t LOG_LINE_MAX_BYTES = 512;
inline constexpr std::size_t MISSING_KEYS_MAX = 32;

/// The last lines an instance logged. The counters live outside the lock and only grow.
struct LogRing {
  PoisonMutex lock;
  std::deque<std::string> lines;  ///< oldest first, at most LOG_RING_LINES; guarded by lock
  std::string last_error;         ///< last line at level 2 or above; guarded by lock
  std::atomic<std::uint64_t> warning_count{0};
  std::atomic<std::uint64_t> error_count{0};
};

/// Passes one redacted log line (level, whole text, NUL bytes included) to the host.
using HostLogBridge = std::function<void(std::uint8_t level, std::string_view line)>;

struct EngineMailbox {
  // Fixed at creation, read without a lock.
  std::vector<Placeholder> placeholders;
  std::shared_ptr<StepProgress> step_context = std::make_shared<StepProgress>();
  std::shared_ptr<LayoutShare> layout = std::make_shared<LayoutShare>();
  HostLogBridge log_bridge;  ///< empty when the host gave no log function
  /// Cleared when the instance is destroyed: a detached engine thread then no longer calls the host.
  std::atomic<bool> host_log_open{true};
  GameKind game_kind = GameKind::MIRELO;

  PoisonMutex mailbox_lock;
  std::condition_variable wakeup;  ///< bound to mailbox_lock; every change below is announced
  // Guarded by mailbox_lock.
  std::deque<std::vector<EngineInput>> batches;  ///< one per engine frame, first in first out
  std::vector<std::uint32_t> frame_words;        ///< the last shown frame, 0x00RRGGBB
  DirtyRows frame_changed;  ///< pixels of frame_words written since the host last published them
  std::vector<CommandCopy> commands;
  std::string page_text;
  std::optional<StateSnapshot> snapshot;
  std::optional<std::string> engine_error;
  WaitRecord wait_record;
  std::string_view safepoint = "cached";  ///< "cached", "frame_boundary" or "fault_handler"
  std::uint64_t granted_step = 0;         ///< the last engine frame the engine may run
  /// The engine frame last presented. Written under mailbox_lock; the host also polls it without
  /// the lock for a moment before it sleeps.
  std::atomic<std::uint64_t> boundary_step{0};
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool stop = false;
  /// Written under mailbox_lock; read without it by the engine at every frame, so that a frame
  /// boundary takes the lock only to present and to wait.
  std::atomic<bool> snapshot_requested{false};
  bool snapshot_ready = false;
  bool ready = false;   ///< the first frame was presented
  bool exited = false;  ///< the engine thread finished its game

  LogRing log_ring;

  PoisonMutex keys_lock;
  std::deque<std::string> missing_keys;  ///< guarded by keys_lock; at most MISSING_KEYS_MAX

  PoisonMutex layout_lock;
  std::optional<TextLayoutSnapshot> last_layout;  ///< guarded by layout_lock
};

/// The message of the fault raised by whichever thread finds mailbox_lock poisoned.
inline constexpr const char* MAILBOX_POISONED = "mailbox lock poisoned";

/// Takes mailbox_lock; a poisoned one is a fault (LockPoisoned, MAILBOX_POISONED).
PoisonMutex::Guard lock_mailbox(EngineMailbox& mailbox);

/// "Vusk runtime fault: {message}": what the host is told of a fault of the runtime's own state.
std::string runtime_fault_text(std::string_view message);

/// The text with the instance's root paths replaced by placeholders, at most 512 bytes.
std::string redact_log_line(const EngineMailbox& mailbox, std::string_view text);

/// Counts the line (level 1 a warning, 2 and above an error), stores it redacted in the ring
/// (dropping the oldest of 64) and forwards it to the host. Any thread; never fails.
void log_to_ring(EngineMailbox& mailbox, std::uint8_t level, std::string_view text) noexcept;

/// A copy of the ring's lines, oldest first; none when its lock is poisoned.
std::vector<std::string> recent_log_lines(EngineMailbox& mailbox);

/// A copy of the ring's last error line; empty when its lock is poisoned.
std::string ring_last_error(EngineMailbox& mailbox);

/// Appends key to missing_keys unless it equals the newest one, dropping the oldest of 32. A
/// poisoned keys lock drops the key.
void remember_missing_key(EngineMailbox& mailbox, std::string key);

/// A copy of missing_keys, oldest first; none when the keys lock is poisoned.
std::vector<std::string> missing_keys_copy(EngineMailbox& mailbox);

}  // namespace kovra
