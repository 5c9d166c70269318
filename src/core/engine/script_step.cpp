/*
 * Steps byte-code scenarios and bounds how long they may run without a frame. run_script_steps
 * calls one step function again and again; a fetch notes the opcode in the recent-op ring and the
 * shared progress record, then counts it. Because the note comes before the count, a fault raised
 * by the count can name the very opcode that went over the bound. Script steps and text steps have
 * separate counters, and both lead to the same stop check and the same fault.
 */
#include "core/engine/script_step.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "core/engine/resources.h"
#include "core/engine/snapshot.h"
#include "core/engine/text_output.h"
#include "core/log/log.h"

namespace kovra {

namespace {

// Reading the stop costs next to nothing, but once in a while is soon enough for a host that waits.
void check_stop(const EngineState& state, std::uint64_t count) {
  // Callers pass a count already raised, so the first check falls on step 4096 and the next on
  // 8192. Relaxed order is enough, as the flag alone decides and no other data is read on its
  // strength.
  constexpr std::uint64_t STOP_CHECK_COUNT = 4096;
  if (count % STOP_CHECK_COUNT == 0 && state.progress->stop.load(std::memory_order_relaxed)) throw EngineStopped{};
}

// Logs and raises the fault of a count past its bound ("script ran 10 opcodes"), naming the script
// opcode last noted.
[[noreturn]] void frameless_fault(const EngineState& state, const std::string& what_ran) {
  RecentOp op{state.script_position, state.scn, state.blk,
              state.script_position < state.script.size() ? state.script[state.script_position] : std::uint8_t{0}};
  // The newest noted opcode is preferred to the byte at the position, which a handler or text
  // command may have moved since the note.
  if (state.recent_ops.count != 0) op = state.recent_ops.in_order().back();
  const std::string what = fmt::format("{} without a frame: scn={} blk={} offset=0x{:x} opcode=0x{:02x}", what_ran,
                                       op.scn, op.blk, op.offset, op.opcode);
  log_message(1, what);
  throw EngineFault(what);
}

}  // namespace

ScriptStep script_jump(EngineState& state) {
  // Both operands are read before the load replaces the script. The load also sets the position,
  // so advancing here as other opcodes do would skip the start of the new block.
  load_scenario_block(state, script_operand(state, 1), script_operand(state, 2));
  return SCRIPT_NEXT;
}

void start_at_save_point(EngineState& state, const ScenePoint& point) {
  load_scenario_block(state, point.scn, static_cast<std::uint32_t>(point.blk));
  // Signed 64-bit arithmetic lets a negative offset work: block start 100 with offset -120 gives
  // -20, which becomes 0 instead of wrapping to a huge position.
  const std::int64_t position = static_cast<std::int64_t>(state.block_start) + point.scn_offset;
  state.script_position = position > 0 ? static_cast<std::uint64_t>(position) : 0;
  clear_text_page(state);
}

void queue_save_point_music(EngineState& state, const ScenePoint& point) {
  if (point.current_music == 0) return;
  state.queued_track = static_cast<std::uint32_t>(point.current_music);
  state.queued_track_loop = true;
}

void note_script_step(EngineState& state, std::uint8_t op) {
  const std::uint64_t position = state.script_position;
  // The progress record holds a signed offset, so a larger position is capped there; the ring gets
  // it unchanged.
  const std::uint64_t noted = std::min<std::uint64_t>(position, std::numeric_limits<std::int64_t>::max());
  push_recent_op(state, position, op);
  note_step_progress(*state.progress, state.scn, state.blk, static_cast<std::int64_t>(noted), op);
  count_step_without_frame(state);
}

void count_step_without_frame(EngineState& state) {
  const std::uint64_t steps = ++state.steps_without_frame;
  check_stop(state, steps);
  // A bound of 1000 lets 1000 steps pass and faults on step 1001. Zero does not mean unlimited
  // here: the first step would fault.
  if (steps > state.max_steps_without_frame) {
    frameless_fault(state, fmt::format("script ran {} opcodes", state.max_steps_without_frame));
  }
}

void count_text_without_frame(EngineState& state) {
  const std::uint64_t steps = ++state.text_without_frame;
  check_stop(state, steps);
  // Zero switches this bound off, but the stop check above still runs.
  if (state.max_text_without_frame != 0 && steps > state.max_text_without_frame) {
    frameless_fault(state, fmt::format("message text ran {} steps", state.max_text_without_frame));
  }
}

std::uint8_t fetch_script_opcode(EngineState& state) {
  state.wait_kind = WaitKind::SCRIPT;
  const std::uint64_t position = state.script_position;
  // The position stays on the opcode, so operand 1 is the byte after it.
  const std::uint8_t op = position < state.script.size() ? state.script[position] : 0;
  note_script_step(state, op);
  return op;
}

FlowCode run_script_steps(EngineState& state, ScriptStep (*step)(EngineState&)) {
  for (;;) {
    // The loop has no limit of its own. A step that never ends the run is broken off only by an
    // exception, so step functions must count themselves, as fetch_script_opcode does.
    const ScriptStep s = step(state);
    if (s.end) return s.code;
  }
}

}  // namespace kovra
