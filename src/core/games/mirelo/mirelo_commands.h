#pragma once
// The first game's side of the host: the command strings the host sends, and the digest of the
// game's flags, bookmark slot and read marks that every state snapshot carries.

#include <string_view>

#include "core/engine/engine_state.h"

namespace kovra {

/// "save", "load" (the current slot's bookmark), "image" (hide the text until the player acts),
/// "select" (skip read text) and "before" (back to the last choice's save point). Any other text
/// does nothing. 255, or the abort code of a frame while the text is hidden.
FlowCode mirelo_host_command(EngineState& state, std::string_view command);

/// A new digest: the 14 live flags as registers, ("siori_no", slot), and the read-mark summary.
StateDigest mirelo_state_digest(const EngineState& state);

}  // namespace kovra
