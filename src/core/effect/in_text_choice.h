#pragma once
// Message text as the scenario opcodes write it, and the in-text choice: the options written as
// link lines on the text page, then the player's pick among them. The games differ in where the
// option messages lie in their bytes and in what a pick leads to; writing the lines and taking
// one is this one piece.

#include <cstddef>
#include <cstdint>

#include "core/engine/engine_state.h"

namespace kovra {

/// How a game writes message m of its live message section.
struct MessageText {
  /// Sets the read state for message m, marking it read where the game keeps marks.
  void (*mark_read)(EngineState& state, std::int32_t m);
  /// Writes the text of message m on the page (not as a backlog replay); the FlowCode of its waits.
  FlowCode (*write_text)(EngineState& state, std::int32_t m);
};

/// Message m as a line of the story: its read state set, its text written, then added to the
/// backlog. A code other than 255 from the text comes back at once and adds nothing.
FlowCode run_message_text(EngineState& state, const MessageText& text, std::int32_t m);

/// Writes message m as option line `line` (1-based; its cells carry it as their link id), its read
/// state set first. A code other than 255 from the text comes back at once, with the link id back
/// at 0 so that later text is never drawn as a link.
FlowCode write_option_line(EngineState& state, const MessageText& text, std::int32_t line, std::int32_t m);

/// Takes one of the n option lines written: the link id back at 0, then choose_text_line. A value
/// is the line taken (0-based; it may lie outside 0..n-1); an abort comes back as is.
MenuResult take_option_line(EngineState& state, std::int32_t n);

/// The choice opcode of the byte-code scripts at the script position, laid out as [opcode, prompt
/// message, n, then n pairs (option message, forward jump)]: the prompt run as message text, the n
/// options written, then take_option_line. The first code other than 255 comes back as an abort.
MenuResult take_script_choice(EngineState& state, const MessageText& text);

/// The option a taken line stands for where a line outside the n options takes the first: the
/// line itself when it lies in 0..n-1, else 0.
std::size_t option_or_first(std::int32_t line, std::size_t n);

}  // namespace kovra
