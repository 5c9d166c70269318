/*
 * Interprets a message as a stream of glyph pairs and one-letter commands. mirelo_run_text keeps
 * the position in a local TextRun, sends bytes from 0x80 up to glyph and looks the others up in
 * COMMANDS. A handler moves the position past its own command as its last act; any code that does
 * not go on is returned at once through the loop to the caller, and the position is dropped with
 * it. In replay, commands with a fixed replay length are stepped over and the rest still run,
 * which is how a backlog page redraws its text.
 */
#include "core/games/mirelo/mirelo_text.h"

#include <fmt/format.h>

#include <array>

#include "core/effect/click_wait.h"
#include "core/effect/scene_show.h"
#include "core/effect/screen_effects.h"
#include "core/engine/backlog_page.h"
#include "core/engine/frame_tick.h"
#include "core/engine/music_control.h"
#include "core/engine/resources.h"
#include "core/engine/script_step.h"
#include "core/engine/snapshot.h"
#include "core/engine/text_output.h"
#include "core/games/mirelo/mirelo_stage.h"
#include "core/log/log.h"

namespace kovra {
namespace {

// Indexed by the scenario's effect number: 0 gives transition 6, 3 gives 8, and both 5 and 12 give
// 3.
constexpr std::array<TransitionKind, 13> EFFECT_MAP = {6, 12, 11, 8, 9, 3, 4, 5, 7, 13, 10, 2, 3};
// Already a transition number, so it must not go through mirelo_effect_map, which would turn 3
// into 8.
constexpr TransitionKind SPRITE_TRANSITION = 3;
// A row holds 25 glyphs; column 25 is left to the backlog markers.
constexpr std::int32_t LAST_TEXT_COLUMN = 24;

// One message being run: the section position and the operand readers. Every byte outside the
// section reads as 0.
struct TextRun {
  EngineState& state;
  std::uint64_t pos;
  bool replay;
  // Needed because end_message also returns FLOW_GO_ON, which by itself tells the loop to read the
  // next byte.
  bool ended = false;

