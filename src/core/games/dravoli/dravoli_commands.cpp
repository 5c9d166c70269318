/*
 * Runs the game's byte commands, both from the script section and from inside message texts. The
 * dispatcher copies the command and its operands, finds the handler in a 256-entry table, calls it
 * and then moves the position on by the command's length. The text runner walks a message, draws
 * two-byte glyphs itself and hands other bytes to the dispatcher with its own offset as the
 * cursor. Handlers report through a FlowCode: one that does not go on is passed up at once, before
 * the position moves.
 */
#include "core/games/dravoli/dravoli_commands.h"

#include <fmt/format.h>

#include "core/effect/click_wait.h"
#include "core/effect/in_text_choice.h"
#include "core/effect/scene_show.h"
#include "core/effect/screen_effects.h"
#include "core/engine/backlog.h"
#include "core/engine/frame_tick.h"
#include "core/engine/music_control.h"
#include "core/engine/script_step.h"
#include "core/engine/snapshot.h"
#include "core/engine/text_output.h"
#include "core/games/dravoli/dravoli_stage.h"
#include "core/games/dravoli/dravoli_state.h"
#include "core/log/log.h"

namespace kovra {
namespace {

// Operand bytes 1..7 after the command byte, read before the command acts (a wait may reload the
// sections underneath it).
using Operands = std::array<std::uint8_t, 8>;
using Handler = FlowCode (*)(EngineState&, const Operands&);

// A null run marks a byte that is no command. The length includes the command byte and is the full
// distance to the next command, even where the handler reads fewer operands. A table entry with
// length 0 would keep the text loop on the same byte.
struct Command {
  Handler run = nullptr;
  std::uint8_t length = 0;
  bool in_replay = false;  // acts in replay too
  bool stops = false;      // ends the text or the block after advancing
};

// Bytes 0 to 0x20 start a glyph, so glyph numbers reach 0x20FF; command bytes lie above.
constexpr std::uint8_t LAST_GLYPH_LEAD = 0x20;
// Operand 0 plays track 2.
constexpr std::uint32_t TRACK_OFFSET = 2;
constexpr TransitionKind SPRITE_SHOW = 3;
constexpr std::int32_t MARGIN_UNIT = 8;

// Reading past the end gives 0, so a command cut off by the end of its section gets zero operands.
std::uint8_t section_byte(const std::vector<std::uint8_t>& section, std::uint64_t at) {
  return at < section.size() ? section[at] : 0;
}

FlowCode nothing(EngineState&, const Operands&) { return FLOW_GO_ON; }

// A pending palette is used up by the next show: it replaces the change palette and is then
// cleared. Zero means none is pending and leaves the change palette as it was.
FlowCode show(EngineState& state, TransitionKind kind) {
  DravoliVars& vars = dravoli_game(state).vars;
  if (vars[PENDING_PALETTE_VAR] != 0) {
    vars[CHANGE_PALETTE_VAR] = vars[PENDING_PALETTE_VAR];
    vars[PENDING_PALETTE_VAR] = 0;
  }
  return show_with_transition(state, kind);
}

FlowCode erase(EngineState& state, std::uint8_t e) { return clear_with_transition(state, dravoli_effect(e)); }

FlowCode background(EngineState& state, const Operands& o) {
  dravoli_load_background(state, o[1]);
  return FLOW_GO_ON;
}

FlowCode erase_cmd(EngineState& state, const Operands& o) { return erase(state, o[1]); }

FlowCode vis(EngineState& state, const Operands& o) {
  dravoli_load_vis(state, o[1]);
  return FLOW_GO_ON;
}

FlowCode sprite(EngineState& state, const Operands& o) {
  // The operands are passed in reverse order. The first is the same number that replace_sprite
  // uses to clear a sprite.
  dravoli_load_sprite(state, o[2], o[1]);
  return FLOW_GO_ON;
}

FlowCode show_by_mode(EngineState& state, const Operands& o) {
  // These are transition kinds already, so they bypass DRAVOLI_EFFECT_MAP. A mode above 2 shows
  // nothing and leaves a pending palette pending.
  if (o[1] <= 1) return show(state, 2);
  if (o[1] == 2) return show(state, 3);
  return FLOW_GO_ON;
}

FlowCode show_cmd(EngineState& state, const Operands& o) { return show(state, dravoli_effect(o[1])); }

// The word is a template argument so that each instance has the plain signature the command table
// stores.
template <std::size_t WORD>
FlowCode set_var(EngineState& state, const Operands& o) {
  dravoli_game(state).vars[WORD] = o[1];
  return FLOW_GO_ON;
}

FlowCode music(EngineState& state, const Operands& o) {
  play_music(state, o[1] + TRACK_OFFSET);
  // Set after the start, so the track loops whatever play_music leaves in the flag.
  state.music_loop = true;
  return FLOW_GO_ON;
}

FlowCode music_fade(EngineState& state, const Operands&) {
  // The direction was set when the track started: in after a silent start, else out.
  if (state.music_track != 0) state.music_fade_running = true;
  return FLOW_GO_ON;
}

FlowCode music_halt(EngineState& state, const Operands&) {
  state.services().halt_track();
  // Track 0 stands for no music, which makes a later music_fade do nothing.
  state.music_track = 0;
  return FLOW_GO_ON;
}

FlowCode music_wait(EngineState& state, const Operands&) { return wait_music_fade(state); }

FlowCode music_silent(EngineState& state, const Operands& o) {
  play_music_fade_in(state, o[1] + TRACK_OFFSET);
  return FLOW_GO_ON;
}

FlowCode sound_load(EngineState& state, const Operands& o) {
  // Operand 7 names DV_VD07.P16; from 100 on the number takes three digits.
  play_sound(state, fmt::format("DV_VD{:02}.P16", o[1]));
  return FLOW_GO_ON;
}

FlowCode sound_stop(EngineState& state, const Operands&) {
  state.services().stop_pcm();
  // Both repeat settings are cleared along with the stop, so no repeat remains requested.
  state.sound_repeat_forever = false;
  state.sound_repeat_count = 0;
  return FLOW_GO_ON;
}

FlowCode sound_play(EngineState& state, const Operands& o) {
  // A count of 0 asks for endless repetition. The settings are in place before playback starts.
  state.sound_repeat_count = o[1];
  if (o[1] == 0) state.sound_repeat_forever = true;
  state.services().play_pcm();
  return FLOW_GO_ON;
}

FlowCode sound_wait(EngineState& state, const Operands&) { return wait_sound(state); }

FlowCode line_break(EngineState& state, const Operands&) {
  new_line(state);
  return FLOW_GO_ON;
}

FlowCode line_wait(EngineState& state, const Operands&) { return wait_click(state, false); }

FlowCode page_wait(EngineState& state, const Operands&) {
  const FlowCode r = wait_and_clear_page(state);
  // A save point is requested only once the page wait has ended normally; an interrupted wait
  // returns without one.
  if (!r.goes_on()) return r;
  state.save_point_pending = true;
  return FLOW_GO_ON;
}

FlowCode glyph_wait(EngineState& state, const Operands& o) {
  // With 0, put_glyph runs no frame between characters.
  state.frames_per_char = o[1];
  return FLOW_GO_ON;
}

FlowCode frames_wait(EngineState& state, const Operands& o) {
  // Tested once, before the first frame. After that, each frame can still end the wait through its
  // flow code.
  if (o[1] == 0 || state.skip || state.no_char_delay) return FLOW_GO_ON;
  for (std::uint32_t i = 0; i < o[1]; ++i) {
    const FlowCode r = frame_tick(state, true);
    if (!r.goes_on()) return r;
  }
  return FLOW_GO_ON;
}

FlowCode margin(EngineState& state, const Operands& o) {
  set_line_margin(state, MARGIN_UNIT * o[1]);
  return FLOW_GO_ON;
}

FlowCode white_flash(EngineState& state, const Operands&) {
  // The way back from white starts only when the way to white has run to its end.
  const FlowCode r = run_effect(state, to_white_step);
  if (!r.goes_on()) return r;
  return run_effect(state, from_white_step);
}

FlowCode shake(EngineState& state, const Operands&) {
  erase_wait_cursor(state);
  return run_effect(state, shake_step);
}

// tick; erase E[e1]; load; show E[e2].
template <typename Load>
FlowCode change_scene(EngineState& state, std::uint8_t e1, std::uint8_t e2, Load&& load) {
  // The new picture is loaded between the erase and the show, after the old one has been taken
  // away. If the tick or the erase is interrupted, nothing is loaded. The load callback runs
  // before this returns, so the callers' lambdas may capture by reference.
  FlowCode r = tick_and_show(state);
  if (!r.goes_on()) return r;
  r = erase(state, e1);
  if (!r.goes_on()) return r;
  load();
  return show(state, dravoli_effect(e2));
}

FlowCode scene_background(EngineState& state, const Operands& o) {
  return change_scene(state, o[2], o[3], [&] { dravoli_load_background(state, o[1]); });
}

FlowCode scene_vis(EngineState& state, const Operands& o) {
  return change_scene(state, o[2], o[3], [&] { dravoli_load_vis(state, o[1]); });
}

FlowCode scene_hvs(EngineState& state, const Operands& o) {
  return change_scene(state, o[2], o[3], [&] { dravoli_load_hvs(state, o[1]); });
}

FlowCode scene_with_sprite(EngineState& state, const Operands& o) {
  // The effects are the last two operands here, as the sprite pair and the background come first.
  // The background is loaded before the sprite.
  return change_scene(state, o[4], o[5], [&] {
    dravoli_load_background(state, o[3]);
    dravoli_load_sprite(state, o[2], o[1]);
  });
}

// tick; prepare the sprite layer; show 3.
template <typename Prepare>
FlowCode change_sprites(EngineState& state, Prepare&& prepare) {
  // Unlike change_scene this erases nothing first: the layer is altered and then shown with a
  // fixed transition.
  const FlowCode r = tick_and_show(state);
  if (!r.goes_on()) return r;
  prepare();
  return show(state, SPRITE_SHOW);
}

FlowCode replace_sprite(EngineState& state, const Operands& o) {
  return change_sprites(state, [&] {
    // Clears just the one sprite it replaces. add_sprite clears nothing, and only_sprite empties
    // the whole layer.
    dravoli_clear_sprite(state, o[1]);
    dravoli_load_sprite(state, o[2], o[1]);
  });
}

FlowCode add_sprite(EngineState& state, const Operands& o) {
  return change_sprites(state, [&] { dravoli_load_sprite(state, o[2], o[1]); });
}

FlowCode only_sprite(EngineState& state, const Operands& o) {
  return change_sprites(state, [&] {
    dravoli_clear_sprite_layer(state);
    dravoli_load_sprite(state, o[2], o[1]);
  });
}

FlowCode three_sprites(EngineState& state, const Operands& o) {
  return change_sprites(state, [&] {
    dravoli_clear_sprite_layer(state);
    // Takes the operand pairs (1, 2), (3, 4) and (5, 6), which with the command byte make the
    // length of 7.
    for (std::size_t i = 1; i <= 5; i += 2) dravoli_load_sprite(state, o[i + 1], o[i]);
  });
}

// The list is held for the whole play; the game state keeps its own handle as well.
FlowCode play_list(EngineState& state, std::shared_ptr<ImageStepList> list) { return play_image_steps(state, *list); }

FlowCode claw_a(EngineState& state, const Operands&) {
  // Runs a tick before the steps, which claw_b does not. Both dereference their list, so the game
  // state must hold it by then.
  const FlowCode r = tick_and_show(state);
  if (!r.goes_on()) return r;
  return play_list(state, dravoli_game(state).claw_steps_a);
}

FlowCode claw_b(EngineState& state, const Operands&) { return play_list(state, dravoli_game(state).claw_steps_b); }

FlowCode wobble(EngineState& state, const Operands& o) {
  // A 1 in the first operand starts the wobble and wins over the second, where a 1 stops it. Other
  // values change nothing. The phase returns to 0 both ways, so each wobble begins at the same
  // point.
  if (o[1] == 1) {
    state.frame_effect = WOBBLE_EFFECT;
    state.wave_phase = 0;
  } else if (o[2] == 1) {
    state.frame_effect.reset();
    state.wave_phase = 0;
  }
  return FLOW_GO_ON;
}

// Built at compile time. Entries not assigned here keep a null handler and are reported as unknown
// when met.
constexpr std::array<Command, 256> make_commands() {
  std::array<Command, 256> t{};
  t[0x30] = {background, 2};
  t[0x34] = {erase_cmd, 2};
  t[0x36] = {vis, 2};
  t[0x37] = {sprite, 3};
  t[0x38] = {show_by_mode, 3};
  t[0x39] = {show_cmd, 2};
  t[0x3A] = {set_var<CHANGE_PALETTE_VAR>, 2};
  t[0x3B] = {set_var<PENDING_PALETTE_VAR>, 2};
  t[0x3C] = {set_var<REVERSE_PALETTE_VAR>, 2};
  t[0x80] = {music, 2};
  t[0x81] = {music_fade, 1};
  t[0x82] = {music_halt, 1};
  t[0x85] = {music_wait, 1};
  t[0x87] = {music_silent, 2};
  t[0xA0] = {sound_load, 2};
  t[0xA1] = {sound_stop, 1};
  t[0xA2] = {sound_play, 3};
  t[0xA3] = {sound_wait, 1};
  // Has no action of its own; its stop flag is what ends the text, in replay as well.
  t[0xAF] = {nothing, 1, true, true};
  t[0xB0] = {line_break, 1, true};
  t[0xB2] = {line_wait, 1};
  t[0xB3] = {page_wait, 1};
  t[0xB6] = {glyph_wait, 2};
  t[0xB7] = {frames_wait, 2};
  t[0xB9] = {margin, 2, true};
  t[0xBB] = {white_flash, 1};
  t[0xBC] = {shake, 1};
  t[0xBD] = {scene_background, 4};
  t[0xBE] = {scene_background, 4};
  t[0xBF] = {scene_vis, 4};
  t[0xC0] = {scene_hvs, 4};
  t[0xC1] = {replace_sprite, 3};
  t[0xC2] = {add_sprite, 3};
  t[0xC3] = {only_sprite, 3};
  t[0xC4] = {scene_with_sprite, 6};
  t[0xC6] = {three_sprites, 7};
  t[0xCA] = {claw_a, 1};
  t[0xCC] = {wobble, 3};
  t[0xCD] = {claw_b, 1};
  // These bytes have no effect but need their exact lengths, so that the operands are stepped over
  // and not read as commands. Without an entry they would end the text as unknown.
  for (std::uint8_t b : {0x31, 0x35, 0x62, 0x63, 0x67, 0x68, 0x6B, 0x6C, 0x84}) t[b] = {nothing, 2};
  t[0xC8] = {nothing, 3};
  for (std::uint8_t b : {0x60, 0x61, 0x64, 0x65, 0x66, 0x69, 0x6A, 0xA6, 0xC9, 0xCB}) t[b] = {nothing, 1};
  return t;
}

constexpr std::array<Command, 256> COMMANDS = make_commands();

bool glyph_waits(const EngineState& state) {
  // Any one of the three switches off the delay: skipping, a click that finishes the page, or the
  // setting for no delay.
  return !state.skip && !(state.click && state.click_finishes_page) && !state.no_char_delay;
}

FlowCode put_glyph(EngineState& state, std::uint32_t glyph) {
  // Dimming has to finish before the glyph is put; if it is interrupted, the character is not
  // drawn.
  const FlowCode dim = dim_for_text(state);
  if (!dim.goes_on()) return dim;
  put_char(state, glyph, static_cast<std::uint32_t>(state.link_id));
  state.text_shown = true;
  if (!glyph_waits(state)) return FLOW_GO_ON;
  for (std::int32_t i = 0; i < state.frames_per_char; ++i) {
    const FlowCode r = frame_tick(state, true);
    if (!r.goes_on()) return r;
  }
  return FLOW_GO_ON;
}

}  // namespace

// Indexed by a script's effect operand: 0 gives kind 6 and 19 gives kind 17. Operands 14 to 16
// give 0, as do those past the table.
const std::array<TransitionKind, 20> DRAVOLI_EFFECT_MAP = {6, 12, 3, 8, 9, 3, 4, 5, 7, 13,
                                                           10, 2, 3, 14, 0, 0, 0, 15, 6, 17};

TransitionKind dravoli_effect(std::uint8_t e) { return e < DRAVOLI_EFFECT_MAP.size() ? DRAVOLI_EFFECT_MAP[e] : 0; }

DravoliCommandResult dravoli_dispatch_command(EngineState& state, std::uint64_t* message_cursor, bool replay) {
  // A null cursor means the command comes from the script section and moves script_position;
  // otherwise it comes from the message and moves the caller's cursor.
  const std::vector<std::uint8_t>& section = message_cursor != nullptr ? state.message : state.script;
  const std::uint64_t at = message_cursor != nullptr ? *message_cursor : state.script_position;
  Operands operands{};
  for (std::uint64_t i = 0; i < operands.size(); ++i) operands[i] = section_byte(section, at + i);
  const std::uint8_t byte = operands[0];
  const Command& command = COMMANDS[byte];
  if (command.run == nullptr) {
    log_fmt(1, "処理されなかったコマンドです({:02x})!!", byte);
    note_unknown_opcode(state, byte);
    // Code 1 without abort ends the text in an orderly way. The position stays on the unknown
    // byte.
    return {false, 1};
  }
  // In replay, a command not marked for it is skipped, yet the position still moves past it. The
  // handler works from the copied operands, and the section is not read again afterwards.
  if (!replay || command.in_replay) {
    const FlowCode r = command.run(state, operands);
    // With abort set, the code is the handler's flow code and not the stop mark used below.
    if (!r.goes_on()) return {true, r.code()};
  }
  if (message_cursor != nullptr) {
    *message_cursor += command.length;
  } else {
    state.script_position += command.length;
  }
  return {false, static_cast<std::uint8_t>(command.stops ? 1 : 0)};
}

FlowCode dravoli_run_text(EngineState& state, std::uint64_t offset, bool replay) {
  // The size is read anew on each turn, because a command may have replaced the message.
  while (offset < state.message.size()) {
    const std::uint8_t b = state.message[offset];
    count_text_without_frame(state);
    if (b <= LAST_GLYPH_LEAD) {
      // High byte first: 01 05 is glyph 261. A missing second byte counts as 0. Glyphs are drawn
      // in replay too, as the flag reaches only the dispatcher.
      const std::uint32_t glyph = b * 256u + section_byte(state.message, offset + 1);
      offset += 2;
      const FlowCode r = put_glyph(state, glyph);
      if (!r.goes_on()) return r;
      continue;
    }
    const DravoliCommandResult result = dravoli_dispatch_command(state, &offset, replay);
    if (result.abort) return FlowCode(result.code);
    // Either a stopping command or an unknown byte; both end the text but let the caller go on.
    if (result.code == 1) break;
  }
  return FLOW_GO_ON;
}

std::uint64_t dravoli_message_offset(const EngineState& state, std::int32_t m) {
  if (m < 0) return 0;
  // The message section has a table of 16-bit offsets, low byte first, starting at byte 2. Message
  // 3 has its offset in bytes 8 and 9. An entry beyond the section reads as offset 0, the same as
  // a negative number.
  const std::uint64_t at = 2 + 2 * static_cast<std::uint64_t>(m);
  return section_byte(state.message, at) | (std::uint64_t{section_byte(state.message, at + 1)} << 8);
}

const MessageText DRAVOLI_MESSAGE_TEXT{
    dravoli_mark_read,
    [](EngineState& state, std::int32_t m) { return dravoli_run_text(state, dravoli_message_offset(state, m), false); },
};

FlowCode dravoli_run_message(EngineState& state, std::int32_t m) { return run_message_text(state, DRAVOLI_MESSAGE_TEXT, m); }

}  // namespace kovra
