#pragma once
// The read mark of message text: whether a message was read before, and what that does to skipping
// and the character delay. Each game keeps its marks in its own store; the outcome is the same.

#include <cstdint>

#include "core/engine/engine_state.h"

namespace kovra {

/// Whether message m counts as read before: every text counts once all text is read; otherwise m
/// counts when it lies below `mark`, the highest message read so far in its scenario plus one. A
/// message not read before raises the mark past it. A null mark (a scenario without a stored mark)
/// counts as unread and records nothing.
bool take_read_mark(const EngineState& state, std::int32_t* mark, std::int32_t m);

/// Sets the state for text read before or not: read text sets read_before and, in read-at-once
/// mode, drops the character delay; unread text clears read_before, stops skipping (unless it is
/// forced) and restores the character delay.
void set_read_outcome(EngineState& state, bool read);

}  // namespace kovra
