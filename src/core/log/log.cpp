#include "core/log/log.h"

#include <cstdio>
#include <exception>
#include <utility>

namespace kovra {
namespace {

struct SinkSlot {
  LogSink sink;
  bool in_use = false;
  ~SinkSlot();
};

// The slot itself has a destructor; this pointer does not, so it stays readable while and after the
// thread's destructors run and tells log_message whether the slot still exists.
thread_local SinkSlot* live_slot = nullptr;
thread_local bool slot_gone = false;

SinkSlot::~SinkSlot() {
  live_slot = nullptr;
  slot_gone = true;
}

SinkSlot* current_slot() {
  if (live_slot == nullptr && !slot_gone) {
    thread_local SinkSlot slot;
    live_slot = &slot;
  }
  return live_slot;
}

void write_stderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
}

}  // namespace

void set_log_sink(LogSink sink) {
  SinkSlot* slot = current_slot();
  if (slot == nullptr) return;
  if (slot->in_use) {
    write_stderr("set_log_sink ignored: called from inside the running log sink");
    return;
  }
  // The previous sink goes first. While it is being destroyed the slot counts as in use, so a line
  // logged by its destructor goes to standard error instead of into the half-destroyed sink.
  slot->in_use = true;
  slot->sink = nullptr;
  slot->in_use = false;
  slot->sink = std::move(sink);
}

void log_message(std::uint8_t level, std::string_view text) {
  SinkSlot* slot = current_slot();
  if (slot == nullptr || slot->in_use || !slot->sink) {
    write_stderr(text);
    return;
  }
  slot->in_use = true;
  try {
    slot->sink(level, text);
  } catch (...) {
    // A failing sink must not turn logging into a fault of the caller.
    write_stderr(text);
  }
  slot->in_use = false;
}

}  // namespace kovra
