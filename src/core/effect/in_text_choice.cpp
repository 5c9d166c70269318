#include "core/effect/in_text_choice.h"

#include "core/effect/line_choice.h"
#include "core/engine/backlog.h"
#include "core/engine/script_step.h"

namespace kovra {

FlowCode run_message_text(EngineState& state, const MessageText& text, std::int32_t m) {
  text.mark_read(state, m);
  const FlowCode r = text.write_text(state, m);
  if (!r.goes_on()) return r;
  push_backlog_entry(state, m);
  return FLOW_GO_ON;
}

FlowCode write_option_line(EngineState& state, const MessageText& text, std::int32_t line, std::int32_t m) {
  state.link_id = line;
  text.mark_read(state, m);
  const FlowCode r = text.write_text(state, m);
  if (!r.goes_on()) state.link_id = 0;
  return r;
}

MenuResult take_option_line(EngineState& state, std::int32_t n) {
  state.link_id = 0;
  // Every game's choice opcode takes its line here and nowhere else: what a pick means to the
  // choice (a line, or a code passed up) is decided in this one place.
  return choose_text_line(state, n);
}

MenuResult take_script_choice(EngineState& state, const MessageText& text) {
  const std::uint8_t n = script_operand(state, 2);
  FlowCode r = run_message_text(state, text, script_operand(state, 1));
  if (!r.goes_on()) return MenuResult::of_abort(r);
  for (std::uint32_t k = 0; k < n; ++k) {
    r = write_option_line(state, text, static_cast<std::int32_t>(k + 1), script_operand(state, 3 + 2 * k));
    if (!r.goes_on()) return MenuResult::of_abort(r);
  }
  return take_option_line(state, n);
}

std::size_t option_or_first(std::int32_t line, std::size_t n) {
  return line >= 0 && static_cast<std::size_t>(line) < n ? static_cast<std::size_t>(line) : 0;
}

}  // namespace kovra
