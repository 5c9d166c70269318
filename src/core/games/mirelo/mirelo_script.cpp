/*
 * Interprets a scenario one opcode at a time. A run first restores the save point's scene, music
 * and flags, then each step fetches a byte and calls its handler from a 256-entry table. Handlers
 * read operands at offsets counted from the opcode, do their work and only then advance by the
 * instruction's length, so an abort on the way leaves that advance undone. The flags live in the
 * game state in three sets, the live ones and those of the save point and the select point, and
 * each set is copied together with its scene. Messages and choices share one pair of hooks for
 * read marks and text.
 */
#include "core/games/mirelo/mirelo_script.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "core/effect/in_text_choice.h"
#include "core/effect/line_choice.h"
#include "core/effect/scene_show.h"
#include "core/effect/screen_effects.h"
#include "core/effect/staff_roll.h"
#include "core/engine/backlog.h"
#include "core/engine/read_mark.h"
#include "core/engine/resources.h"
#include "core/engine/script_step.h"
#include "core/engine/snapshot.h"
#include "core/engine/text_output.h"
#include "core/games/mirelo/mirelo_bookmark.h"
#include "core/games/mirelo/mirelo_staff_roll.h"
#include "core/games/mirelo/mirelo_stage.h"
#include "core/games/mirelo/mirelo_state.h"
#include "core/games/mirelo/mirelo_text.h"
#include "core/log/log.h"

