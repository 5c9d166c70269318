/*
 * Interprets a scenario block one opcode at a time: dravoli_start_run rebuilds the scene from the
 * save point, then dravoli_run_step picks a handler from a 256-entry table by the opcode byte.
 * Operands are read relative to the opcode, which sits at offset 0, and a handler advances past
 * them when its work is done. An abort from a menu, message, transition or staff roll is handed up
 * at once, so the rest of that handler does not run. Flags live in the game state's word array and
 * are copied to the save point between steps.
 */
#include "core/games/dravoli/dravoli_script.h"

#include <algorithm>
#include <array>

#include "core/effect/in_text_choice.h"
#include "core/effect/line_choice.h"
#include "core/effect/scene_show.h"
#include "core/engine/backlog.h"
#include "core/engine/music_control.h"
#include "core/engine/resources.h"
#include "core/engine/script_step.h"
#include "core/engine/snapshot.h"
#include "core/engine/text_output.h"
#include "core/games/dravoli/dravoli_bookmark.h"
#include "core/games/dravoli/dravoli_commands.h"
#include "core/games/dravoli/dravoli_staff_roll.h"
#include "core/games/dravoli/dravoli_stage.h"
#include "core/games/dravoli/dravoli_state.h"

namespace kovra {
namespace {

constexpr TransitionKind RESTORE_TRANSITION = 4;
// Added to the ending's operand: operand 5 asks play_music for 7.
constexpr std::uint32_t TRACK_OFFSET = 2;
constexpr std::int32_t LAST_ENDING = 103;

ScriptStep op_end(EngineState& state) {
  state.script_position += 1;
  return SCRIPT_ENDS;
}

ScriptStep op_choice(EngineState& state) {
  const std::uint8_t n = script_operand(state, 2);
  const MenuResult chosen = take_script_choice(state, DRAVOLI_MESSAGE_TEXT);
  if (chosen.is_abort()) return step_from(chosen.flow());
  // The page went empty with the choice: the next text dims the picture and opens the window anew.
  state.text_shown = false;
  // A line outside 1..n (auto mode taking with nothing highlighted) takes option 1.
  const std::uint64_t k = option_or_first(chosen.value(), n);
  // Option k has its two operands at 3 + 2k and 4 + 2k. With n = 2 and k = 2 the backlog number is
  // at 7 and the distance at 8; the distance counts from 3 + 2n, here 7, so a distance of 10 lands
  // 17 bytes after the opcode.
  push_backlog_entry(state, script_operand(state, 3 + 2 * k));
  return advance_script(state, 3 + 2 * std::uint64_t{n} + script_operand(state, 4 + 2 * k));
}

ScriptStep op_select_point(EngineState& state) {
  dravoli_capture_select_point(state);
  return advance_script(state, 1);
}

// Skips forward by operand 3 when the comparison matches WHEN_EQUAL, counted from the end of the
// 4-byte command: a distance of 10 moves 14 bytes. An operand that names no flag reads as 0, so it
// equals a compared value of 0.
template <bool WHEN_EQUAL>
ScriptStep op_flag_branch(EngineState& state) {
  const bool equal = dravoli_read_flag(dravoli_game(state).vars, script_operand(state, 1)) == script_operand(state, 2);
  return advance_script(state, equal == WHEN_EQUAL ? 4 + std::uint64_t{script_operand(state, 3)} : 4);
}

ScriptStep op_flag_set(EngineState& state) {
  dravoli_write_flag(dravoli_game(state).vars, script_operand(state, 1), script_operand(state, 2));
  return advance_script(state, 3);
}

ScriptStep op_message(EngineState& state) {
  const FlowCode r = dravoli_run_message(state, script_operand(state, 1));
  if (!r.goes_on()) return step_from(r);
  return advance_script(state, 2);
}

ScriptStep op_nothing(EngineState& state) { return advance_script(state, 1); }

ScriptStep op_ending(EngineState& state) {
  play_music(state, script_operand(state, 1) + TRACK_OFFSET);
  state.music_loop = false;
  // An abort here returns before the save point is reset and the bookmark written, and the script
  // stays on this opcode.
  const FlowCode r = dravoli_staff_roll(state);
  if (!r.goes_on()) return step_from(r);
  dravoli_ending_save_point(state);
  save_dravoli_bookmark(state);
  return advance_script(state, 2);
}

// Whether the 68 words from the first ending flag (ending flags, flags, save-point flags 0..22)
// are all 0.
bool ending_range_clear(const DravoliVars& vars) {
  const auto first = vars.begin() + ENDING_FLAG_BASE;
  return std::all_of(first, first + 68, [](std::int32_t w) { return w == 0; });
}

ScriptStep op_ending_flag(EngineState& state) {
  DravoliVars& vars = dravoli_game(state).vars;
  const std::int32_t e = script_operand(state, 1);
  // A larger operand marks nothing, but the check below still runs and the script still moves on
  // by 2.
  if (e <= LAST_ENDING) vars[ENDING_FLAG_BASE + static_cast<std::size_t>(e)] = 1;
  // Flag 's' is raised when the 68 words from the first ending flag (ending flags, flags, save-point
  // flags 0..22) are all 0 after the marking.
  if (ending_range_clear(vars)) vars[FLAG_S] = 1;
  return advance_script(state, 2);
}

// Takes each byte without a handler of its own. The script position is not touched here, so any
// advance is left to the dispatcher; code 1 without an abort ends the run.
ScriptStep op_command(EngineState& state) {
  const DravoliCommandResult result = dravoli_dispatch_command(state, nullptr, false);
  if (result.abort) return ScriptStep{true, FlowCode(result.code)};
  return result.code == 1 ? SCRIPT_ENDS : SCRIPT_NEXT;
}

using OpHandler = ScriptStep (*)(EngineState&);

// The fill comes first so that no entry stays null; with 256 entries an opcode byte can index the
// table without a range check.
constexpr std::array<OpHandler, 256> make_ops() {
  std::array<OpHandler, 256> table{};
  table.fill(op_command);
  table[0x20] = op_end;
  table[0x24] = script_jump;
  table[0x25] = op_choice;
  table[0x27] = op_select_point;
  table[0x41] = op_flag_branch<true>;
  table[0x42] = op_flag_branch<false>;
  table[0x4B] = op_flag_set;
  table[0x51] = op_message;
  table[0x52] = op_nothing;
  table[0x94] = op_nothing;
  table[0x95] = op_ending;
  table[0x96] = op_ending_flag;
  return table;
}

constexpr std::array<OpHandler, 256> OPS = make_ops();

void load_saved_picture(EngineState& state, const ScenePoint& point) {
  switch (point.bg_type) {
    case 0:
      dravoli_load_vis(state, point.bg_no);
      break;
    case 1:
      dravoli_load_hvs(state, point.bg_no);
      break;
    default:
      dravoli_load_background(state, point.bg_no);
      break;
  }
  // Every loader above has cleared the sprite layer.
  for (std::size_t slot = 0; slot < point.character_no.size(); ++slot) {
    if (point.character_no[slot] != DRAVOLI_NO_CHARACTER) {
      dravoli_load_sprite(state, point.character_no[slot], static_cast<std::int32_t>(slot));
    }
  }
}

// Leaves the same scene as dravoli_load_background with number 0: fill byte, preset 0, effects
// off, no sprites.
void blank_scene(EngineState& state) {
  DravoliVars& vars = dravoli_game(state).vars;
  state.bg_type = 2;
  state.bg_no = 0;
  vars[CHANGE_PALETTE_VAR] = 0;
  vars[REVERSE_PALETTE_VAR] = 0;
  IndexedImage& bg = state.background;
  std::fill(bg.pixels.begin(), bg.pixels.end(), bg.fill);
  bg.transparent = -1;
  bg.palette_count = 16;
  std::copy(DRAVOLI_PALETTE_PRESETS[0].begin(), DRAVOLI_PALETTE_PRESETS[0].end(), bg.palette.begin());
  dravoli_clear_sprite_layer(state);
}

}  // namespace

// Works from a copy of the save point, so later changes to the state cannot alter what is being
// restored. An abort in the transition returns before the music is queued and the flags are copied
// back.
FlowCode dravoli_start_run(EngineState& state) {
  const ScenePoint point = state.save_point;
  start_at_save_point(state, point);
  state.text_shown = false;
  // Number 0 means no picture for each scene type, so a V or H scene with number 0 is blanked too.
  if (point.bg_no != 0) {
    load_saved_picture(state, point);
    const FlowCode r = show_with_transition(state, RESTORE_TRANSITION);
    if (!r.goes_on()) return r;
  } else {
    blank_scene(state);
  }
  // Starts with the script's next scene shown with a transition.
  queue_save_point_music(state, point);
  dravoli_start_run_flags(state);
  return FLOW_GO_ON;
}

ScriptStep dravoli_run_step(EngineState& state) {
  // Must precede the opcode: the save point then holds the flags as the previous step left them,
  // not as this one changes them.
  if (state.save_point_pending) dravoli_refresh_save_point(state);
  const std::uint8_t op = fetch_script_opcode(state);
  return OPS[op](state);
}

FlowCode dravoli_run_block(EngineState& state) {
  const FlowCode started = dravoli_start_run(state);
  if (!started.goes_on()) return started;
  return run_script_steps(state, dravoli_run_step);
}

}  // namespace kovra
