// Mirelo's scenario files: loaded at any block and run for a bounded number of steps.

#include "core/games/game_registry.h"
#include "core/games/mirelo/mirelo_script.h"
#include "scenario_harness.h"

using namespace kovra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet_log();
  static fuzz::ScenarioHarness harness(
      {&MIRELO_PROFILE, &game_hooks(GameKind::MIRELO), mirelo_start_run, mirelo_run_step,
       game_hooks(GameKind::MIRELO).new_game_part},
      {});
  harness.run(data, size);
  return 0;
}
