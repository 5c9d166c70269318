/*
 * Builds the page for one backlog entry: it blanks the page, loads the entry's block, lets the
 * game's callback replay the message, and draws the two markers last.
 */
#include "core/engine/backlog_page.h"

#include "core/engine/compose.h"
#include "core/engine/resources.h"
#include "core/engine/text_output.h"

namespace kovra {
namespace {

constexpr std::int32_t MARKER_COLUMN = 25;

void put_marker(EngineState& state, std::int32_t row, std::string_view text, std::uint32_t link) {
  TextPage& page = state.page();
  page.cursor_col = MARKER_COLUMN;
  page.cursor_row = row;
  put_string(state, text, link);
}

}  // namespace

FlowCode show_backlog_entry_page(EngineState& state, std::int32_t entry, BacklogReplay replay, std::string_view older,
                                 std::string_view newer) {
  clear_text_page(state);
  compose_frame(state);
  // The list can be longer than the position, so both are checked. An empty backlog asks for entry
  // -1 and gets the markers alone.
  if (entry >= 0 && entry < state.backlog_position && static_cast<std::size_t>(entry) < state.backlog.size()) {
    const BacklogEntry shown = state.backlog[static_cast<std::size_t>(entry)];
    load_scenario_block(state, shown.scn, static_cast<std::uint32_t>(shown.blk));
    const FlowCode r = replay(state, shown.message);
    if (!r.goes_on()) return r;
  }
  // view_backlog turns clicks on links 1 and 2 into up and down, so these ids must match its own.
  put_marker(state, 0, older, 1);
  put_marker(state, 11, newer, 2);
  return FLOW_GO_ON;
}

}  // namespace kovra
