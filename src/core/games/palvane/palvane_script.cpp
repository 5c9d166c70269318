/*
 * Runs the game's byte-coded scenario: an opcode byte picks a handler from a 256-entry table, and
 * the handler reads its operands, acts on the engine state and usually moves the position on. The
 * bytes come from the command stream in state.script or from the message text in state.message, as
 * the cursor's mode says. palvane_run_block restores the save point through palvane_start_run,
 * then repeats palvane_run_step until a step ends the block or returns a control code. Opcodes
 * inside message text can move the command stream too, so the handler that showed the text has to
 * respect text_jumped and the script position it finds afterwards.
 */
#include "core/games/palvane/palvane_script.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "core/effect/click_wait.h"
#include "core/effect/in_text_choice.h"
#include "core/effect/line_choice.h"
#include "core/effect/scene_show.h"
#include "core/effect/screen_effects.h"
#include "core/effect/transitions.h"
#include "core/engine/backlog.h"
#include "core/engine/compose.h"
#include "core/engine/frame_tick.h"
#include "core/engine/music_control.h"
#include "core/engine/resources.h"
#include "core/engine/script_step.h"
#include "core/engine/snapshot.h"
#include "core/engine/text_output.h"
#include "core/games/palvane/palvane_bookmark.h"
#include "core/games/palvane/palvane_calendar.h"
#include "core/games/palvane/palvane_staff_roll.h"
#include "core/games/palvane/palvane_stage.h"
#include "core/games/palvane/palvane_state.h"
#include "core/games/palvane/palvane_text.h"
#include "core/games/palvane/palvane_weather.h"
#include "core/log/log.h"

namespace kovra {
namespace {

// The two ordinary step results: control 0 with code 0 keeps the loop in palvane_run_step's caller
// going, control 0 with code 1 ends the block or message normally.
constexpr PalvaneStepResult GO_ON{0, 0};
constexpr PalvaneStepResult DONE{0, 1};
// Wraps a flow code that has to interrupt the run: control 1 tells palvane_run_step to hand the
// code up unchanged instead of reading it as GO_ON or DONE.
PalvaneStepResult control(FlowCode code) { return {1, code.code()}; }

constexpr TransitionKind SCENE_TRANSITION = 6;
constexpr TransitionKind CHARACTER_TRANSITION = 3;
constexpr TransitionKind MESSAGE_CLEAR_TRANSITION = 2;
constexpr std::int32_t ENDING_FRAMES = 120;
constexpr std::int32_t ENDING_PETALS = 40;
constexpr std::int32_t SCRIPT_PETALS = 15;
// Number of consecutive variables scanned for option texts, and of those emptied by
// op_select_point. The option values lie in a parallel range with the same slot index.
constexpr std::size_t OPTION_SLOTS = 12;

// A backward move past the start stops at 0, so the later conversion to an unsigned script
// position cannot turn into a huge offset.
std::int64_t clamp_position(std::int64_t p) { return std::max<std::int64_t>(p, 0); }

// One step in progress: the opcode, the buffer its operands come from and where it lies.
struct Op {
  EngineState& state;
  PalvaneCursor& cursor;
  bool replay;
  // A reference to the live buffer, not a copy: after a jump loads another block, the same operand
  // index reads the new bytes.
  const std::vector<std::uint8_t>& buffer;
  // Where the opcode stood when the step began. It stays fixed while the handler runs, even if a
  // message shown by the handler moves the script position.
  std::int64_t position;
  std::uint8_t code;

  // Operand index i counts from the opcode itself, so 0 is the opcode and 1 its first operand.
  bool has(std::int64_t i) const {
    const std::int64_t at = position + i;
    return at >= 0 && static_cast<std::uint64_t>(at) < buffer.size();
  }
  // Operands past the end of the buffer read as 0, so a cut-off opcode still runs with zero
  // operands unless its handler asks has() first.
  std::uint8_t b(std::int64_t i) const { return has(i) ? buffer[static_cast<std::size_t>(position + i)] : 0; }
  // Operands of two bytes are stored high byte first: 0x01 0x02 gives 258. The label table in
  // op_label has the opposite order.
  std::uint32_t be16(std::int64_t i) const { return static_cast<std::uint32_t>(b(i)) << 8 | b(i + 1); }
  bool text_mode() const { return cursor.mode != 0; }
  PalvaneGameState& game() const { return palvane_game(state); }
  // The index is masked to 0..255, so a computed index wraps round: 0x103 addresses variable 3.
  std::int32_t& var(std::int64_t v) const { return game().vars[static_cast<std::size_t>(v) & 0xFF]; }

