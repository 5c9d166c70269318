// Palvane's bookmark and system-file readers: any bytes as a bookmark file, and the same bytes as
// the system file read from a save root, where each stored byte lands in its variable or seen word
// and each missing one reads -1.

#include <fstream>
#include <memory>

#include "bookmark_check.h"
#include "core/games/palvane/palvane_bookmark.h"
#include "core/games/palvane/palvane_hooks.h"
#include "support/engine_state_builder.h"
#include "support/idle_host.h"

using namespace kovra;

namespace {

EngineState& palvane_state() {
  static test::IdleHost host;
  static const std::unique_ptr<EngineState> state = [] {
    EngineStartup startup = test::quick_startup();
    startup.save_root = fuzz::scratch_dir("kovra-fuzz-save").string();
    return test::EngineStateBuilder(PALVANE_PROFILE).hooks(palvane_game_hooks()).startup(startup).build(host);
  }();
  return *state;
}

void check_system_file(std::span<const std::uint8_t> bytes) {
  EngineState& state = palvane_state();
  std::ofstream(palvane_slot_path(state, PALVANE_SYSTEM_SLOT), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  load_palvane_system_file(state);
  const PalvaneGameState& game = palvane_game(state);
  auto stored = [&](std::size_t at) { return at < bytes.size() ? std::int32_t{bytes[at]} : -1; };
  fuzz::check(game.vars[80] == stored(0) && game.vars[81] == stored(1), "system variables from bytes 0 and 1");
  for (std::size_t k = 0; k < game.seen.size(); ++k) {
    fuzz::check(game.seen[k] == static_cast<std::uint32_t>(stored(2 + k)), "seen word k from byte 2 + k");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet_log();
  const std::span<const std::uint8_t> bytes(data, size);
  fuzz::check_bookmark_round_trip<PalvaneVars>(
      bytes, PALVANE_BOOKMARK_SIZE,
      [](std::span<const std::uint8_t> b, ScenePoint& p, PalvaneVars& v) { decode_palvane_bookmark(b, p, v); },
      encode_palvane_bookmark);
  check_system_file(bytes);
  return 0;
}
