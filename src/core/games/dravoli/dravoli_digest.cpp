#include "core/games/dravoli/dravoli_digest.h"

#include <algorithm>

#include "core/engine/compose.h"
#include "core/engine/resources.h"
#include "core/engine/text_output.h"
#include "core/games/dravoli/dravoli_commands.h"

namespace kovra {
namespace {

constexpr std::int32_t MARKER_COLUMN = 25;
constexpr std::int32_t OLDER_ROW = 0;
constexpr std::int32_t NEWER_ROW = 11;
constexpr std::uint32_t OLDER_LINK = 1;
constexpr std::uint32_t NEWER_LINK = 2;

void put_marker(EngineState& state, std::int32_t row, std::string_view text, std::uint32_t link) {
  TextPage& page = state.page();
  page.cursor_col = MARKER_COLUMN;
  page.cursor_row = row;
  put_string(state, text, link);
}

}  // namespace

FlowCode dravoli_show_backlog_page(EngineState& state, std::int32_t entry) {
  clear_text_page(state);
  state.text_shown = false;
  compose_frame(state);
  const auto n = static_cast<std::int64_t>(entry);
  if (n >= 0 && n < static_cast<std::int64_t>(state.backlog.size()) && n < state.backlog_position) {
    const BacklogEntry shown = state.backlog[static_cast<std::size_t>(n)];
    load_scenario_block(state, shown.scn, static_cast<std::uint32_t>(shown.blk));
    const FlowCode r = dravoli_run_text(state, dravoli_message_offset(state, shown.message), true);
    if (!r.goes_on()) return r;
  }
  put_marker(state, OLDER_ROW, "↑", OLDER_LINK);
  put_marker(state, NEWER_ROW, "↓", NEWER_LINK);
  return FLOW_GO_ON;
}

StateDigest dravoli_state_digest(const DravoliGameState& game) {
  const DravoliVars& vars = game.vars;
  StateDigest digest;
  digest.registers.assign(vars.begin() + FLAG_BASE, vars.begin() + FLAG_BASE + FLAG_COUNT);
  const auto endings = std::count_if(vars.begin() + ENDING_FLAG_BASE, vars.begin() + ENDING_FLAG_BASE + ENDING_FLAG_COUNT,
                                     [](std::int32_t w) { return w != 0; });
  digest.named_values = {{"siori_no", game.siori_no},
                         {"endings_seen", static_cast<std::int32_t>(endings)},
                         {"change_palette", vars[CHANGE_PALETTE_VAR]},
                         {"reverse_palette", vars[REVERSE_PALETTE_VAR]}};
  digest.seen_total = READ_MARK_COUNT;
  digest.seen_count = static_cast<std::uint64_t>(
      std::count_if(vars.begin(), vars.begin() + READ_MARK_COUNT, [](std::int32_t w) { return w != 0; }));
  digest.seen_digest = fnv1a64_words(vars.data(), READ_MARK_COUNT);
  digest.registers_digest = fnv1a64_words(digest.registers.data(), digest.registers.size());
  return digest;
}

}  // namespace kovra
