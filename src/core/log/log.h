#pragma once
// Per-thread log sink. Every part of the engine logs through log_message; a thread without a sink
// (or a call made from inside the running sink) writes to standard error instead.

#include <cstdint>
#include <functional>
#include <string_view>

#include <fmt/format.h>

namespace kovra {

/// Receives (level, text); text is UTF-8 without a trailing newline. Called only on the thread
/// that installed it.
using LogSink = std::function<void(std::uint8_t level, std::string_view text)>;

/// Replaces the calling thread's sink (an empty function empties the slot); the previous sink is
/// destroyed first. A call from inside the running sink is ignored and reported on standard error,
/// so the running sink is never destroyed under itself.
void set_log_sink(LogSink sink);

/// Hands text to the calling thread's sink, or writes it plus "\n" to standard error when there is
/// no sink, the call comes from inside the sink, or the thread's slot is already gone. Never fails.
void log_message(std::uint8_t level, std::string_view text);

/// Formats with fmt and logs; the engine and game code log at level 1.
template <typename... Args>
void log_fmt(std::uint8_t level, fmt::format_string<Args...> format, Args&&... args) {
  log_message(level, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace kovra
