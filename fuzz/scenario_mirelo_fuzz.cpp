// Mirelo's scenario files: loaded at any block and run for a bounded number of steps.

#include "core/games/mirelo/mirelo_hooks.h"
#include "core/games/mirelo/mirelo_script.h"
#include "core/games/mirelo/mirelo_state.h"
#include "scenario_harness.h"

using namespace kovra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet_log();
  static fuzz::ScenarioHarness harness(
      {&MIRELO_PROFILE, &mirelo_game_hooks(), mirelo_start_run, mirelo_run_step,
       fuzz::copy_game_part<MireloGameState>},
      {});
  harness.run(data, size);
  return 0;
}
