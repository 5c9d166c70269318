/*
 * Compares message numbers with a stored mark and turns the outcome into skip and delay flags.
 */
#include "core/engine/read_mark.h"



namespace kovra {

bool take_read_mark(const EngineState& state, std::int32_t* mark, std::int32_t m) {
  if (state.all_text_read) return true;
  if (mark == nullptr) return false;
  // With a mark of 5, message 7 is unread and raises it to 8, so 5 and 6 count as read afterwards.
  if (m < *mark) return true;
  *mark = m + 1;
  return false;
}

void set_read_outcome(EngineState& state, bool read) {
  if (read) {
    state.read_before = true;
    if (state.read_at_once) state.no_char_delay = true;
  } else {
    state.read_before = false;
    if (!state.force_skip) state.skip = false;
    state.no_char_delay = false;
  }
}

}  // namespace kovra
