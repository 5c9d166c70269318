#pragma once
// The second game's reading back and reporting: one backlog page, and the digest of its variables
// that every state snapshot carries.

#include <cstdint>

#include "core/engine/engine_state.h"
#include "core/games/dravoli/dravoli_state.h"

namespace kovra {

/// Draws backlog entry n (when it lies below both the backlog's length and its cursor) on the
/// current page, replayed, with the older and newer markers; 255 or the text's abort code.
FlowCode dravoli_show_backlog_page(EngineState& state, std::int32_t entry);

/// Flags 0..27 as registers; siori_no, endings seen and the two colour words as named values;
/// the read marks as the seen flags.
StateDigest dravoli_state_digest(const DravoliGameState& game);

}  // namespace kovra
