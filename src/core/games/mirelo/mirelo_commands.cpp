/*
 * Carries out the host's text commands on the game state and sums that state up for snapshots.
 * Commands that change state finish at once and return FLOW_GO_ON, while "image" hands back
 * whatever code its wait ended with. The digest only reads, and covers the live flags, not their
 * save-point or select-point copies.
 */
#include "core/games/mirelo/mirelo_commands.h"

#include <algorithm>

#include "core/effect/click_wait.h"
#include "core/games/mirelo/mirelo_bookmark.h"
#include "core/games/mirelo/mirelo_state.h"

namespace kovra {

FlowCode mirelo_host_command(EngineState& state, std::string_view command) {
  if (command == "save") {
    save_mirelo_bookmark(state);
  } else if (command == "load") {
    load_mirelo_bookmark(state);
  } else if (command == "image") {
    return show_picture_until_input(state);
  } else if (command == "select") {
    // Skipping runs only through text read before.
    if (state.read_before) state.skip = true;
  } else if (command == "before") {
    // The point and its flags belong together and must be copied as a pair. The bookmark file
    // stays as it is until a save.
    MireloGameState& game = mirelo_game(state);
    state.save_point = state.select_point;
    game.savepoint_flags = game.selectpoint_flags;
  }
  return FLOW_GO_ON;
}

StateDigest mirelo_state_digest(const EngineState& state) {
  const MireloGameState& game = mirelo_game(state);
  StateDigest digest;
  digest.registers.assign(game.flags.begin(), game.flags.end());
  digest.named_values.emplace_back("siori_no", game.siori_no);
  digest.seen_total = MIRELO_SEEN_FLAGS;
  // Any nonzero mark counts, including the -1 that a short bookmark leaves. A mark going from 1 to
  // 2 keeps this count but shows in the digest below.
  digest.seen_count = static_cast<std::uint64_t>(
      std::count_if(game.seen_flag.begin(), game.seen_flag.end(), [](std::int32_t mark) { return mark != 0; }));
  digest.seen_digest = fnv1a64_words(game.seen_flag.data(), game.seen_flag.size());
  digest.registers_digest = fnv1a64_words(game.flags.data(), game.flags.size());
  return digest;
}

}  // namespace kovra
