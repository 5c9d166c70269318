#pragma once
// The page the backlog shows for one entry, as the games draw it: the entry's message replayed
// without waits, with the markers that lead to the older and the newer entry.

#include <cstdint>
#include <string_view>

#include "core/engine/engine_state.h"

namespace kovra {

/// Replays message `message` of the loaded block onto the page; 255 or the text's abort code.
using BacklogReplay = FlowCode (*)(EngineState& state, std::int32_t message);

/// Empties the page and composes; for an entry below the backlog position, loads its block (a
/// loader fault propagates) and replays its message; then puts `older` at column 25 of row 0
/// (link 1) and `newer` at column 25 of row 11 (link 2). 255, or the replay's abort code with no
/// markers drawn.
FlowCode show_backlog_entry_page(EngineState& state, std::int32_t entry, BacklogReplay replay, std::string_view older,
                                 std::string_view newer);

}  // namespace kovra
