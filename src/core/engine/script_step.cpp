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

ScriptStep script_jump(EngineState& state) {
  load_scenario_block(state, script_operand(state, 1), script_operand(state, 2));
  return SCRIPT_NEXT;
}

void start_at_save_point(EngineState& state, const ScenePoint& point) {
  load_scenario_block(state, point.scn, static_cast<std::uint32_t>(point.blk));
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
  const std::uint64_t noted = std::min<std::uint64_t>(position, std::numeric_limits<std::int64_t>::max());
  push_recent_op(state, position, op);
  note_step_progress(*state.progress, state.scn, state.blk, static_cast<std::int64_t>(noted), op);
  count_step_without_frame(state, position, op);
}

void count_step_without_frame(EngineState& state, std::uint64_t position, std::uint8_t op) {
  if (++state.steps_without_frame <= MAX_STEPS_WITHOUT_FRAME) return;
  const std::string what =
      fmt::format("script ran {} steps without a frame: scn={} blk={} offset=0x{:x} opcode=0x{:02x}",
                  MAX_STEPS_WITHOUT_FRAME, state.scn, state.blk, position, op);
  log_message(1, what);
  throw EngineFault(what);
}

std::uint8_t fetch_script_opcode(EngineState& state) {
  state.wait_kind = WaitKind::SCRIPT;
  const std::uint64_t position = state.script_position;
  const std::uint8_t op = position < state.script.size() ? state.script[position] : 0;
  note_script_step(state, op);
  return op;
}

FlowCode run_script_steps(EngineState& state, ScriptStep (*step)(EngineState&)) {
  for (;;) {
    const ScriptStep s = step(state);
    if (s.end) return s.code;
  }
}

}  // namespace kovra
