// A whole mirelo session through the plugin's C slots: the logo and opening, the title, a new game,
// text with line and page waits, a choice entered and left through the right-click menu (hide, the
// backlog, a save) with its lit line checked against what the keys take, force skip over 3,000
// messages of 100 characters, a loop of a million counts between two frames, the ending's staff
// roll, back to the title, the bookmark loaded and skip to choice over the text read before.

#include <gtest/gtest.h>

#include "session_checks.h"
#include "support/scenario_writer.h"
#include "support/temp_game_dir.h"

namespace kovra::test {
namespace {

// Two bytes a glyph, the first with its top bit set.
MessageCodes mirelo_codes(const SessionFont& font) {
  return {[&font](std::string_view utf8) {
            Bytes8 out;
            for (std::uint16_t g : font.glyphs(utf8))
              out.insert(out.end(), {static_cast<std::uint8_t>(0x80 | g >> 8), static_cast<std::uint8_t>(g)});
            return out;
          },
          {'K'},
          {'p'},
          {'$'},
          {'r'}};
}

Bytes8 op_message(std::uint8_t m) { return {0x54, m}; }
Bytes8 op_block(std::uint8_t b) { return {0x04, 0, b}; }

Bytes8 mirelo_choice(std::uint8_t after_answer_block) {
  // Option k shows answer k and goes to `after_answer_block`: each branch is 5 bytes.
  Bytes8 choice = {0x05, M_PROMPT, 3, M_OPTION, 0, M_OPTION + 1, 5, M_OPTION + 2, 10};
  for (std::uint8_t k = 0; k < 3; ++k) choice = cat({choice, op_message(M_ANSWER + k), op_block(after_answer_block)});
  return choice;
}

// Flags 64, 65 and 66 count to 100 each, one inside the other: 100^3 passes of the block, three
// opcodes a pass (add, test, start again).
Bytes8 mirelo_counter_loop(std::uint8_t self, std::uint8_t next) {
  constexpr std::uint8_t COUNTERS[] = {64, 65, 66};
  // Each counter: add (3), test (4), reset (3): the tests jump to the restart at the end.
  constexpr int PER_COUNTER = 10;
  constexpr int DONE = 3;  // the jump to `next`
  Bytes8 loop;
  for (int i = 0; i < 3; ++i) {
    const int after_test = PER_COUNTER * i + 7;
    const int restart = PER_COUNTER * 3 + DONE;
    loop = cat({loop, {0x48, COUNTERS[i], 1}, {0x3E, COUNTERS[i], 100, static_cast<std::uint8_t>(restart - after_test)},
                {0x47, COUNTERS[i], 0}});
  }
  return cat({loop, op_block(next), op_block(self)});
}

std::vector<PackFile> mirelo_files(const SessionFont& font) {
  const std::vector<Bytes8> messages = session_messages(mirelo_codes(font));
  Bytes8 long_run;
  for (int i = 0; i < LONG_MESSAGES; ++i) long_run = cat({long_run, op_message(static_cast<std::uint8_t>(M_LONG + i % LONG_KINDS))});
  const std::vector<Bytes8> blocks = {
      {0x00},
      // A new game: background 1 shown, the opening text, the first choice.
      cat({{0x0A, 1, 0x38, 2}, op_message(M_OPENING), mirelo_choice(2)}),
      cat({op_message(M_BEFORE_SKIP), long_run, mirelo_choice(3)}),
      cat({op_message(M_BEFORE_LOOP), op_block(4)}),
      mirelo_counter_loop(4, 5),
      // After the loop, the ending (music 0) and the end of the block.
      cat({op_message(M_AFTER_LOOP), {0x7D, 0, 0x00}}),
  };
  return {{"KNJ_ALL.KNJ", font.glyph_set()},
          {"KEB_S01.QKG", session_qkg(640, 400, 0, 0, 1)},
          // The first and the last page of the staff roll (background 5 is drawn from this file).
          {"KEB_S02.QKG", session_qkg(640, 400, 0, 0, 1)},
          {"TITLE0.QKG", session_qkg(640, 400, 0, 0, 2)},
          {"TITLE.QKG", session_qkg(320, 64, 20, 40, 3)},
          {"scn000.dat", write_scenario(build_script_section(blocks), message_section(messages))}};
}

TEST(WholeSession, Mirelo) {
  const SessionFont font = session_font({BOOKMARK_MENU_TEXTS, MIRELO_CLOSING_TEXTS});
  TempGameDir game;
  TempGameDir saves;
  write_session_archive(game.path() / "KEB_DATA.PAK", mirelo_files(font), 21);
  game.write("mrqfont.tbl", font.table());

  SessionHost host(game.path(), saves.path(), "mirelo", R"({"seed":7})");
  ASSERT_TRUE(host.start());
  SessionPlayer player(host, MIRELO_SESSION);
  player.play_whole_session();
  host.expect_no_fault();
}

}  // namespace
}  // namespace kovra::test
