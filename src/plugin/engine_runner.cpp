#include <fmt/format.h>

#include "core/engine/game_loop.h"
#include "plugin/runtime.h"

namespace kovra {

EngineRunner default_engine_runner() {
  return [](GameKind game, const EngineStartup& startup, HostServices& host,
            std::shared_ptr<StepProgress> progress,
            const EngineEndHandler& on_end) -> std::optional<std::string> {
    const EngineOutcome outcome = run_engine(game, startup, host, std::move(progress), on_end);
    if (!outcome.ok()) return startup_error_text(outcome.error());
    if (outcome.value().fault) return fmt::format("engine panic: {}", *outcome.value().fault);
    return std::nullopt;
  };
}

}  // namespace kovra