  // Writes whichever position this step is reading from: the cursor's in message text, the
  // engine's in the command stream.
  void set_position(std::int64_t p) const {
    if (text_mode()) {
      cursor.position = clamp_position(p);
    } else {
      state.script_position = static_cast<std::uint64_t>(clamp_position(p));
    }
  }
  // Counts from the opcode's own start, so n is the full length including the opcode byte. After a
  // message was shown use advance_after_text instead, or moves made by the text would be
  // overwritten.
  PalvaneStepResult advance(std::int64_t n) const {
    set_position(position + n);
    return GO_ON;
  }
  // Moves the command stream in both modes and counts from its current position, not from this
  // opcode. Inside message text the cursor is left alone.
  void add_to_script(std::int64_t d) const {
    state.script_position =
        static_cast<std::uint64_t>(clamp_position(static_cast<std::int64_t>(state.script_position) + d));
  }
  // The move past an opcode that showed message text. Steps inside the text may have moved the
  // command stream: relative moves count from where they left it, and after a jump it stays.
  PalvaneStepResult advance_after_text(std::int64_t n) const {
    // With the command stream at 100 and a skip of 5 inside the text, the stream stands at 105
    // when the message returns, and a length of 2 takes it to 107. After a jump the flag is used
    // up here and the length is not added, since it belonged to the opcode that was left.
    PalvaneGameState& g = game();
    if (g.text_jumped) {
      g.text_jumped = false;
      return GO_ON;
    }
    if (text_mode()) {
      cursor.position = clamp_position(cursor.position + n);
    } else {
      add_to_script(n);
    }
    return GO_ON;
  }
};

using Handler = PalvaneStepResult (*)(Op&);

// Ends the block with the position still on the byte: the length of an unknown opcode is not
// known, so the next one cannot be found. Reading beyond the buffer's end gives code 0 and arrives
// here as well.
PalvaneStepResult uncaught(Op& op) {
  log_fmt(1, "キャッチされなかったコマンドです({:02x})", op.code);
  note_unknown_opcode(op.state, op.code);
  return DONE;
}

// In message text a jump changes the command stream; the message then ends so that the stream goes
// on from the jump target instead of this block's text.
PalvaneStepResult after_jump(const Op& op) {
  if (!op.text_mode()) return GO_ON;
  op.game().text_jumped = true;
  return DONE;
}

// ---- flow and scenario control -------------------------------------------------------------

PalvaneStepResult op_end(Op& op) {
  // The position moves on before the block ends, unlike in op_stop, so a later run from it
  // continues behind this opcode.
  op.advance(1);
  return DONE;
}

// Sets up picture, overlay and petals while the fade level is at 16, then fades in from white and
// holds the scene for 120 frames. A control code during the fade or the hold leaves at once, with
// the overlay still loaded and the position unmoved.
PalvaneStepResult ending_sequence(Op& op) {
  EngineState& state = op.state;
  PalvaneGameState& game = op.game();
  palvane_load_background(state, PALVANE_WHITE_BACKGROUND);
  game.overlay_image = load_image(state, "TITLE2.QK2");
  game.overlay_level = 16;
  state.fade_level = 16;
  palvane_sakura_scatter(state, ENDING_PETALS);
  palvane_start_petals(state);
  FlowCode r = run_from_white(state);
  for (std::int32_t i = 0; r.goes_on() && i < ENDING_FRAMES; ++i) r = frame_tick(state, true);
  if (!r.goes_on()) return control(r);
  game.overlay_image.reset();
  return op.advance(2);
}

PalvaneStepResult op_sub(Op& op) {
  // Sub-code 3 plays the ending and is two bytes long; sub-code 8 has no effect but takes six
  // bytes, which must be passed whole or its operands would run as opcodes.
  if (op.has(1) && op.b(1) == 3) {
    if (op.replay) return op.advance(2);
    return ending_sequence(op);
  }
  if (op.has(1) && op.b(1) == 8) return op.advance(6);
  return uncaught(op);
}

// Layout: question message, option count n, then n pairs of option message and distance. The pick
// decides how far the stream moves beyond the pairs, so each option leads to its own stretch of
// script.
PalvaneStepResult op_choice(Op& op) {
  EngineState& state = op.state;
  // Taken before the question is shown, so returning to the select point brings the whole question
  // back.
  palvane_take_select_point(state);
  FlowCode r = palvane_run_message(state, op.b(1));
  if (!r.goes_on()) return control(r);
  // The count is read again before each option (0 past the buffer's end): a jump inside an
  // option's text loads other bytes under the opcode.
  std::int32_t n = 0;
  for (std::int32_t k = 0;; ++k) {
    n = op.b(2);
    if (k >= n) break;
    r = write_option_line(state, PALVANE_MESSAGE_TEXT, k + 1, op.b(3 + 2 * k));
    if (!r.goes_on()) return control(r);
  }
  const MenuResult chosen = take_option_line(state, n);
  if (chosen.is_abort()) return control(chosen.flow());
  // Auto mode taking with nothing highlighted (line -1) takes option 1.
  const std::int64_t c = std::max(chosen.value(), 0);
  push_backlog_entry(state, op.b(3 + 2 * c));
  // With n = 2, the second option picked (c = 1) and a distance of 10 in its pair, the move is 3 +
  // 4 + 10 = 17 bytes from the opcode.
  return op.advance_after_text(3 + 2 * std::int64_t{n} + op.b(4 + 2 * c));
}

// A choice whose options come from variables rather than from operands: a slot with text 0 is left
// out, and the value variable of the picked slot, times the stride operand, gives the move. This
// lets earlier opcodes fill in or drop options.
PalvaneStepResult op_option_list(Op& op) {
  EngineState& state = op.state;
  const std::int64_t stride = op.b(1);
  FlowCode r = palvane_run_message(state, op.b(2));
  if (!r.goes_on()) return control(r);
  std::vector<std::size_t> entries;
  for (std::size_t j = 0; j < OPTION_SLOTS; ++j) {
    const std::int32_t message = op.var(static_cast<std::int64_t>(OPTION_TEXT_VARS + j));
    if (message == 0) continue;
    entries.push_back(j);
    r = write_option_line(state, PALVANE_MESSAGE_TEXT, static_cast<std::int32_t>(entries.size()), message);
    if (!r.goes_on()) return control(r);
  }
  const MenuResult chosen = take_option_line(state, static_cast<std::int32_t>(entries.size()));
  if (chosen.is_abort()) return control(chosen.flow());
  // A pick outside the offered lines takes the first option slot.
  const std::int64_t c = chosen.value();
  const std::size_t j =
      c >= 0 && static_cast<std::size_t>(c) < entries.size() ? entries[static_cast<std::size_t>(c)] : 0;
  push_backlog_entry(state, op.var(static_cast<std::int64_t>(OPTION_TEXT_VARS + j)));
  // With a stride of 4 and a slot value of 2 the move is 3 + 2 * 4 = 11 bytes, which selects entry
  // 2 of a table of four-byte entries behind this opcode.
  return op.advance_after_text(3 + static_cast<std::int64_t>(op.var(static_cast<std::int64_t>(OPTION_VALUE_VARS + j))) *
                                       stride);
}

// Operands are a two-byte scenario number and a one-byte block. No advance follows, because the
// load decides where the stream goes on.
PalvaneStepResult op_jump(Op& op) {
  palvane_jump_block(op.state, static_cast<std::int32_t>(op.be16(1)), op.b(3));
  return after_jump(op);
}

// Looks the target up in a table of two-byte offsets that starts at byte 2 of the script, low byte
// first. Label 3 reads bytes 8 and 9; 0x34 0x12 there gives offset 0x1234. The table is read from
// the script even when the opcode stands in message text, and missing bytes count as 0.
PalvaneStepResult op_label(Op& op) {
  const std::vector<std::uint8_t>& script = op.state.script;
  const std::uint64_t at = 2 + 2 * static_cast<std::uint64_t>(op.b(1));
  const std::uint64_t lo = at < script.size() ? script[at] : 0;
  const std::uint64_t hi = at + 1 < script.size() ? script[at + 1] : 0;
  op.state.script_position = lo | hi << 8;
  return after_jump(op);
}

PalvaneStepResult op_select_point(Op& op) {
  // The select point is taken before the option texts are emptied; op_option_list then offers just
  // the slots filled after this opcode.
  palvane_take_select_point(op.state);
  for (std::size_t j = 0; j < OPTION_SLOTS; ++j) op.game().vars[OPTION_TEXT_VARS + j] = 0;
  return op.advance(1);
}

// Stores a jump target for later in three variables: scenario high byte, scenario low byte, block.
// Two such targets, A and B, can be held side by side.
PalvaneStepResult set_jump_vars(Op& op, std::size_t first) {
  for (std::size_t i = 0; i < 3; ++i) op.game().vars[first + i] = op.b(static_cast<std::int64_t>(1 + i));
  return op.advance(4);
}
PalvaneStepResult op_jump_a_set(Op& op) { return set_jump_vars(op, JUMP_A_VARS); }
PalvaneStepResult op_jump_b_set(Op& op) { return set_jump_vars(op, JUMP_B_VARS); }

PalvaneStepResult jump_by_vars(Op& op, std::size_t first) {
  const PalvaneVars& v = op.game().vars;
  // Puts the scenario number together as op_jump reads it: 1, 2 and 5 in the three variables mean
  // scenario 258, block 5. Other variable opcodes can change the target between the set and the
  // jump.
  const std::int64_t s = static_cast<std::int64_t>(v[first]) * 256 + v[first + 1];
  palvane_jump_block(op.state, static_cast<std::int32_t>(s), v[first + 2]);
  return after_jump(op);
}
PalvaneStepResult op_jump_a(Op& op) { return jump_by_vars(op, JUMP_A_VARS); }
PalvaneStepResult op_jump_b(Op& op) { return jump_by_vars(op, JUMP_B_VARS); }

PalvaneStepResult op_relative(Op& op) {
  if (op.text_mode()) {
    // In message text the two moves are separate: the stream goes forward by the operand, and the
    // text passes the two bytes of this opcode.
    op.add_to_script(op.b(1));
    return op.advance(2);
  }
  return op.advance(op.b(1) + 2);
}

// True means that the bytes after the opcode are skipped, so script written behind 0x56 runs when
// the values differ. The last two cases test a single bit of the variable, with the bit number
// taken modulo 32. An opcode newly mapped to op_skip needs its own case here, or it falls into the
// bit-clear test.
bool skip_condition(std::uint8_t code, std::int32_t v, std::int32_t x) {
  switch (code) {
    case 0x56:
      return v == x;
    case 0x57:
      return v != x;
    case 0x58:
      return v > x;
    case 0x59:
      return v < x;
    case 0x5A:
      return v >= x;
    case 0x5B:
      return v <= x;
    case 0x5E:
      return (static_cast<std::uint32_t>(v) >> (x % 32) & 1u) != 0;
    default:
      return (static_cast<std::uint32_t>(v) >> (x % 32) & 1u) == 0;
  }
}

PalvaneStepResult op_skip(Op& op) {
  const bool skip = skip_condition(op.code, op.var(op.b(1)), op.b(2));
  const std::int64_t d = op.b(3);
  // The opcode is passed first, so in the command stream a taken skip lands at 4 + d from the
  // opcode. In message text this moves the cursor, and the distance then applies to the stream
  // alone. text_jumped stays unset, so the length of the opcode that showed the text is still
  // added.
  op.advance(4);
  if (skip) op.add_to_script(d);
  return GO_ON;
}

// The jumps, the relative move and the skips: in message text they move the script, not the text.
bool moves_script(Handler h) {
  return h == op_jump || h == op_label || h == op_jump_a || h == op_jump_b || h == op_relative || h == op_skip;
}

// From message text the roll is a part of the story, which goes on after it; from the command
// stream it ends the run.
PalvaneStepResult op_staff_roll(Op& op) {
  // A replay shows no roll and writes no system file, but passes the opcode and ends like a real
  // run. The file is saved after the roll has run through, not when a control code breaks it off.
  if (!op.replay) {
    const FlowCode r = op.text_mode() ? palvane_staff_roll_in_story(op.state) : palvane_staff_roll(op.state);
    if (!r.goes_on()) return control(r);
    save_palvane_system_file(op.state);
  }
  op.advance(2);
  return DONE;
}

// Ends the block without moving, so running on from the same position meets this opcode again.
PalvaneStepResult op_stop(Op&) { return DONE; }

// ---- variables, calendar and weather ------------------------------------------------------------

PalvaneStepResult op_next_day(Op& op) {
  PalvaneVars& v = op.game().vars;
  // Operand 0xF0 resets the calendar to the start of a new game; other values move it one day on.
  if (op.b(1) == 0xF0) {
    v[STORY_DAY_VAR] = NEW_GAME_STORY_DAY;
    v[WEEKDAY_VAR] = NEW_GAME_WEEKDAY;
  } else {
    const std::int32_t previous = v[STORY_DAY_VAR];
    v[STORY_DAY_VAR] = static_cast<std::int32_t>(static_cast<std::uint32_t>(previous) + 1u);
    // The weekday comes from the day before the step, not from the stored weekday, so the two
    // cannot drift apart. From day 10 the story goes to day 11, and the weekday becomes (10 + 6) %
    // 7 = 2.
    v[WEEKDAY_VAR] = static_cast<std::int32_t>((static_cast<std::int64_t>(previous) + 6) % 7);
  }
  return op.advance(2);
}

PalvaneStepResult op_time_of_day(Op& op) {
  PalvaneGameState& game = op.game();
  PalvaneVars& v = game.vars;
  v[166] = 0;
  v[175] = 0;
  const std::int32_t b1 = op.b(1);
  // Values from 240 up set the slot without playing the picture steps: 243 means slot 3.
  if (b1 >= 240) {
    v[TIME_SLOT_VAR] = b1 - 240;
    return op.advance(2);
  }
  // The old slot is needed below for the first frame to play, so it has to be read before the
  // variable is overwritten.
  const std::int64_t start = v[TIME_SLOT_VAR];
  v[TIME_SLOT_VAR] = b1;
  ImageStepList& frames = game.time_of_day_frames;
  const auto size = static_cast<std::int64_t>(frames.size());
  // Going from slot 1 to 3 gives frames 1, 2 and 3 kind 3 and frame 4 kind 0; going back gives
  // just the old slot's frame kind 0. The changes stay in the game state's list, while the part
  // from the old slot onward is what gets played.
  if (b1 >= start) {
    for (std::int64_t k = std::max<std::int64_t>(start, 0); k <= b1 && k < size; ++k)
      frames[static_cast<std::size_t>(k)].kind = 3;
    if (b1 + 1 < size) frames[static_cast<std::size_t>(b1 + 1)].kind = 0;
  } else if (start >= 0 && start < size) {
    frames[static_cast<std::size_t>(start)].kind = 0;
  }
  const std::int64_t from = std::max<std::int64_t>(start, 0);
  ImageStepList copy;
  if (from < size) copy.assign(frames.begin() + from, frames.end());
  const FlowCode r = play_image_steps(op.state, copy);
  if (!r.goes_on()) return control(r);
  return op.advance(2);
}

// Cuts a 64-bit sum down to 32 bits, so arithmetic wraps round instead of overflowing a signed
// integer: 2147483647 plus 1 becomes -2147483648.
std::int32_t wrapping(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

PalvaneStepResult op_add(Op& op) {
  // Without a second operand the variable keeps its value, whereas op_set would store 0 in that
  // case.
  if (op.has(2)) op.var(op.b(1)) = wrapping(static_cast<std::int64_t>(op.var(op.b(1))) + op.b(2));
  return op.advance(3);
}

PalvaneStepResult op_subtract(Op& op) {
  if (op.has(2)) op.var(op.b(1)) = wrapping(static_cast<std::int64_t>(op.var(op.b(1))) - op.b(2));
  return op.advance(3);
}

PalvaneStepResult op_set(Op& op) {
  op.var(op.b(1)) = op.b(2);
  return op.advance(3);
}

PalvaneStepResult op_set_bit(Op& op) {
  std::int32_t& v = op.var(op.b(1));
  // Bit numbers wrap at 32, so 33 addresses bit 1; shifting by 32 or more would be undefined. The
  // third operand picks between setting and clearing.
  const std::uint32_t bit = 1u << (op.b(2) % 32);
  const auto u = static_cast<std::uint32_t>(v);
  v = static_cast<std::int32_t>(op.b(3) != 0 ? u | bit : u & ~bit);
  return op.advance(4);
}

PalvaneStepResult op_tint(Op& op) {
  if (op.b(1) == 1) op.state.tint_request = true;
  return op.advance(2);
}

PalvaneStepResult op_calendar(Op& op) {
  if (!op.replay) {
    const FlowCode r = palvane_calendar_turn(op.state, op.b(1));
    if (!r.goes_on()) return control(r);
  }
  return op.advance(2);
}

PalvaneStepResult op_weather(Op& op) {
  if (op.b(1) == 1) {
    // The particles are prepared before the frame effect is requested. Operands other than 1 and 4
    // leave the present weather alone.
    palvane_rain_init(op.state);
    op.state.pending_frame_effect = PALVANE_RAIN_EFFECT;
  } else if (op.b(1) == 4) {
    palvane_sakura_scatter(op.state, SCRIPT_PETALS);
    op.state.pending_frame_effect = PALVANE_SAKURA_EFFECT;
  }
  return op.advance(2);
}

// ---- screen -------------------------------------------------------------------------------------

// Runs `body` unless replaying; then advances by len. A control code of the body ends the step.
template <typename Body>
PalvaneStepResult screen_op(Op& op, std::int64_t len, Body&& body) {
  if (!op.replay) {
    const FlowCode r = body();
    if (!r.goes_on()) return control(r);
  }
  return op.advance(len);
}

PalvaneStepResult op_background_now(Op& op) {
  return screen_op(op, 2, [&] {
    // Composes the background and then the sprites straight onto the canvas, without a transition.
    // The sprites have to come second or the picture would cover them.
    palvane_load_background(op.state, op.b(1));
    image_put_on_canvas(op.state.background, op.state.canvas, op.state.canvas.fill);
    palvane_draw_sprites(op.state);
    return FLOW_GO_ON;
  });
}

PalvaneStepResult op_clear_slot(Op& op) {
  return screen_op(op, 2, [&] {
    palvane_clear_sprite_area(op.state, op.b(1));
    return FLOW_GO_ON;
  });
}

PalvaneStepResult op_vis(Op& op) {
  return screen_op(op, 2, [&] {
    palvane_load_vis(op.state, op.b(1));
    return FLOW_GO_ON;
  });
}

PalvaneStepResult op_sprite(Op& op) {
  // Operands are the slot, then the character code in two bytes; the loader takes them the other
  // way round.
  return screen_op(op, 4, [&] {
    palvane_load_sprite(op.state, op.be16(2), op.b(1));
    return FLOW_GO_ON;
  });
}

PalvaneStepResult op_show(Op& op) {
  return screen_op(op, 2, [&] { return show_with_transition(op.state, palvane_effect_kind(op.b(1))); });
}

PalvaneStepResult op_fade_in(Op& op) {
  return screen_op(op, 2, [&] {
    op.state.fade_level = 0;
    return show_faded_in(op.state);
  });
}

PalvaneStepResult op_show_to_white(Op& op) {
  return screen_op(op, 2, [&] {
    const FlowCode r = tick_and_show(op.state);
    return r.goes_on() ? run_to_white(op.state) : r;
  });
}

PalvaneStepResult op_from_white(Op& op) {
  return screen_op(op, 2, [&] { return run_from_white(op.state); });
}

PalvaneStepResult op_white_flash(Op& op) {
  return screen_op(op, 1, [&] {
    const FlowCode r = run_to_white(op.state);
    return r.goes_on() ? run_from_white(op.state) : r;
  });
}

PalvaneStepResult op_shake(Op& op) {
  return screen_op(op, 2, [&] {
    erase_wait_cursor(op.state);
    return shake_screen(op.state);
  });
}

using PictureLoader = void (*)(EngineState&, std::int32_t);

// Operands are the picture, the effect for clearing the old scene and the effect for showing the
// new one. The new picture is loaded after the clearing is complete, and an interrupted clearing
// leaves it unloaded.
PalvaneStepResult scene_change(Op& op, PictureLoader load) {
  return screen_op(op, 4, [&] {
    FlowCode r = tick_and_show(op.state);
    if (r.goes_on()) r = clear_with_transition(op.state, palvane_effect_kind(op.b(2)));
    if (!r.goes_on()) return r;
    load(op.state, op.b(1));
    return show_with_transition(op.state, palvane_effect_kind(op.b(3)));
  });
}
PalvaneStepResult op_scene_background(Op& op) { return scene_change(op, palvane_load_background); }
PalvaneStepResult op_scene_vis(Op& op) { return scene_change(op, palvane_load_vis); }
PalvaneStepResult op_scene_hvs(Op& op) { return scene_change(op, palvane_load_hvs); }

PalvaneStepResult character_change(Op& op, bool clear_all) {
  return screen_op(op, 4, [&] {
    const FlowCode r = tick_and_show(op.state);
    if (!r.goes_on()) return r;
    // The clearing has to precede the load, or it would take the new character away with the old
    // ones.
    if (clear_all) palvane_clear_sprite_area(op.state, 3);
    palvane_load_sprite(op.state, op.be16(2), op.b(1));
    return show_with_transition(op.state, CHARACTER_TRANSITION);
  });
}
PalvaneStepResult op_character(Op& op) { return character_change(op, false); }
PalvaneStepResult op_only_character(Op& op) { return character_change(op, true); }

// Seven bytes: slot, two-byte character code, background, clearing effect, showing effect. The
// order on screen differs from the operand order, since the background is loaded before the
// character.
PalvaneStepResult op_scene_with_character(Op& op) {
  return screen_op(op, 7, [&] {
    FlowCode r = tick_and_show(op.state);
    if (r.goes_on()) r = clear_with_transition(op.state, palvane_effect_kind(op.b(5)));
    if (!r.goes_on()) return r;
    palvane_load_background(op.state, op.b(4));
    palvane_load_sprite(op.state, op.be16(2), op.b(1));
    return show_with_transition(op.state, palvane_effect_kind(op.b(6)));
  });
}

PalvaneStepResult op_three_characters(Op& op) {
  const FlowCode r = tick_and_show(op.state);
  if (!r.goes_on()) return control(r);
  return screen_op(op, 10, [&] {
    // The operands are three groups of slot and two-byte code, starting at 1, 4 and 7; with the
    // opcode that makes 10 bytes. All three are loaded before the single transition, so they
    // appear together.
    for (std::int64_t i = 0; i < 3; ++i) palvane_load_sprite(op.state, op.be16(2 + 3 * i), op.b(1 + 3 * i));
    return show_with_transition(op.state, CHARACTER_TRANSITION);
  });
}

// ---- text ---------------------------------------------------------------------------------------

PalvaneStepResult op_message_then_clear(Op& op) {
  // The message runs on a replay too, because opcodes in its text can set variables or move the
  // script; just the clearing of the page and screen is left out.
  FlowCode r = palvane_run_message(op.state, op.b(1));
  if (!r.goes_on()) return control(r);
  if (!op.replay) {
    clear_text_page(op.state);
    r = clear_with_transition(op.state, MESSAGE_CLEAR_TRANSITION);
    if (!r.goes_on()) return control(r);
  }
  return op.advance_after_text(2);
}

PalvaneStepResult op_message(Op& op) {
  const FlowCode r = palvane_run_message(op.state, op.b(1));
  if (!r.goes_on()) return control(r);
  return op.advance_after_text(2);
}

PalvaneStepResult op_new_line(Op& op) {
  new_line(op.state);
  return op.advance(1);
}

PalvaneStepResult op_line_wait(Op& op) {
  return screen_op(op, 1, [&] { return op.state.no_char_delay ? FLOW_GO_ON : wait_click(op.state, false); });
}

PalvaneStepResult op_page_wait(Op& op) {
  return screen_op(op, 1, [&] {
    const FlowCode r = wait_and_clear_page(op.state);
    // Here the save point is merely asked for. palvane_run_step takes it at the start of its next
    // step, between two opcodes rather than in the middle of this one. A wait that was interrupted
    // asks for none.
    if (r.goes_on()) op.state.save_point_pending = true;
    return r;
  });
}

PalvaneStepResult op_char_wait(Op& op) {
  return screen_op(op, 2, [&] {
    op.state.frames_per_char = op.b(1);
    return FLOW_GO_ON;
  });
}

PalvaneStepResult op_pause(Op& op) {
  return screen_op(op, 2, [&] {
    if (op.state.no_char_delay || op.state.skip) return FLOW_GO_ON;
    // The operand is a number of frames. Each is a full frame tick, so a control code can end the
    // pause early.
    for (std::int32_t i = 0; i < op.b(1); ++i) {
      const FlowCode r = frame_tick(op.state, true);
      if (!r.goes_on()) return r;
    }
    return FLOW_GO_ON;
  });
}

PalvaneStepResult op_margin(Op& op) {
  return screen_op(op, 2, [&] {
    // The margin is given in units of 8: operand 5 sets 40.
    set_line_margin(op.state, 8 * op.b(1));
    return FLOW_GO_ON;
  });
}

// ---- music and sound ----------------------------------------------------------------------------

std::uint32_t music_operand(const Op& op) { return op.has(1) ? palvane_music_track(op.b(1)) : 2; }

void start_music_fade(EngineState& state) {
  // With no track playing there is nothing to fade, so the flag stays as it is.
  if (state.music_track != 0) state.music_fade_running = true;
}

PalvaneStepResult op_play_music(Op& op) {
  return screen_op(op, 2, [&] {
    play_music(op.state, music_operand(op));
    return FLOW_GO_ON;
  });
}

PalvaneStepResult op_fade_music(Op& op) {
  return screen_op(op, 1, [&] {
    start_music_fade(op.state);
    return FLOW_GO_ON;
  });
}

PalvaneStepResult op_halt_music(Op& op) {
  return screen_op(op, 1, [&] {
    op.state.services().halt_track();
    // Setting the track to 0 along with the halt matters to start_music_fade, which takes 0 to
    // mean that no music plays.
    op.state.music_track = 0;
    return FLOW_GO_ON;
  });
}

PalvaneStepResult op_wait_music(Op& op) {
  return screen_op(op, 1, [&] { return wait_music_fade(op.state); });
}

PalvaneStepResult op_music_fade_in(Op& op) {
  return screen_op(op, 2, [&] {
    play_music_fade_in(op.state, music_operand(op));
    start_music_fade(op.state);
    return FLOW_GO_ON;
  });
}

PalvaneStepResult op_queue_music(Op& op) {
  return screen_op(op, 2, [&] {
    op.state.queued_track = music_operand(op);
    op.state.queued_track_loop = true;
    return FLOW_GO_ON;
  });
}

PalvaneStepResult op_load_sound(Op& op) {
  return screen_op(op, 2, [&] {
    // The number is padded to two digits: operand 7 names YV_VD07.P16.
    play_sound(op.state, fmt::format("YV_VD{:02}.P16", op.b(1)));
    return FLOW_GO_ON;
  });
}

PalvaneStepResult op_stop_sound(Op& op) {
  return screen_op(op, 1, [&] {
    op.state.services().stop_pcm();
    op.state.sound_repeat_forever = false;
    op.state.sound_repeat_count = 0;
    return FLOW_GO_ON;
  });
}

PalvaneStepResult op_play_sound(Op& op) {
  return screen_op(op, 3, [&] {
    const std::int32_t r = op.b(1);
    // Operand 0 repeats the sound without end; other values are the repeat count. The settings are
    // in place before playback starts.
    if (r == 0) {
      op.state.sound_repeat_forever = true;
      op.state.sound_repeat_count = 0;
    } else {
      op.state.sound_repeat_count = r;
    }
    op.state.services().play_pcm();
    return FLOW_GO_ON;
  });
}

PalvaneStepResult op_wait_sound(Op& op) {
  return screen_op(op, 1, [&] { return wait_sound(op.state); });
}

// Opcodes without an effect here still need their right length, or their operand bytes would be
// run as opcodes.
PalvaneStepResult op_nop1(Op& op) { return op.advance(1); }
PalvaneStepResult op_nop2(Op& op) { return op.advance(2); }
PalvaneStepResult op_nop3(Op& op) { return op.advance(3); }

std::array<Handler, 256> build_handlers() {
  std::array<Handler, 256> h{};
  // Filling the table first leaves no null entry, so a lookup by opcode byte needs no check of
  // range or presence. A later set for the same byte replaces the earlier one.
  h.fill(uncaught);
  auto set = [&](std::initializer_list<std::uint8_t> codes, Handler fn) {
    for (std::uint8_t c : codes) h[c] = fn;
  };
  set({0x20}, op_end);
  set({0x21}, op_sub);
  set({0x24}, op_choice);
  set({0x28}, op_jump);
  set({0x29}, op_label);
  set({0x2B}, op_option_list);
  set({0x2C}, op_select_point);
  set({0x2D}, op_jump_a_set);
  set({0x2E}, op_jump_a);
  set({0x2F}, op_jump_b_set);
  set({0x30}, op_jump_b);
  set({0x55}, op_relative);
  set({0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5E, 0x5F}, op_skip);
  set({0x95}, op_staff_roll);
  set({0xAF, 0xFF}, op_stop);
  set({0x32}, op_next_day);
  set({0x33}, op_time_of_day);
  set({0x34, 0x62}, op_add);
  set({0x35}, op_subtract);
  set({0x61}, op_set);
  set({0x63}, op_set_bit);
  set({0x47}, op_tint);
  set({0xF5}, op_calendar);
  set({0xF7}, op_weather);
  set({0x3C}, op_background_now);
  set({0x3D}, op_clear_slot);
  set({0x42}, op_vis);
  set({0x43}, op_sprite);
  set({0x45}, op_show);
  set({0x73}, op_fade_in);
  set({0x77}, op_show_to_white);
  set({0x78}, op_from_white);
  set({0xBB}, op_white_flash);
  set({0xBC}, op_shake);
  set({0xBD}, op_scene_background);
  set({0xBF}, op_scene_vis);
  set({0xC0}, op_scene_hvs);
  set({0xC1, 0xC2}, op_character);
  set({0xC3}, op_only_character);
  set({0xC4}, op_scene_with_character);
  set({0xC6}, op_three_characters);
  set({0x69}, op_message_then_clear);
  set({0x6A}, op_message);
  set({0xB0}, op_new_line);
  set({0xB2}, op_line_wait);
  set({0xB3}, op_page_wait);
  set({0xB6}, op_char_wait);
  set({0xB7}, op_pause);
  set({0xB9}, op_margin);
  set({0x80}, op_play_music);
  set({0x81}, op_fade_music);
  set({0x82}, op_halt_music);
  set({0x85}, op_wait_music);
  set({0x87}, op_music_fade_in);
  set({0x88}, op_queue_music);
  set({0xA0}, op_load_sound);
  set({0xA1}, op_stop_sound);
  set({0xA2}, op_play_sound);
  set({0xA3}, op_wait_sound);
  set({0x26, 0x27, 0x50, 0x6B, 0x70, 0x71, 0x74, 0x75, 0x76, 0x79, 0x7A, 0x94, 0xA6, 0xA8, 0xB8, 0xBE, 0xC7, 0xC9},
      op_nop1);
  set({0x23, 0x40, 0x6C, 0x72, 0xB4, 0xCF, 0xF8}, op_nop2);
  set({0x44, 0xA7, 0xBA, 0xCC}, op_nop3);
  // Glyph codes and control bytes are never opcodes.
  for (int c = 0; c < 0x20; ++c) h[static_cast<std::size_t>(c)] = uncaught;
  return h;
}

const std::array<Handler, 256> HANDLERS = build_handlers();

}  // namespace

// Numbers beyond the map give transition kind 0 instead of reading outside it.
std::uint8_t palvane_effect_kind(std::uint8_t b) { return b < PALVANE_EFFECT_MAP.size() ? PALVANE_EFFECT_MAP[b] : 0; }

std::uint32_t palvane_music_track(std::uint8_t n) {
  static constexpr std::array<std::uint32_t, 7> LATE_TRACKS = {31, 32, 33, 34, 35, 29, 30};
  // Numbers 27 to 33 do not follow the plain offset of 2: 26 gives track 28, 27 gives 31, 32 gives
  // 29, and 34 gives 36 again.
  if (n >= 27 && n <= 33) return LATE_TRACKS[n - 27];
  return n + 2u;
}

// Scene and variables belong together: going back to the scene with later variables would offer a
// choice under changed conditions.
void palvane_take_select_point(EngineState& state) {
  PalvaneGameState& game = palvane_game(state);
  state.select_point = palvane_live_scene(state);
  game.selectpoint_vars = game.vars;
}

void palvane_jump_block(EngineState& state, std::int32_t s, std::int32_t b) {
  // Marks the scenario that is being left, so it has to come before the load brings in the next
  // one.
  palvane_mark_seen(palvane_game(state), state.scn);
  load_scenario_block(state, s, static_cast<std::uint32_t>(b));
}

PalvaneStepResult palvane_run_opcode(EngineState& state, PalvaneCursor& cursor, bool replay) {
  const bool text = cursor.mode != 0;
  const std::vector<std::uint8_t>& buffer = text ? state.message : state.script;
  // The script position is unsigned 64-bit; capping it keeps the conversion from producing a
  // negative position.
  const std::int64_t position =
      text ? cursor.position : static_cast<std::int64_t>(std::min<std::uint64_t>(state.script_position, INT64_MAX));
  const std::uint8_t code = position >= 0 && static_cast<std::uint64_t>(position) < buffer.size()
                                ? buffer[static_cast<std::size_t>(position)]
                                : 0;
  if (!text) {
    // Cleared at the start of a command stream opcode, so a jump flag from an earlier message
    // cannot hold this opcode's advance back. In text it must stay, because the stream opcode that
    // showed the message reads it after the text has ended.
    palvane_game(state).text_jumped = false;
    note_script_step(state, code);
  } else if (moves_script(HANDLERS[code])) {
    // The text itself only moves forward, but a jump in it moves the script, which may come back
    // to this text: it counts toward the frameless bound as a script opcode does.
    count_step_without_frame(state);
  }
  Op op{state, cursor, replay, buffer, position, code};
  return HANDLERS[code](op);
}

// Brings the screen, music and variables back to the save point before the first opcode runs. A
// control code during the opening transition returns early, with the music not yet queued and the
// variables not yet restored.
FlowCode palvane_start_run(EngineState& state) {
  PalvaneGameState& game = palvane_game(state);
  // A copy, so the values used below stay the same whatever happens to state.save_point during the
  // start.
  const ScenePoint point = state.save_point;
  start_at_save_point(state, point);
  state.text_shown = false;
  // Picture number 0 stands for no background: the canvas is cleared and the type set to 2, the
  // one handled by the plain background loader.
  if (point.bg_no != 0) {
    if (point.bg_type == 0) {
      palvane_load_vis(state, point.bg_no);
    } else if (point.bg_type == 1) {
      palvane_load_hvs(state, point.bg_no);
    } else {
      palvane_load_background(state, point.bg_no);
    }
    // Old characters go before the saved ones are loaded, so a slot marked PALVANE_NO_CHARACTER
    // ends up empty rather than keeping its former character.
    palvane_drop_characters(state);
    for (std::uint32_t slot = 0; slot < 3; ++slot) {
      const std::int32_t code = point.character_no[slot];
      if (code != PALVANE_NO_CHARACTER)
        palvane_load_sprite(state, static_cast<std::uint32_t>(code) & 0xFFFFu, static_cast<std::int32_t>(slot));
    }
    const FlowCode r = show_with_transition(state, SCENE_TRANSITION);
    if (!r.goes_on()) return r;
  } else {
    state.bg_type = 2;
    state.bg_no = 0;
    image_clear_canvas(state.background);
    palvane_drop_characters(state);
  }
  queue_save_point_music(state, point);
  game.vars = game.savepoint_vars;
  load_palvane_system_file(state);
  // Until the script reaches a new choice, the select point is the same as the save point, in both
  // scene and variables.
  state.select_point = state.save_point;
  game.selectpoint_vars = game.savepoint_vars;
  return FLOW_GO_ON;
}

ScriptStep palvane_run_step(EngineState& state, PalvaneCursor& cursor) {
  state.wait_kind = WaitKind::SCRIPT;
  // A save point asked for by an earlier step is stored here, with the variables as they stand
  // before the next opcode can change them.
  if (state.save_point_pending) {
    state.save_point = palvane_live_scene(state);
    palvane_game(state).savepoint_vars = palvane_game(state).vars;
    state.save_point_pending = false;
  }
  const PalvaneStepResult step = palvane_run_opcode(state, cursor, false);
  // A control code is passed up as it is. A normal end reports FLOW_GO_ON, so the caller can tell
  // a finished block from an interrupted run; otherwise the empty result asks for another step.
  if (step.control == 1) return {true, FlowCode(step.code)};
  if (step.code == 1) return {true, FLOW_GO_ON};
  return {};
}

FlowCode palvane_run_block(EngineState& state) {
  const FlowCode entered = palvane_start_run(state);
  if (!entered.goes_on()) return entered;
  // One cursor serves the whole block, so what a step leaves in it is there for the next.
  PalvaneCursor cursor;
  for (;;) {
    const ScriptStep step = palvane_run_step(state, cursor);
    if (step.end) return step.code;
  }
}

}  // namespace kovra