namespace kovra {
namespace {

constexpr TransitionKind RESTORE_TRANSITION = 4;
constexpr TransitionKind EVENT_TRANSITION = 2;
constexpr TransitionKind SPRITE_TRANSITION = 3;
constexpr TransitionKind RIPPLE_TRANSITION = 6;

// The phase restarts at 0, so each ripple begins at the same point of its wave whatever ran
// before.
void ripple_on(EngineState& state) {
  state.frame_effect = RIPPLE_EFFECT;
  state.wave_phase = 0;
}

void ripple_off(EngineState& state) {
  state.frame_effect.reset();
  state.wave_phase = 0;
}

// Marks message m of the live scenario as read or unread and sets the skip and delay flags by it.
void read_mark_test(EngineState& state, std::int32_t m) {
  const std::int32_t s = state.scn;
  // A scenario number below 0 or beyond the seen-flag array has no mark word. A null pointer is
  // passed on in that case instead of an address outside the array.
  std::int32_t* mark = s >= 0 && static_cast<std::size_t>(s) < MIRELO_SEEN_FLAGS
                           ? &mirelo_game(state).seen_flag[static_cast<std::size_t>(s)]
                           : nullptr;
  set_read_outcome(state, take_read_mark(state, mark, m));
}

FlowCode write_message(EngineState& state, std::int32_t m) {
  return mirelo_run_text(state, mirelo_message_offset(state, static_cast<std::uint32_t>(m)), false);
}

// Handed to both run_message_text and take_script_choice, so plain messages and choices test read
// marks and write text through the same two functions.
constexpr MessageText MESSAGE_TEXT{read_mark_test, write_message};

// Ends the run after logging and noting the opcode. The script position isn't moved, because the
// length of an unknown instruction can't be known.
ScriptStep unknown_opcode(EngineState& state, std::uint8_t op) {
  log_fmt(1, "mirelo: unknown scenario opcode 0x{:02x} at scn={} blk={} offset=0x{:x}", op, state.scn,
          state.blk, state.script_position);
  note_unknown_opcode(state, op);
  return SCRIPT_ENDS;
}

// Moves past its own byte before ending the run, unlike the end of a scenario, which leaves the
// position on the opcode.
ScriptStep op_end_of_block(EngineState& state) {
  state.script_position += 1;
  return SCRIPT_ENDS;
}

ScriptStep op_end_of_scenario(EngineState&) { return SCRIPT_ENDS; }

// LENGTH counts the opcode byte as well, so op_nothing<3> skips two operand bytes without reading
// them.
template <std::uint64_t LENGTH>
ScriptStep op_nothing(EngineState& state) {
  return advance_script(state, LENGTH);
}

// The ripple is taken off only after the message has run through. An abort returns with
// frame_effect still set.
FlowCode ripple_message(EngineState& state, std::uint8_t m) {
  ripple_on(state);
  const FlowCode r = mirelo_run_message(state, m);
  if (!r.goes_on()) return r;
  ripple_off(state);
  return FLOW_GO_ON;
}

// Sub 1 runs the message under the ripple and then erases; sub 2 shows the picture first and then
// runs the message under the ripple. Sub 3 takes x as the choice of animation, 0 for list A and
// anything else for list B, and the remaining value, 4, is a plain message.
FlowCode picture_effect(EngineState& state, std::uint8_t sub, std::uint8_t x) {
  switch (sub) {
    case 1: {
      const FlowCode r = ripple_message(state, x);
      if (!r.goes_on()) return r;
      return mirelo_erase_step(state, RIPPLE_TRANSITION);
    }
    case 2: {
      const FlowCode r = show_with_transition(state, RIPPLE_TRANSITION);
      if (!r.goes_on()) return r;
      return ripple_message(state, x);
    }
    case 3: {
      // Held for the whole play; the state keeps its own handle as well.
      const std::shared_ptr<ImageStepList> list = mirelo_animation_frames(state, x == 0);
      return play_image_steps(state, *list);
    }
    default:
      return mirelo_run_message(state, x);
  }
}

ScriptStep op_picture_effect(EngineState& state) {
  const std::uint8_t sub = script_operand(state, 1);
  // The range is tested here because picture_effect treats every value other than 1 to 3 as a
  // message. Without the test an unknown subcommand would print text.
  if (sub < 1 || sub > 4) {
    log_fmt(1, "mirelo: unknown 0x01 subcommand 0x{:02x} at scn={} blk={} offset=0x{:x}", sub, state.scn,
            state.blk, state.script_position);
    note_unknown_opcode(state, 0x01);
    return SCRIPT_ENDS;
  }
  const ScriptStep step = step_from(picture_effect(state, sub, script_operand(state, 2)));
  return step.end ? step : advance_script(state, 3);
}

ScriptStep op_choice(EngineState& state) {
  const std::uint8_t n = script_operand(state, 2);
  const MenuResult chosen = take_script_choice(state, MESSAGE_TEXT);
  if (chosen.is_abort()) return step_from(chosen.flow());
  // Option s's pair (message, jump) sits at 3 + 2(s - 1). Auto mode taking with nothing
  // highlighted (line -1) takes option 1; a line past n reads its bytes from wherever that lands,
  // 0 outside the script.
  const std::uint64_t pair = 3 + 2 * static_cast<std::uint64_t>(std::max(chosen.value(), 0));
  const std::uint8_t message = script_operand(state, pair);
  const std::uint8_t jump = script_operand(state, pair + 1);
  push_backlog_entry(state, message);
  return advance_script(state, 3 + 2 * std::uint64_t{n} + jump);
}

// Scene and flags are recorded together, so a return to the select point can bring back matching
// values of both.
ScriptStep op_select_point(EngineState& state) {
  MireloGameState& game = mirelo_game(state);
  state.select_point = mirelo_live_scene(state);
  game.selectpoint_flags = game.flags;
  return advance_script(state, 1);
}

// Changes only the loaded layers. No transition runs here, so putting the picture on screen is
// left to a later opcode.
ScriptStep op_background(EngineState& state) {
  mirelo_load_background(state, script_operand(state, 1));
  return advance_script(state, 2);
}

ScriptStep op_show_and_erase(EngineState& state) {
  FlowCode r = mirelo_show_step(state);
  if (!r.goes_on()) return step_from(r);
  r = mirelo_erase_step(state, mirelo_effect_map(script_operand(state, 1)));
  if (!r.goes_on()) return step_from(r);
  return advance_script(state, 2);
}

// load() runs between the two shows, so the first works with the layers as earlier opcodes left
// them and the second with the new picture. An abort in the first returns before anything is
// loaded.
template <typename Load>
ScriptStep show_loaded(EngineState& state, TransitionKind kind, std::uint64_t length, Load&& load) {
  FlowCode r = mirelo_show_step(state);
  if (!r.goes_on()) return step_from(r);
  load();
  r = show_with_transition(state, kind);
  if (!r.goes_on()) return step_from(r);
  return advance_script(state, length);
}

ScriptStep op_hvs(EngineState& state) {
  return show_loaded(state, EVENT_TRANSITION, 2, [&] { mirelo_load_hvs(state, script_operand(state, 1)); });
}

ScriptStep op_sprite(EngineState& state) {
  return show_loaded(state, SPRITE_TRANSITION, 3,
                     [&] { mirelo_load_sprite(state, script_operand(state, 1), script_operand(state, 2)); });
}

// The position is fixed to the centre. The instruction is still three bytes long, so its last byte
// is skipped unread.
ScriptStep op_centre_sprite(EngineState& state) {
  return show_loaded(state, SPRITE_TRANSITION, 3, [&] { mirelo_load_sprite(state, script_operand(state, 1), 'c'); });
}

ScriptStep op_show(EngineState& state) {
  const FlowCode r = show_with_transition(state, mirelo_effect_map(script_operand(state, 1)));
  if (!r.goes_on()) return step_from(r);
  return advance_script(state, 2);
}

// Opcode 0x3D jumps when the flag equals the operand, 0x3E when it differs. The jump counts from
// the end of the four-byte instruction: with a jump byte of 10, a taken branch advances 14 bytes
// and one not taken advances 4.
template <bool WHEN_EQUAL>
ScriptStep op_flag_branch(EngineState& state) {
  const auto slot = mirelo_map_flag_number(state, script_operand(state, 1));
  // A flag number without a slot ends the run with the error's flow code before the flag array is
  // touched.
  if (!slot) return step_from(slot.error());
  const bool equal = mirelo_game(state).flags[*slot] == script_operand(state, 2);
  return advance_script(state, equal == WHEN_EQUAL ? 4 + std::uint64_t{script_operand(state, 3)} : 4);
}

ScriptStep op_flag_set(EngineState& state) {
  const auto slot = mirelo_map_flag_number(state, script_operand(state, 1));
  if (!slot) return step_from(slot.error());
  mirelo_game(state).flags[*slot] = script_operand(state, 2);
  return advance_script(state, 3);
}

ScriptStep op_flag_add(EngineState& state) {
  const auto slot = mirelo_map_flag_number(state, script_operand(state, 1));
  if (!slot) return step_from(slot.error());
  std::int32_t& flag = mirelo_game(state).flags[*slot];
  // The sum is formed unsigned, so it wraps at 32 bits, where signed overflow would be undefined.
  // The operand is a byte from 0 to 255, so one instruction can't subtract.
  flag = static_cast<std::int32_t>(static_cast<std::uint32_t>(flag) + script_operand(state, 2));
  return advance_script(state, 3);
}

ScriptStep op_message(EngineState& state) {
  const FlowCode r = mirelo_run_message(state, script_operand(state, 1));
  if (!r.goes_on()) return step_from(r);
  return advance_script(state, 2);
}

ScriptStep op_music(EngineState& state) {
  mirelo_music_start(state, mirelo_track_map(script_operand(state, 1)), true);
  return advance_script(state, 2);
}

// Everything after the staff roll depends on its going through: an abort there leaves the save
// point, its flags and the bookmark as they were. The live flags aren't changed here; the new
// values reach them when a run starts from the save point.
ScriptStep op_ending(EngineState& state) {
  MireloGameState& game = mirelo_game(state);
  // The ending music plays once.
  mirelo_music_start(state, mirelo_track_map(script_operand(state, 1)), false);
  const FlowCode r = run_staff_roll(state, mirelo_staff_roll());
  if (!r.goes_on()) return step_from(r);
  // Slots 0, 1, 7 and 8 carry over into the new game; the others start from 0.
  for (std::size_t i = 0; i <= 9; ++i) game.savepoint_flags[i] = game.flags[i];
  state.save_point = mirelo_fresh_save_point();
  // The copy above covers slots 0 to 9 only, and this pass clears 2 to 6 and 9 to 13. Slot 7
  // holding 5 stays 5, while slot 9 is copied and then set back to 0.
  for (std::size_t i : {2, 3, 4, 5, 6, 9, 10, 11, 12, 13}) game.savepoint_flags[i] = 0;
  // Comes last, so the save point and its flags already hold the new game's values when the
  // bookmark is saved.
  save_mirelo_bookmark(state);
  return advance_script(state, 2);
}

ScriptStep op_route_flag(EngineState& state) {
  MireloFlags& flags = mirelo_game(state).flags;
  // Slot 8 equal to 1 decides first and gives 3. Otherwise a slot 0 of 0 becomes 2 and any other
  // value becomes 1, so running the opcode twice from 0 gives 2 and then 1.
  flags[0] = flags[8] == 1 ? 3 : (flags[0] == 0 ? 2 : 1);
  return advance_script(state, 2);
}

using OpHandler = ScriptStep (*)(EngineState&);

// Entries not assigned stay null, which mirelo_run_step takes as an unknown opcode. With 256
// entries, every byte value is a valid index.
constexpr std::array<OpHandler, 256> make_ops() {
  std::array<OpHandler, 256> table{};
  table[0x00] = op_end_of_block;
  table[0x01] = op_picture_effect;
  for (std::uint8_t op : {0x03, 0x5C, 0x62}) table[op] = op_nothing<2>;
  table[0x04] = script_jump;
  table[0x05] = op_choice;
  for (std::uint8_t op : {0x06, 0x28, 0x5A, 0x60, 0x63, 0x64, 0x65, 0x66, 0x6F, 0x73, 0x7C}) {
    table[op] = op_nothing<1>;
  }
  table[0x07] = op_select_point;
  table[0x0A] = op_background;
  table[0x14] = op_show_and_erase;
  table[0x16] = op_hvs;
  table[0x22] = op_sprite;
  table[0x24] = op_centre_sprite;
  table[0x38] = op_show;
  table[0x3D] = op_flag_branch<true>;
  table[0x3E] = op_flag_branch<false>;
  table[0x47] = op_flag_set;
  table[0x48] = op_flag_add;
  table[0x54] = op_message;
  table[0x61] = op_nothing<3>;
  table[0x6E] = op_music;
  table[0x7D] = op_ending;
  table[0x7E] = op_route_flag;
  table[0xFF] = op_end_of_scenario;
  return table;
}

constexpr std::array<OpHandler, 256> OPS = make_ops();

// The picture has to be loaded before the sprites, because each of the three picture loaders
// empties the sprite layer and resets the character slots.
void load_saved_picture(EngineState& state, const ScenePoint& point) {
  switch (point.bg_type) {
    case 0:
      mirelo_load_vis(state, point.bg_no);
      break;
    case 1:
      mirelo_load_hvs(state, point.bg_no);
      break;
    default:
      mirelo_load_background(state, static_cast<std::uint32_t>(point.bg_no));
      break;
  }
  // The order matches the slots used by mirelo_load_sprite: left is 0, right is 1 and centre is 2.
  // Changing it would put saved characters back in the wrong places.
  constexpr std::array<std::int32_t, 3> POSITIONS = {'l', 'r', 'c'};
  for (std::size_t i = 0; i < POSITIONS.size(); ++i) {
    if (point.character_no[i] != MIRELO_NO_CHARACTER) {
      mirelo_load_sprite(state, point.character_no[i], POSITIONS[i]);
    }
  }
}

void push_image(ImageStepList& list, std::string name, std::uint32_t ms, std::int32_t x, std::int32_t y) {
  ImageStep step;
  step.name = std::move(name);
  step.ms = ms;
  step.x = x;
  step.y = y;
  step.kind = 1;
  list.push_back(std::move(step));
}

// Adds a step without a picture. The lists below use kind 6 for the sound effect and kind 0 as the
// end step.
void push_kind(ImageStepList& list, std::uint8_t kind, std::uint32_t ms) {
  ImageStep step;
  step.ms = ms;
  step.kind = kind;
  list.push_back(std::move(step));
}

}  // namespace

Result<std::size_t, FlowCode> mirelo_map_flag_number(EngineState& state, std::uint8_t n) {
  if (n == 0 || n == 1) return std::size_t{n};
  // Subtracting 62 puts 64 at slot 2, right after the two direct ones, and 75 at slot 13. Flag 70,
  // for example, is slot 8, which op_route_flag tests.
  if (n >= 64 && n <= 75) return std::size_t{n - 62u};
  log_fmt(1, "bad flag no:{}", n);
  state.menu_slot.reset();
  state.overlays.clear();
  return Err{FLOW_STOP};
}

FlowCode mirelo_run_message(EngineState& state, std::uint8_t m) {
  return run_message_text(state, MESSAGE_TEXT, m);
}

// Puts the scene of the save point back; 255 or the show's abort code.
FlowCode mirelo_start_run(EngineState& state) {
  MireloGameState& game = mirelo_game(state);
  const ScenePoint point = state.save_point;
  // Comes before the pictures are restored, so the scene is loaded on top of the state this call
  // sets up.
  start_at_save_point(state, point);
  if (point.bg_no == 0) {
    // Nothing is shown: the script's first show brings the scene.
    mirelo_load_background(state, 0);
  } else {
    load_saved_picture(state, point);
    const FlowCode r = show_with_transition(state, RESTORE_TRANSITION);
    if (!r.goes_on()) return r;
  }
  // Started by the script's next show, not by the show above.
  queue_save_point_music(state, point);
  // Reached only when the scene was shown without an abort. The select point then starts equal to
  // the save point, so it is valid before the script sets one of its own.
  game.flags = game.savepoint_flags;
  state.select_point = state.save_point;
  game.selectpoint_flags = game.savepoint_flags;
  return FLOW_GO_ON;
}

ScriptStep mirelo_run_step(EngineState& state) {
  // A pending save point is taken before the next opcode is fetched, so it records the scene and
  // flags exactly as the previous step left them.
  if (state.save_point_pending) {
    MireloGameState& game = mirelo_game(state);
    state.save_point = mirelo_live_scene(state);
    game.savepoint_flags = game.flags;
    state.save_point_pending = false;
  }
  const std::uint8_t op = fetch_script_opcode(state);
  const OpHandler handler = OPS[op];
  return handler != nullptr ? handler(state) : unknown_opcode(state, op);
}

FlowCode mirelo_run_block(EngineState& state) {
  const FlowCode started = mirelo_start_run(state);
  if (!started.goes_on()) return started;
  return run_script_steps(state, mirelo_run_step);
}

// The two animation calls are made for their side effect: they fill the handles in the game state,
// so subcommand 3 of opcode 0x01 finds its lists and pictures ready. The text and link colours use
// entries 16 and 17, just past the 16 picture colours.
void mirelo_new_game_reset(EngineState& state) {
  state.display.palette[16] = 0xFFFFFF;  // text colour
  state.display.palette[17] = 0x7F7F7F;  // link colour
  state.canvas.fill = 0;
  state.background.fill = 0;
  (void)mirelo_animation_frames(state, true);
  (void)mirelo_animation_frames(state, false);
  state.save_point = mirelo_fresh_save_point();
}

std::shared_ptr<ImageStepList> mirelo_animation_frames(EngineState& state, bool which) {
  MireloGameState& game = mirelo_game(state);
  // Refers to the handle inside the game state, so storing the list below also serves later calls.
  // The caller's copy keeps the list alive on its own.
  std::shared_ptr<ImageStepList>& cell = which ? game.animation_a : game.animation_b;
  if (!cell) {
    auto list = std::make_shared<ImageStepList>(which ? mirelo_animation_frames_a() : mirelo_animation_frames_b());
    fill_image_cache(state, *list);
    cell = std::move(list);
  }
  return cell;
}

void mirelo_push_op_s_group(ImageStepList& list) {
  for (int i = 0; i <= 16; ++i) {
    // The same pictures and row as the opening's S frames, but with 10 ms a step instead of 50.
    push_image(list, fmt::format("OP_S{:02}.QKG", i), 10, 0, 160);
    // The sound effect starts with the fourth picture.
    if (i == 2) push_kind(list, 6, 0);
  }
}

// Two groups of 18 steps, a kind 7 step of 200 ms after each, and the end step make 39.
ImageStepList mirelo_animation_frames_a() {
  ImageStepList list;
  mirelo_push_op_s_group(list);
  push_kind(list, 7, 200);
  mirelo_push_op_s_group(list);
  push_kind(list, 7, 200);
  push_kind(list, 0, 0);
  return list;
}

ImageStepList mirelo_animation_frames_b() {
  ImageStepList list;
  mirelo_push_op_s_group(list);
  push_image(list, "KEB_S37.QKG", 10, 0, 0);
  push_kind(list, 0, 0);
  return list;
}

}  // namespace kovra
