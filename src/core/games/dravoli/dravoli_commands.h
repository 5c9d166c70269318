#pragma once
// The second game's one command set, shared by scenario blocks and message texts: pictures,
// sprites, transitions, colour effects, music, sounds, waits and text layout; and the message-text
// loop that interleaves glyphs with those commands.

#include <array>
#include <cstdint>

#include "core/effect/in_text_choice.h"
#include "core/effect/transitions.h"
#include "core/engine/engine_state.h"

namespace kovra {

/// Scenario effect number -> transition kind; numbers past the table give 0 (no pattern).
extern const std::array<TransitionKind, 20> DRAVOLI_EFFECT_MAP;
TransitionKind dravoli_effect(std::uint8_t e);

/// What a command left behind: with `abort`, `code` is a FlowCode every caller returns at once;
/// otherwise code 1 stops the text or block (end of message, or a byte that is no command) and 0
/// goes on.
struct DravoliCommandResult {
  bool abort = false;
  std::uint8_t code = 0;
};

/// Runs the command at the cursor: the block's script position when `message_cursor` is null,
/// else that offset into the message section. Operands past the section's end read 0. The cursor
/// advances by the command's length unless it aborted or the byte is no command (logged, recorded
/// as an unhandled opcode, stop). In replay only new line, margin and end of message act.
DravoliCommandResult dravoli_dispatch_command(EngineState& state, std::uint64_t* message_cursor, bool replay);

/// Runs message data from `offset` to a stop or the section's end; 255 or the first abort code.
FlowCode dravoli_run_text(EngineState& state, std::uint64_t offset, bool replay);

/// The offset of message m: the 16-bit LE word at 2 + 2m of the message section (0 past its end).
std::uint64_t dravoli_message_offset(const EngineState& state, std::int32_t m);

/// How the game writes its messages: the scenario's read mark, then the text.
extern const MessageText DRAVOLI_MESSAGE_TEXT;

/// Read marking, the text of message m, then its backlog entry; 255 or the text's abort code.
FlowCode dravoli_run_message(EngineState& state, std::int32_t m);

}  // namespace kovra
