#pragma once
// The host commands that the palvane engine handles itself: "image" (the picture without text until
// the player acts), "select" (skip over read text) and "before" (back to the last choice).

#include <string_view>

#include "core/engine/engine_state.h"

namespace kovra {

/// Handles one command text, compared byte for byte; every other text does nothing. 255 when the
/// frame goes on, else the abort code of a frame or fade inside "image". "before" expects the
/// palvane game part in the state (EngineFault otherwise).
FlowCode palvane_host_command(EngineState& state, std::string_view text);

}  // namespace kovra
