#pragma once
// The whole life of one running game on the engine thread: start-up, then logo, opening with
// title, and scenario runs and the title in turn, until a hook's FlowCode ends the game.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/engine/engine_state.h"
#include "core/engine/startup.h"
#include "util/result.h"

namespace kovra {

/// Receives the final snapshot of the game and whether a fault ended it. Called at most once.
using FaultHandler = std::function<void(StateSnapshot snapshot, bool faulted)>;

/// The game ran and ended: `fault` holds the fault's message when a fault ended it (the runtime
/// shows "engine panic: {}"), nothing after a normal end.
struct EngineFinished {
  std::optional<std::string> fault;
};

/// Finished, or the start-up failure, for which no host call was made and the handler was not
/// called.
using EngineOutcome = Result<EngineFinished, StartupError>;

/// Runs the game until it ends; blocks the calling thread. Every fault of the game's sequence is
/// caught: the handler gets the snapshot of that moment marked as a fault, and the message comes
/// back in the outcome. A fault during start-up also comes back as a finished outcome with its
/// message, without a handler call (there is no game to describe yet). The game is the profile and
/// hook table its starter picked. Never throws.
EngineOutcome run_engine(const GameProfile& profile, const GameHooks& hooks, const EngineStartup& startup,
                         HostServices& host, std::shared_ptr<StepProgress> progress,
                         const FaultHandler& fault_handler);

/// The save point of a direct start in scenario `scn`: block 1, no characters, no music.
ScenePoint direct_start_point(std::int32_t scn);

}  // namespace kovra
