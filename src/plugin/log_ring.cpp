/*
 * Keeps an instance's recent log lines, last error and missing keys, and passes log lines on to
 * the host. A line is counted, redacted, stored under the ring's lock and only then forwarded.
 * Readers get copies made under the lock, so they hold no reference into the deques. A poisoned
 * ring or keys lock costs only the data behind it, while a poisoned mailbox_lock is raised as a
 * fault.
 */
#include "plugin/mailbox.h"

#include <fmt/format.h>

namespace kovra {

PoisonMutex::Guard lock_mailbox(EngineMailbox& mailbox) {
  return mailbox.mailbox_lock.lock_checked(MAILBOX_POISONED);
}

std::string runtime_fault_text(std::string_view message) { return fmt::format("Vusk runtime fault: {}", message); }

std::string redact_log_line(const EngineMailbox& mailbox, std::string_view text) {
  return redact_text(mailbox.placeholders, text, LOG_LINE_MAX_BYTES);
}

void log_to_ring(EngineMailbox& mailbox, std::uint8_t level, std::string_view text) noexcept {
  LogRing& ring = mailbox.log_ring;
  // Counted before anything that can throw, so a line dropped further down still shows in the
  // counters.
  if (level == 1) ring.warning_count.fetch_add(1, std::memory_order_relaxed);
  if (level >= 2) ring.error_count.fetch_add(1, std::memory_order_relaxed);
  try {
    const std::string line = redact_log_line(mailbox, text);
    {
      PoisonMutex::Guard guard = ring.lock.lock();
      if (!guard.poisoned()) {
        if (ring.lines.size() >= LOG_RING_LINES) ring.lines.pop_front();
        ring.lines.push_back(line);
        if (level >= 2) ring.last_error = line;
      }
    }
    // The ring lock is the innermost of all: the host is called only after it is released.
    if (mailbox.log_bridge && mailbox.host_log_open.load(std::memory_order_acquire)) {
      mailbox.log_bridge(level, line);
    }
  } catch (...) {
    // A line that cannot be stored (out of memory) or a throwing host callback is dropped.
  }
}

std::vector<std::string> recent_log_lines(EngineMailbox& mailbox) {
  PoisonMutex::Guard guard = mailbox.log_ring.lock.lock();
  if (guard.poisoned()) return {};
  return {mailbox.log_ring.lines.begin(), mailbox.log_ring.lines.end()};
}

std::string ring_last_error(EngineMailbox& mailbox) {
  PoisonMutex::Guard guard = mailbox.log_ring.lock.lock();
  if (guard.poisoned()) return {};
  return mailbox.log_ring.last_error;
}

void remember_missing_key(EngineMailbox& mailbox, std::string key) {
  PoisonMutex::Guard guard = mailbox.keys_lock.lock();
  if (guard.poisoned()) return;
  std::deque<std::string>& keys = mailbox.missing_keys;
  // Only the newest entry is compared: a key missed many times in a row takes one slot, while A,
  // B, A takes three.
  if (!keys.empty() && keys.back() == key) return;
  if (keys.size() >= MISSING_KEYS_MAX) keys.pop_front();
  keys.push_back(std::move(key));
}

std::vector<std::string> missing_keys_copy(EngineMailbox& mailbox) {
  PoisonMutex::Guard guard = mailbox.keys_lock.lock();
  if (guard.poisoned()) return {};
  return {mailbox.missing_keys.begin(), mailbox.missing_keys.end()};
}

}  // namespace kovra
