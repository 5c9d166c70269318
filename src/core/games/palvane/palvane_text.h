#pragma once
// Palvane message text: two-byte glyph codes, the protagonist's name substituted for single bytes,
// automatic line breaks, the per-character wait, and every other byte run as a script opcode. Also
// the backlog page that replays one earlier message without waits.

#include <array>
#include <cstdint>
#include <string_view>

#include "core/effect/in_text_choice.h"
#include "core/engine/engine_state.h"

namespace kovra {

/// The protagonist's five fixed names: surname, given name, nickname, given name in hiragana and in
/// katakana. These are the game's own texts; the script draws them through name codes.
inline constexpr std::array<std::string_view, 5> PROTAGONIST_NAMES = {"春野", "陽介", "ハル", "ようすけ", "ヨウスケ"};
inline constexpr std::size_t PROTAGONIST_NICKNAME = 2;
/// Text byte NAME_CODE_BASE + 7n + i draws character i (0..5) of name n (0..4).
inline constexpr std::uint8_t NAME_CODE_BASE = 0xD1;
/// Byte 0x32 in message text is skipped (the same byte in the script is an opcode).
inline constexpr std::uint8_t TEXT_SKIP_BYTE = 0x32;

/// True for the glyph codes that the automatic line break never moves to a new line.
bool palvane_is_no_break_glyph(std::uint32_t glyph);

/// The text offset of message m (16-bit LE at 2 + 2m of the message text; 0 outside it).
std::uint64_t palvane_message_offset(const EngineState& state, std::int64_t m);

/// Sets the text-read, no-character-delay and skip flags for the next text by the all-text-read
/// option and the current scenario's seen flag.
void palvane_set_reading_state(EngineState& state);

/// How the game writes its messages: the reading state of the scenario's seen flag, then the text.
extern const MessageText PALVANE_MESSAGE_TEXT;

/// Shows message m of the loaded scenario and records it in the backlog. 255, or a control code.
FlowCode palvane_run_message(EngineState& state, std::int32_t m);

/// Draws the message text from `offset` until its end, a step that ends it, or a control code
/// (returned). With `replay` the effects that wait are skipped.
FlowCode palvane_run_text(EngineState& state, std::uint64_t offset, bool replay);

/// The backlog-page hook: message `entry` of the backlog redrawn on the current page with the two
/// paging marks ("▲" link 1, "▼" link 2). 255, or a control code.
FlowCode palvane_show_backlog_page(EngineState& state, std::int32_t entry);

}  // namespace kovra
