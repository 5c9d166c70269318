#pragma once
// The first game's message text: two-byte glyph codes written to the text page one by one, and
// ASCII commands with digit operands for waits, page breaks, pictures, sprites, music, sounds,
// quakes and flashes. Also the scene steps and the two number maps that the scenario opcodes share.

#include <cstdint>

#include "core/effect/transitions.h"
#include "core/engine/engine_state.h"

namespace kovra {

/// Scenario effect number to transition: 0..12 by table, above 12 (and negative digit pairs) 2.
TransitionKind mirelo_effect_map(std::int32_t e);

/// Scenario music number to CD-audio track: 14 gives 2, below 16 n + 2, from 16 on n + 1.
std::uint32_t mirelo_track_map(std::int32_t n);

/// One frame, the text hidden, the canvas shown at full brightness. 255 or a frame's abort code.
FlowCode mirelo_show_step(EngineState& state);

/// Erases the scene with transition `kind` (at once while skipping) and stops the frame effect.
FlowCode mirelo_erase_step(EngineState& state, TransitionKind kind);

/// Plays track t at full volume (not restarted when current), fade stopped; `loop` makes the frame
/// tick restart it whenever it stops.
void mirelo_music_start(EngineState& state, std::uint32_t t, bool loop);

/// Runs one message from byte `offset` of the message section until its end command, a byte that
/// is no command or the section's end (255), or a wait's abort code. With `replay` only the text is
/// drawn: no waits for input, no scene, music or sound changes.
FlowCode mirelo_run_text(EngineState& state, std::uint64_t offset, bool replay);

/// The backlog-page hook: the page emptied, entry i replayed when it is a shown entry, then the two
/// markers "↑" (link 1) and "↓" (link 2) in column 25. 255 or the replay's abort code.
FlowCode mirelo_show_backlog_page(EngineState& state, std::int32_t i);

/// The message-section offset of message m: the 16-bit little-endian word at 2 + 2m (bytes outside
/// the section read as 0).
std::uint64_t mirelo_message_offset(const EngineState& state, std::uint32_t m);

}  // namespace kovra
