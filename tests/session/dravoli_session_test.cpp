// A whole dravoli session through the plugin's C slots: the logo and opening, the title, a new game,
// text with line and page waits, a choice entered and left through the right-click menu (hide, the
// backlog, a save) with its lit line checked against what the keys take, force skip over 3,000
// messages of 100 characters, a loop of a million counts between two frames, the ending's staff
// roll, back to the title, the bookmark loaded and skip to choice over the text read before.

#include <gtest/gtest.h>

#include "core/games/game_registry.h"
#include "session_checks.h"
#include "support/scenario_writer.h"
#include "support/temp_game_dir.h"

namespace kovra::test {
namespace {

// Two bytes a glyph, the first from 0x00 to 0x20.
MessageCodes dravoli_codes(const SessionFont& font) {
  return {[&font](std::string_view utf8) {
            Bytes8 out;
            for (std::uint16_t g : font.glyphs(utf8))
              out.insert(out.end(), {static_cast<std::uint8_t>(g >> 8), static_cast<std::uint8_t>(g)});
            return out;
          },
          {0xB2},
          {0xB3},
          {0xAF},
          {0xB0}};
}

Bytes8 op_message(std::uint8_t m) { return {0x51, m}; }
Bytes8 op_block(std::uint8_t b) { return {0x24, 0, b}; }

Bytes8 dravoli_choice(std::uint8_t after_answer_block) {
  // Option k shows answer k and goes to `after_answer_block`: each branch is 5 bytes.
  Bytes8 choice = {0x25, M_PROMPT, 3, M_OPTION, 0, M_OPTION + 1, 5, M_OPTION + 2, 10};
  for (std::uint8_t k = 0; k < 3; ++k) choice = cat({choice, op_message(M_ANSWER + k), op_block(after_answer_block)});
  return choice;
}

// Flags 0..19 as a binary counter: each pass adds one and starts the block again; the pass that
// carries out of bit 19 falls through. 2^20 passes, five opcodes a pass on average.
Bytes8 dravoli_counter_loop(std::uint8_t self, std::uint8_t next) {
  Bytes8 loop;
  for (std::uint8_t bit = 0; bit < 20; ++bit) {
    // set: skip the 6 bytes that set the bit and start again; clear: carry into the next bit
    loop = cat({loop, {0x41, bit, 1, 6}, {0x4B, bit, 1}, op_block(self), {0x4B, bit, 0}});
  }
  return cat({loop, op_block(next)});
}

std::vector<PackFile> dravoli_files(const SessionFont& font) {
  const std::vector<Bytes8> messages = session_messages(dravoli_codes(font));
  Bytes8 long_run;
  for (int i = 0; i < LONG_MESSAGES; ++i) long_run = cat({long_run, op_message(static_cast<std::uint8_t>(M_LONG + i % LONG_KINDS))});
  const std::vector<Bytes8> blocks = {
      {0x20},
      // A new game: background 1 (a 16-colour picture) shown, the opening text, the first choice.
      cat({{0x30, 1, 0x39, 2}, op_message(M_OPENING), dravoli_choice(2)}),
      cat({op_message(M_BEFORE_SKIP), long_run, dravoli_choice(3)}),
      cat({op_message(M_BEFORE_LOOP), op_block(4)}),
      dravoli_counter_loop(4, 5),
      // After the loop, the ending (music track 2) and the end of the run.
      cat({op_message(M_AFTER_LOOP), {0x95, 0, 0x20}}),
  };
  return {{"KNJ_ALL.KNJ", font.glyph_set()},
          {"S01.QKG", session_qkg(640, 400, 0, 0, 1)},
          // The title: a backdrop and two overlays, each with colours of its own.
          {"OP2_BACK.QKG", session_qkg(640, 400, 0, 0, 2)},
          {"TITLE.QKG", session_qkg(320, 64, 20, 40, 3)},
          {"TITLE2.QKG", session_qkg(128, 24, 32, 360, 4)},
          {"000.scn", write_scenario(build_script_section(blocks), message_section(messages))}};
}

TEST(WholeSession, Dravoli) {
  const SessionFont font = session_font({BOOKMARK_MENU_TEXTS, DRAVOLI_CLOSING_TEXTS});
  TempGameDir game;
  TempGameDir saves;
  write_session_archive(game.path() / "KEB2DATA.PAK", dravoli_files(font), 21);
  game.write("dvkfont.tbl", font.table());

  SessionHost host(game.path(), saves.path(), "dravoli", R"({"seed":7})");
  ASSERT_TRUE(host.start());
  SessionPlayer player(host, DRAVOLI_SESSION);

  player.play_whole_session();
  host.expect_no_fault();
}

}  // namespace
}  // namespace kovra::test
