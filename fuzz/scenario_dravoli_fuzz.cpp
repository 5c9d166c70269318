// Dravoli's scenario files: loaded at any block and run for a bounded number of steps.

#include "core/games/dravoli/dravoli_hooks.h"
#include "core/games/dravoli/dravoli_script.h"
#include "core/games/dravoli/dravoli_state.h"
#include "scenario_harness.h"

using namespace kovra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet_log();
  static fuzz::ScenarioHarness harness(
      {&DRAVOLI_PROFILE, &dravoli_game_hooks(), dravoli_start_run, dravoli_run_step,
       fuzz::copy_game_part<DravoliGameState>},
      {});
  harness.run(data, size);
  return 0;
}