  std::uint8_t at(std::uint64_t i) const {
    const std::uint64_t p = pos + i;
    // The second test catches a sum that wrapped past 64 bits; it would otherwise land on a low
    // index that looks valid.
    return p < state.message.size() && p >= pos ? state.message[p] : 0;
  }
  bool inside(std::uint64_t i) const { return pos + i < state.message.size() && pos + i >= pos; }
  // A decimal digit, taken without any check.
  std::int32_t digit(std::uint64_t i) const { return std::int32_t{at(i)} - 0x30; }
  // "07" gives 7. Two bytes outside the section count as -48 each and give -528, which
  // mirelo_effect_map turns into its fallback.
  std::int32_t digits(std::uint64_t i) const { return 10 * digit(i) + digit(i + 1); }
  // Letters are folded to lower case first, so 'C' and 'c' are both 12 and the pair "2C" gives 44.
  std::int32_t hex(std::uint64_t i) const {
    std::int32_t b = at(i);
    if (b >= 'A' && b <= 'Z') b += 'a' - 'A';
    return b >= 'a' ? b - 0x57 : b - 0x30;
  }
  std::int32_t hexes(std::uint64_t i) const { return 16 * hex(i) + hex(i + 1); }
};

using Handler = FlowCode (*)(TextRun&);

// An entry whose handler is null marks a byte that is no command.
struct Command {
  Handler run = nullptr;
  // Bytes passed over in replay mode; 0 when the handler itself knows what to do in replay.
  std::uint8_t replay_length = 0;
};

FlowCode advance(TextRun& run, std::uint64_t n) {
  run.pos += n;
  return FLOW_GO_ON;
}

FlowCode end_message(TextRun& run) {
  run.ended = true;
  return FLOW_GO_ON;
}

FlowCode nothing(TextRun& run) { return advance(run, 1); }

// With no_char_delay set the wait is dropped, just as glyph drops its pause after each character.
FlowCode line_wait(TextRun& run) {
  if (!run.state.no_char_delay) {
    const FlowCode r = wait_click(run.state, false);
    if (!r.goes_on()) return r;
  }
  return advance(run, 1);
}

FlowCode page_break(TextRun& run) {
  const FlowCode r = wait_and_clear_page(run.state);
  // An aborted wait leaves here, before the flag is set, so a save point is requested only once
  // the page has really been turned.
  if (!r.goes_on()) return r;
  // The block interpreter takes the save point at its next step.
  run.state.save_point_pending = true;
  return advance(run, 1);
}

FlowCode line_break(TextRun& run) {
  new_line(run.state);
  return advance(run, 1);
}

// The operand is the byte's raw value, not a digit: the character '3' would mean 51 frames. With
// 0, glyph runs no frame after a character.
FlowCode char_speed(TextRun& run) {
  run.state.frames_per_char = run.at(1);
  return advance(run, 2);
}

FlowCode line_margin(TextRun& run) {
  set_line_margin(run.state, run.at(1));
  return advance(run, 2);
}

// Show, erase with effect dd2, load picture dd1 (and an optional sprite), show with effect dd3.
template <typename Load>
FlowCode change_scene(TextRun& run, std::uint64_t digits_at, Load&& load) {
  EngineState& s = run.state;
  // For "B120305" digits_at is 1: picture 12, erase effect 3 (transition 8), show effect 5
  // (transition 3), and the command is 7 bytes long.
  const std::int32_t picture = run.digits(digits_at);
  const std::int32_t erase = run.digits(digits_at + 2);
  const std::int32_t show = run.digits(digits_at + 4);
  FlowCode r = mirelo_show_step(s);
  if (!r.goes_on()) return r;
  r = mirelo_erase_step(s, mirelo_effect_map(erase));
  if (!r.goes_on()) return r;
  // Loading only prepares the images, so it belongs between the two transitions: the old scene is
  // gone by then, and the new one appears with the show step below.
  load(picture);
  r = show_with_transition(s, mirelo_effect_map(show));
  if (!r.goes_on()) return r;
  return advance(run, digits_at + 6);
}

FlowCode background_change(TextRun& run) {
  return change_scene(run, 1, [&](std::int32_t n) {
    mirelo_load_background(run.state, static_cast<std::uint32_t>(n));
  });
}

FlowCode hvs_change(TextRun& run) {
  return change_scene(run, 1, [&](std::int32_t n) { mirelo_load_hvs(run.state, n); });
}

FlowCode vis_change(TextRun& run) {
  return change_scene(run, 1, [&](std::int32_t n) { mirelo_load_vis(run.state, n); });
}

// The position is byte 1, the sprite's hex pair bytes 2 and 3, and the six scene digits start at
// byte 4, which makes 10 bytes.
FlowCode scene_with_sprite(TextRun& run) {
  const std::int32_t position = run.at(1);
  const std::int32_t sprite = run.hexes(2);
  return change_scene(run, 4, [&](std::int32_t n) {
    // The background must come first: loading it empties the sprite layer and would wipe out a
    // sprite loaded before it.
    mirelo_load_background(run.state, static_cast<std::uint32_t>(n));
    mirelo_load_sprite(run.state, sprite, position);
  });
}

// Show step, the layer prepared by `prepare`, sprites loaded, shown with the sprite transition.
template <typename Prepare>
FlowCode change_sprites(TextRun& run, std::uint64_t length, Prepare&& prepare) {
  FlowCode r = mirelo_show_step(run.state);
  if (!r.goes_on()) return r;
  prepare();
  r = show_with_transition(run.state, SPRITE_TRANSITION);
  if (!r.goes_on()) return r;
  return advance(run, length);
}

FlowCode three_sprites(TextRun& run) {
  return change_sprites(run, 10, [&] {
    mirelo_clear_sprite_layer(run.state);
    // Three groups of a position byte and a hex pair start at bytes 1, 4 and 7.
    for (std::uint64_t i = 1; i < 10; i += 3) mirelo_load_sprite(run.state, run.hexes(i + 1), run.at(i));
  });
}

// Clears just the named position, so the sprites at the other two stay; only_sprite has the same
// operands but empties the whole layer.
FlowCode replace_sprite(TextRun& run) {
  return change_sprites(run, 4, [&] {
    mirelo_clear_sprite_area(run.state, run.at(1));
    mirelo_load_sprite(run.state, run.hexes(2), run.at(1));
  });
}

FlowCode only_sprite(TextRun& run) {
  return change_sprites(run, 4, [&] {
    mirelo_clear_sprite_layer(run.state);
    mirelo_load_sprite(run.state, run.hexes(2), run.at(1));
  });
}

FlowCode white_flash(TextRun& run) {
  FlowCode r = run_to_white(run.state);
  if (!r.goes_on()) return r;
  r = run_from_white(run.state);
  if (!r.goes_on()) return r;
  return advance(run, 1);
}

FlowCode quake(TextRun& run) {
  erase_wait_cursor(run.state);
  const FlowCode r = shake_screen(run.state);
  if (!r.goes_on()) return r;
  return advance(run, 1);
}

// "Mn07" takes 4 bytes, "M05" 3 and "Mw" 2. The length depends on the second byte, so replay
// cannot use a fixed one from the table and calls the handler instead. When 'M' is the section's
// last byte, 2 moves past the end and the loop stops.
std::uint64_t music_length(const TextRun& run) {
  if (!run.inside(1)) return 2;
  const std::uint8_t sub = run.at(1);
  if (sub == 'n') return 4;
  if (sub >= '0' && sub <= '2') return 3;
  return 2;
}

FlowCode music(TextRun& run) {
  EngineState& s = run.state;
  const std::uint64_t length = music_length(run);
  if (run.replay || !run.inside(1)) return advance(run, length);
  switch (run.at(1)) {
    case 'w': {
      const FlowCode r = wait_music_fade(s);
      if (!r.goes_on()) return r;
      break;
    }
    case 'n':
      // Only queues the track: "Mn07" leaves track 9 in queued_track and starts nothing here.
      s.queued_track = mirelo_track_map(run.digits(2));
      s.queued_track_loop = true;
      break;
    case 'f':
      // Raises the flag and goes straight on; a script that needs the fade finished follows with
      // "Mw".
      if (s.music_track != 0) s.music_fade_running = true;
      break;
    case 's':
      s.services().halt_track();
      // Without this, mirelo_music_start would take the halted track for the current one and not
      // play it again.
      s.music_track = 0;
      break;
    default:
      // Length 3 means the second byte was '0' to '2'; any other unlisted byte is passed over
      // without effect.
      if (length == 3) mirelo_music_start(s, mirelo_track_map(run.digits(1)), true);
      break;
  }
  return advance(run, length);
}

bool is_digit(std::uint8_t b) { return b >= '0' && b <= '9'; }

// "Pl07" takes 4 bytes. A digit after 'P' makes the command 5 bytes long, though the handler looks
// only at the first of its four operand bytes.
std::uint64_t sound_length(const TextRun& run) {
  if (!run.inside(1)) return 2;
  const std::uint8_t sub = run.at(1);
  if (sub == 'l') return 4;
  if (is_digit(sub)) return 5;
  return 2;
}

FlowCode sound(TextRun& run) {
  EngineState& s = run.state;
  const std::uint64_t length = sound_length(run);
  if (run.replay || !run.inside(1)) return advance(run, length);
  const std::uint8_t sub = run.at(1);
  if (sub == 'l') {
    play_sound(s, fmt::format("MR_VD{:02}.P16", run.digits(2)));
  } else if (is_digit(sub)) {
    s.sound_repeat_count = 1;
    s.services().play_pcm();
  } else if (sub == 'w') {
    const FlowCode r = wait_sound(s);
    if (!r.goes_on()) return r;
  } else if (sub == 's') {
    s.services().stop_pcm();
    // Both repeat fields are cleared along with the stop, so no request to repeat outlives it.
    s.sound_repeat_forever = false;
    s.sound_repeat_count = 0;
  }
  return advance(run, length);
}

// Case matters: 'S' changes the scene while 's' sets the speed, and only A and K work in both
// cases. A nonzero replay length must equal the full length of the command, or replay would read
// operands as commands. It is 0 where the handler must run in replay too: the end, the line break,
// the plain skip, and 'M' and 'P' with their varying lengths.
constexpr std::array<Command, 0x80> make_commands() {
  std::array<Command, 0x80> table{};
  table['$'] = {end_message, 0};
  table['0'] = {nothing, 0};
  table['A'] = table['a'] = {three_sprites, 10};
  table['B'] = table['E'] = {background_change, 7};
  table['C'] = {replace_sprite, 4};
  table['D'] = {only_sprite, 4};
  table['F'] = {white_flash, 1};
  table['H'] = {hvs_change, 7};
  table['K'] = table['k'] = {line_wait, 1};
  table['M'] = {music, 0};
  table['P'] = {sound, 0};
  table['Q'] = {quake, 1};
  table['S'] = {scene_with_sprite, 10};
  table['V'] = {vis_change, 7};
  table['X'] = {line_margin, 2};
  table['p'] = {page_break, 1};
  table['r'] = {line_break, 0};
  table['s'] = {char_speed, 2};
  return table;
}

constexpr std::array<Command, 0x80> COMMANDS = make_commands();

FlowCode glyph(TextRun& run, std::uint8_t b) {
  EngineState& s = run.state;
  // Only the lead byte loses its top bit: 0xB0 0xA1 becomes 0x30A1.
  const std::uint32_t g = (std::uint32_t{b} & 0x7F) * 256 + run.at(1);
  const FlowCode r = dim_for_text(s);
  if (!r.goes_on()) return r;
  // Tested before drawing, so a full row wraps only when another glyph follows it.
  if (s.page().cursor_col > LAST_TEXT_COLUMN) new_line(s);
  put_char(s, g, static_cast<std::uint32_t>(s.link_id));
  const bool at_once = s.skip || (s.click && s.click_finishes_page) || s.no_char_delay;
  if (!at_once) {
    for (std::int32_t i = 0; i < s.frames_per_char; ++i) {
      // An abort here comes after the glyph was put on the page, unlike one from dim_for_text
      // above.
      const FlowCode f = frame_tick(s, true);
      if (!f.goes_on()) return f;
    }
  }
  return advance(run, 2);
}

// A byte that is no command ends the message as if it had ended normally.
FlowCode unknown_byte(TextRun& run, std::uint8_t b) {
  // In replay the message simply ends, with nothing logged or noted.
  if (!run.replay) {
    log_fmt(1, "mirelo: unknown text opcode 0x{:02x} at scn={} blk={}", b, run.state.scn, run.state.blk);
    note_unknown_opcode(run.state, b);
  }
  return FLOW_GO_ON;
}

}  // namespace

TransitionKind mirelo_effect_map(std::int32_t e) {
  // As an unsigned number a negative value becomes huge, so the one comparison below covers both
  // ends of the table.
  const auto n = static_cast<std::uint32_t>(e);
  return n < EFFECT_MAP.size() ? EFFECT_MAP[n] : TransitionKind{2};
}

// Around the exception: 13 gives 15, 14 gives 2, and 15 and 16 both give 17.
std::uint32_t mirelo_track_map(std::int32_t n) {
  if (n == 14) return 2;
  return static_cast<std::uint32_t>(n < 16 ? n + 2 : n + 1);
}

FlowCode mirelo_show_step(EngineState& state) { return tick_and_show(state); }

FlowCode mirelo_erase_step(EngineState& state, TransitionKind kind) {
  return clear_with_transition(state, kind);
}

void mirelo_music_start(EngineState& state, std::uint32_t t, bool loop) {
  state.track_volume = 255;
  state.services().set_track_volume(255);
  // Compared before music_track is overwritten below. A track that is already current plays on,
  // but still gets full volume, an ended fade and the new loop setting.
  if (t != state.music_track) state.services().play_track(t);
  state.music_fade_running = false;
  state.music_fade_in = false;
  state.music_track = t;
  state.music_loop = loop;
}

std::uint64_t mirelo_message_offset(const EngineState& state, std::uint32_t m) {
  // Message 3 has its word at byte 8; the bytes 0x34 0x12 there give offset 0x1234. Widening m
  // before doubling keeps a large number from wrapping in 32 bits.
  const std::uint64_t at = 2 + 2 * std::uint64_t{m};
  const auto byte = [&](std::uint64_t i) -> std::uint64_t {
    return i < state.message.size() ? state.message[i] : 0;
  };
  return byte(at) | (byte(at + 1) << 8);
}

FlowCode mirelo_run_text(EngineState& state, std::uint64_t offset, bool replay) {
  TextRun run{state, offset, replay};
  while (run.inside(0)) {
    const std::uint8_t b = run.at(0);
    count_text_without_frame(state);
    if (b >= 0x80) {
      const FlowCode r = glyph(run, b);
      if (!r.goes_on()) return r;
      continue;
    }
    // Glyph bytes are handled above, so b is below 0x80 here and within the table.
    const Command& command = COMMANDS[b];
    if (command.run == nullptr) return unknown_byte(run, b);
    if (replay && command.replay_length != 0) {
      run.pos += command.replay_length;
      continue;
    }
    const FlowCode r = command.run(run);
    if (!r.goes_on()) return r;
    if (run.ended) return FLOW_GO_ON;
  }
  // The section ended without '$': as the byte 0.
  return unknown_byte(run, 0);
}

FlowCode mirelo_show_backlog_page(EngineState& state, std::int32_t i) {
  return show_backlog_entry_page(
      state, i,
      [](EngineState& s, std::int32_t message) {
        // The shared page routine supplies a message number; it is turned into an offset here and
        // run with replay on.
        return mirelo_run_text(s, mirelo_message_offset(s, static_cast<std::uint32_t>(message)), true);
      },
      "↑", "↓");
}

}  // namespace kovra
