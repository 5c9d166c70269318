// Palvane's scenario files: loaded at any block and run for a bounded number of steps, on a game
// part prepared once the way the game's start-up prepares it (calendar pictures, petal sprites
// from a stand-in executable, character palettes) and copied for every input.

#include <fstream>

#include "core/games/palvane/palvane_hooks.h"
#include "core/games/palvane/palvane_script.h"
#include "core/games/palvane/palvane_state.h"
#include "scenario_harness.h"
#include "support/executable_writer.h"
#include "support/picture_writer.h"

using namespace kovra;

namespace {

PalvaneCursor cursor;

FlowCode start_run(EngineState& state) {
  cursor = PalvaneCursor{};
  return palvane_start_run(state);
}

ScriptStep run_step(EngineState& state) { return palvane_run_step(state, cursor); }

fuzz::ScenarioData palvane_data() {
  fuzz::ScenarioData data;
  test::Qk2Picture picture;
  picture.width = 8;
  picture.height = 8;
  picture.palette = {{0, 0, 0}, {255, 255, 255}};
  picture.pixels.assign(64, 1);
  for (const char* name : {"CBAK.QK2", "CBAK_00.QK2", "CBAK_01.QK2", "CBAK_02.QK2", "CBAK_03.QK2", "CBAK_04.QK2",
                           "CBAK_05.QK2"}) {
    data.main_archive.push_back({name, test::write_qk2(picture)});
  }
  data.main_archive.push_back({"CHR_PAL.DAT", std::vector<std::uint8_t>(720 * 4, 7)});
  data.game_root = fuzz::scratch_dir("kovra-fuzz-game").string();
  const auto exe = test::write_petal_executable(400, 100, 200, 202);
  std::ofstream(std::filesystem::path(data.game_root) / "gosr3.exe", std::ios::binary)
      .write(reinterpret_cast<const char*>(exe.data()), static_cast<std::streamsize>(exe.size()));
  return data;
}

fuzz::ScenarioHarness& harness() {
  static fuzz::ScenarioHarness h(
      {&PALVANE_PROFILE, &palvane_game_hooks(), start_run, run_step, fuzz::copy_game_part<PalvaneGameState>},
      palvane_data());
  static const bool prepared = [] {
    fuzz::check(palvane_game_hooks().prepare(h.state()).goes_on(), "the start-up preparation succeeds");
    h.set_fresh_part(GamePart::make(PalvaneGameState(palvane_game(h.state()))));
    return true;
  }();
  (void)prepared;
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet_log();
  harness().run(data, size);
  return 0;
}
