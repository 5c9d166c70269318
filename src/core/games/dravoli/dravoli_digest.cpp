/*
 * Replays backlog entries and condenses the game's variables into a state digest.
 */
#include "core/games/dravoli/dravoli_digest.h"

#include <algorithm>

#include "core/engine/backlog_page.h"
#include "core/games/dravoli/dravoli_commands.h"

namespace kovra {
namespace {

// The `true` asks for replay, so a message read back lays out its text without running its picture
// or music commands again.
FlowCode replay_message(EngineState& state, std::int32_t message) {
  return dravoli_run_text(state, dravoli_message_offset(state, message), true);
}

}  // namespace

FlowCode dravoli_show_backlog_page(EngineState& state, std::int32_t entry) {
  state.text_shown = false;
  return show_backlog_entry_page(state, entry, replay_message, "↑", "↓");
}

StateDigest dravoli_state_digest(const DravoliGameState& game) {
  const DravoliVars& vars = game.vars;
  StateDigest digest;
  // A copy, so the digest stays as it was when the variables change later.
  digest.registers.assign(vars.begin() + FLAG_BASE, vars.begin() + FLAG_BASE + FLAG_COUNT);
  // Counts words that are not zero rather than adding them up: a flag holding 2 is still one
  // ending.
  const auto endings = std::count_if(vars.begin() + ENDING_FLAG_BASE, vars.begin() + ENDING_FLAG_BASE + ENDING_FLAG_COUNT,
                                     [](std::int32_t w) { return w != 0; });
  digest.named_values = {{"siori_no", game.siori_no},
                         {"endings_seen", static_cast<std::int32_t>(endings)},
                         {"change_palette", vars[CHANGE_PALETTE_VAR]},
                         {"reverse_palette", vars[REVERSE_PALETTE_VAR]}};
  digest.seen_total = READ_MARK_COUNT;
  digest.seen_count = static_cast<std::uint64_t>(
      std::count_if(vars.begin(), vars.begin() + READ_MARK_COUNT, [](std::int32_t w) { return w != 0; }));
  // Hashes the words themselves, so the values and places of the marks matter, not just their
  // count.
  digest.seen_digest = fnv1a64_words(vars.data(), READ_MARK_COUNT);
  // Needs the registers filled in above.
  digest.registers_digest = fnv1a64_words(digest.registers.data(), digest.registers.size());
  return digest;
}

}  // namespace kovra
