/*
 * Walks the bytes of a message and turns them into drawn glyphs, characters of the protagonist's
 * names or script opcodes, until the text ends or a control code must go back to the caller. Live
 * messages and the backlog page share this walk and differ in the replay flag handed to the
 * opcodes. Drawing a character also runs its wait, so a control code raised by a frame travels up
 * through the same return path. Opcodes may start another message inside the current one, which is
 * why the nesting depth is kept in the game state.
 */
#include "core/games/palvane/palvane_text.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/effect/in_text_choice.h"
#include "core/effect/scene_show.h"
#include "core/encoding/text_codec.h"
#include "core/engine/backlog.h"
#include "core/engine/backlog_page.h"
#include "core/engine/frame_tick.h"
#include "core/engine/read_mark.h"
#include "core/engine/resources.h"
#include "core/engine/script_step.h"
#include "core/engine/text_output.h"
#include "core/games/palvane/palvane_script.h"
#include "core/games/palvane/palvane_state.h"
#include "core/log/log.h"

namespace kovra {
namespace {

constexpr std::size_t NAME_SLOT = 14;
// One byte less than the slot, so the last byte stays zero whatever the name's length. Six
// two-byte characters need 12.
constexpr std::size_t NAME_BYTES = 13;
constexpr std::int32_t NAME_CHARACTERS = 6;
// A name takes seven codes, six for characters and one that name_code rejects.
constexpr std::int32_t NAME_STRIDE = 7;
constexpr std::int32_t BREAK_COLUMN = 24;

using NameSlots = std::array<std::array<std::uint8_t, NAME_SLOT>, PROTAGONIST_NAMES.size()>;

NameSlots name_slots() {
  NameSlots slots{};
  for (std::size_t n = 0; n < PROTAGONIST_NAMES.size(); ++n) {
    // Shorter names leave zero bytes behind them in the slot; palvane_run_text takes a zero pair
    // as no character.
    const std::string euc = encode_euc_jp(PROTAGONIST_NAMES[n]);
    std::copy_n(euc.begin(), std::min(euc.size(), NAME_BYTES), slots[n].begin());
  }
  return slots;
}

// Name n and character i of a name code; none for the bytes between the names.
std::optional<std::pair<std::size_t, std::size_t>> name_code(std::uint8_t c) {
  if (c < NAME_CODE_BASE) return std::nullopt;
  // Code 0xE0 gives k = 15, so n = 2 and i = 1, the second character of the nickname. 0xD7 gives k
  // = 6 and i = 6, which is no name code and is run as an opcode.
  const std::int32_t k = c - NAME_CODE_BASE;
  const std::int32_t n = k / NAME_STRIDE;
  const std::int32_t i = k % NAME_STRIDE;
  if (n >= static_cast<std::int32_t>(PROTAGONIST_NAMES.size()) || i >= NAME_CHARACTERS) return std::nullopt;
  return std::pair{static_cast<std::size_t>(n), static_cast<std::size_t>(i)};
}

std::uint32_t glyph_of_pair(const EngineState& state, std::uint8_t b0, std::uint8_t b1) {
  // Clears the high bits of an EUC-JP pair and counts through rows of 94 cells; 3135 is 33 * 94 +
  // 33, so the pair A1 A1 becomes index 0. A4 E8 gives 36 * 94 + 104 - 3135 = 353. A pair outside
  // the font map yields glyph 0.
  const std::int32_t index = (b0 & 0x7F) * 94 + (b1 & 0x7F) - 3135;
  if (index < 0 || static_cast<std::size_t>(index) >= state.font_map.size()) return 0;
  return state.font_map[static_cast<std::size_t>(index)];
}

FlowCode character_wait(EngineState& state) {
  // A click shortens the wait only when click_finishes_page is set as well. With frames_per_char
  // at 0 the loop below runs no frame either.
  if (state.skip || (state.click && state.click_finishes_page) || state.no_char_delay) return FLOW_GO_ON;
  for (std::int32_t i = 0; i < state.frames_per_char; ++i) {
    const FlowCode r = frame_tick(state, true);
    if (!r.goes_on()) return r;
  }
  return FLOW_GO_ON;
}

// The automatic break before a glyph that would pass the 24th column.
void break_line_if_full(EngineState& state, std::uint32_t glyph) {
  TextPage& page = state.page();
  const std::int32_t r = page.cursor_row;
  // Dividing by 24 turns the row's x origin into columns: an origin of 48 counts as 2, so the
  // break comes once cursor_col reaches 22. A row outside the page counts as origin 0. Glyphs that
  // must not start a line are drawn beyond the limit instead.
  const std::int32_t origin = r >= 0 && r < TEXT_ROWS ? page.rows[static_cast<std::size_t>(r)].x_origin / 24 : 0;
  if (origin + page.cursor_col >= BREAK_COLUMN && !palvane_is_no_break_glyph(glyph)) {
    page.cursor_col = 0;
    page.cursor_row = r + 1;
  }
}

FlowCode draw_character(EngineState& state, std::uint32_t glyph) {
  put_char(state, glyph, static_cast<std::uint32_t>(state.link_id));
  state.text_shown = true;
  return character_wait(state);
}

}  // namespace

bool palvane_is_no_break_glyph(std::uint32_t g) {
  return (g >= 0x87 && g <= 0x8F) || (g >= 0xD8 && g <= 0xE1) || g == 0xE4 || g == 0xE6 || g == 0xE8 || g == 0xE9 ||
         g == 0xEA || (g >= 0xEF && g <= 0xF2);
}

std::uint64_t palvane_message_offset(const EngineState& state, std::int64_t m) {
  const std::vector<std::uint8_t>& text = state.message;
  auto byte = [&](std::int64_t at) -> std::uint64_t {
    return at >= 0 && static_cast<std::uint64_t>(at) < text.size() ? text[static_cast<std::size_t>(at)] : 0;
  };
  // The upper bound keeps 2 * m from overflowing, while byte() does the real range check. An m of
  // -1 is let through and reads bytes 0 and 1, just before the entry of message 0.
  if (m < -1 || m > (std::int64_t{1} << 40)) return 0;
  return byte(2 + 2 * m) | byte(3 + 2 * m) << 8;
}

void palvane_set_reading_state(EngineState& state) {
  set_read_outcome(state, state.all_text_read || palvane_is_seen(palvane_game(state), state.scn));
}

const MessageText PALVANE_MESSAGE_TEXT{
    [](EngineState& state, std::int32_t) { palvane_set_reading_state(state); },
    [](EngineState& state, std::int32_t m) { return palvane_run_text(state, palvane_message_offset(state, m), false); },
};

FlowCode palvane_run_message(EngineState& state, std::int32_t m) { return run_message_text(state, PALVANE_MESSAGE_TEXT, m); }

FlowCode palvane_run_text(EngineState& state, std::uint64_t offset, bool replay) {
  // A choice inside message text runs another message, which may hold a choice again: a damaged
  // scenario could nest them without end. Past a depth no real scenario reaches, the text ends.
  constexpr std::int32_t MAX_TEXT_DEPTH = 16;
  std::int32_t& depth = palvane_game(state).text_depth;
  if (depth >= MAX_TEXT_DEPTH) {
    log_message(1, "message text nested too deep; the text ends");
    return FLOW_GO_ON;
  }
  ++depth;
  // A destructor lowers the depth again on whichever return below is taken, and when an exception
  // passes through.
  struct Leave {
    std::int32_t& depth;
    ~Leave() { --depth; }
  } leave{depth};
  const NameSlots names = name_slots();
  // The cursor is signed, so an offset too large for it is clamped; such a position lies past the
  // text and the loop does not start.
  PalvaneCursor cursor{1, static_cast<std::int64_t>(std::min<std::uint64_t>(offset, INT64_MAX))};
  while (cursor.position >= 0 && static_cast<std::uint64_t>(cursor.position) < state.message.size()) {
    const auto at = static_cast<std::size_t>(cursor.position);
    const std::uint8_t c = state.message[at];
    count_text_without_frame(state);
    if (c < 0x20) {
      // Bytes 01 23 form glyph 0x0123. If the text stops after the first byte, the low half is 0.
      const std::uint8_t low = at + 1 < state.message.size() ? state.message[at + 1] : 0;
      const std::uint32_t glyph = static_cast<std::uint32_t>(c) << 8 | low;
      FlowCode r = dim_for_text(state);
      if (!r.goes_on()) return r;
      break_line_if_full(state, glyph);
      cursor.position += 2;
      r = draw_character(state, glyph);
      if (!r.goes_on()) return r;
      continue;
    }
    if (c == TEXT_SKIP_BYTE) {
      cursor.position += 1;
      continue;
    }
    if (auto code = name_code(c)) {
      const auto& slot = names[code->first];
      const std::uint8_t b0 = slot[2 * code->second];
      const std::uint8_t b1 = slot[2 * code->second + 1];
      cursor.position += 1;
      if (b0 == 0 && b1 == 0) continue;
      TextPage& page = state.page();
      // Name characters follow their own break rule: column 24 is still drawn on, 25 wraps, and
      // neither the row's origin nor the no-break glyphs count.
      if (page.cursor_col > BREAK_COLUMN) {
        page.cursor_col = 0;
        page.cursor_row += 1;
      }
      const FlowCode r = draw_character(state, glyph_of_pair(state, b0, b1));
      if (!r.goes_on()) return r;
      continue;
    }
    const PalvaneStepResult step = palvane_run_opcode(state, cursor, replay);
    // The control test must come first: with control 1 a code of 1 is returned to the caller,
    // otherwise it just ends this text. Other results continue at the cursor, which the opcode has
    // to have moved, as this loop does not advance it.
    if (step.control == 1) return FlowCode(step.code);
    if (step.code == 1) return FLOW_GO_ON;
  }
  return FLOW_GO_ON;
}

FlowCode palvane_show_backlog_page(EngineState& state, std::int32_t a) {
  // Cleared before the replay; draw_character sets it again as soon as the replay draws a
  // character.
  state.text_shown = false;
  return show_backlog_entry_page(
      state, a,
      [](EngineState& s, std::int32_t message) {
        // A jump in the replayed text must not tell the message waiting under the backlog that it
        // jumped: that one goes on past its opcode as usual.
        PalvaneGameState& game = palvane_game(s);
        const bool jumped = game.text_jumped;
        const FlowCode r = palvane_run_text(s, palvane_message_offset(s, message), true);
        game.text_jumped = jumped;
        return r;
      },
      "▲", "▼");
}

}  // namespace kovra
