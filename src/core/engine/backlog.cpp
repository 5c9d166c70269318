#include "core/engine/backlog.h"

#include <algorithm>
#include <limits>

#include "core/engine/compose.h"
#include "core/engine/frame_tick.h"
#include "core/engine/resources.h"
#include "core/engine/text_output.h"

namespace kovra {
namespace {

// Link ids of the two markers the page hook writes.
constexpr std::int32_t MARKER_UP = 1;
constexpr std::int32_t MARKER_DOWN = 2;

struct Remembered {
  std::int32_t scn = 0;
  std::int32_t blk = 0;
  bool no_char_delay = false;
  std::uint64_t script_position = 0;
  std::uint64_t block_start = 0;
};

std::int32_t clip32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

FlowCode show_entry(EngineState& state, std::int64_t entry) {
  state.selection = 0;
  const FlowCode r = state.hooks->show_backlog_page(state, clip32(entry));
  if (r.goes_on()) update_hover(state);
  return r;
}

void leave_backlog(EngineState& state, const Remembered& kept) {
  state.click = state.cancel = state.up = state.down = state.pointer_moved = false;
  // The marker under the pointer was the backlog's selection, not a link of the page it returns to.
  state.selection = 0;
  state.no_char_delay = kept.no_char_delay;
  load_scenario_block(state, kept.scn, static_cast<std::uint32_t>(kept.blk));
  // The block may now start elsewhere in the reloaded file; keep the same distance into it.
  const std::int64_t position = static_cast<std::int64_t>(kept.script_position) +
                                (static_cast<std::int64_t>(state.block_start) -
                                 static_cast<std::int64_t>(kept.block_start));
  state.script_position = static_cast<std::uint64_t>(std::max<std::int64_t>(position, 0));
  make_page_current(state, 0);
  compose_frame(state);
}

FlowCode abort_backlog(EngineState& state, FlowCode code) {
  make_page_current(state, 0);
  return code;
}

// The markers act as the keys: a click on "↑" is an up input, on "↓" a down input.
void click_to_key(EngineState& state) {
  if (state.selection == MARKER_UP) state.up = true;
  if (state.selection == MARKER_DOWN) state.down = true;
  state.click = false;
}

}  // namespace

void push_backlog_entry(EngineState& state, std::int32_t message) {
  const std::int32_t position = std::max(state.backlog_position, 0);
  const BacklogEntry entry{state.scn, state.blk, message};
  const auto p = static_cast<std::size_t>(position);
  if (p < state.backlog.size()) {
    state.backlog[p] = entry;
  } else {
    state.backlog.push_back(entry);
  }
  state.backlog_position = clip32(static_cast<std::int64_t>(state.backlog_position) + 1);
}

FlowCode view_backlog(EngineState& state) {
  const Remembered kept{state.scn, state.blk, state.no_char_delay, state.script_position,
                        state.block_start};
  const std::int64_t count = state.backlog_position;
  state.no_char_delay = true;
  make_page_current(state, 1);
  clear_text_page(state);
  state.click = state.up = state.down = state.pointer_moved = false;

  std::int64_t i = count - 1;
  FlowCode r = show_entry(state, i);
  if (!r.goes_on()) return abort_backlog(state, r);
  for (;;) {
    r = frame_tick(state, true);
    if (!r.goes_on()) return abort_backlog(state, r);
    if (state.cancel) {
      leave_backlog(state, kept);
      return FLOW_GO_ON;
    }
    if (state.pointer_moved) {
      update_hover(state);
      state.pointer_moved = false;
    }
    if (state.click) click_to_key(state);
    if (state.up) {
      if (i > 0) {
        r = show_entry(state, --i);
        if (!r.goes_on()) return abort_backlog(state, r);
      }
      state.up = false;
    }
    if (state.down) {
      if (i < count - 1) {
        r = show_entry(state, ++i);
        if (!r.goes_on()) return abort_backlog(state, r);
      } else {
        // Past the newest entry: leave on the next pass.
        state.cancel = true;
      }
      state.down = false;
    }
  }
}

}  // namespace kovra
