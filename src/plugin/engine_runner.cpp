/*
 * Supplies the function that runs the engine for one game kind and folds its two ways of failing,
 * a startup error and a fault reported with the outcome, into one optional text, which stays empty
 * otherwise.
 */
#include <fmt/format.h>

#include "core/effect/game_loop.h"
#include "core/games/game_registry.h"
#include "plugin/runtime.h"

namespace kovra {

EngineRunner default_engine_runner() {
  return [](GameKind game, const EngineStartup& startup, HostServices& host,
            std::shared_ptr<StepProgress> progress,
            const EngineEndHandler& on_end) -> std::optional<std::string> {
    const EngineOutcome outcome =
        run_engine(game_profile(game), game_hooks(game), startup, host, std::move(progress), on_end);
    if (!outcome.ok()) return startup_error_text(outcome.error());
    if (outcome.value().fault) return fmt::format("engine panic: {}", *outcome.value().fault);
    return std::nullopt;
  };
}

}  // namespace kovra
