// A whole palvane session through the plugin's C slots: the logo and opening, the title, a new
// game, text with line and page waits, a choice entered and left through the right-click menu
// (hide, the backlog, a save in its picker) with its lit line checked against what the keys take,
// force skip over 3,000 messages of 100 characters, a loop of a million counts between two frames,
// the ending and its staff roll with the closing logo timed frame by frame, back to the title, the
// bookmark loaded and skip to choice over the text read before.

#include <gtest/gtest.h>

#include "session_checks.h"
#include "support/executable_writer.h"
#include "support/picture_writer.h"
#include "support/scenario_writer.h"
#include "support/temp_game_dir.h"

namespace kovra::test {
namespace {

// Two bytes a glyph, the first below 0x20; the script's own opcodes do the rest.
MessageCodes palvane_codes(const SessionFont& font) {
  return {[&font](std::string_view utf8) {
            Bytes8 out;
            for (std::uint16_t g : font.glyphs(utf8))
              out.insert(out.end(), {static_cast<std::uint8_t>(g >> 8), static_cast<std::uint8_t>(g)});
            return out;
          },
          {0xB2},
          {0xB3},
          {0x20},
          {0xB0}};
}

Bytes8 op_message(std::uint8_t m) { return {0x6A, m}; }
Bytes8 op_block(std::uint8_t b) { return {0x28, 0, 0, b}; }

Bytes8 palvane_choice(std::uint8_t after_answer_block) {
  // Option k shows answer k and goes to `after_answer_block`: each branch is 6 bytes.
  Bytes8 choice = {0x24, M_PROMPT, 3, M_OPTION, 0, M_OPTION + 1, 6, M_OPTION + 2, 12};
  for (std::uint8_t k = 0; k < 3; ++k) choice = cat({choice, op_message(M_ANSWER + k), op_block(after_answer_block)});
  return choice;
}

// Variables 100, 101 and 102 count to 100 each, one inside the other: 100^3 passes of the block,
// three opcodes a pass (add, test, start again).
Bytes8 palvane_counter_loop(std::uint8_t self, std::uint8_t next) {
  constexpr std::uint8_t COUNTERS[] = {100, 101, 102};
  // Each counter: add (3), skip to the restart while below 100 (4), reset (3).
  constexpr int PER_COUNTER = 10;
  constexpr int RESTART = 3 * PER_COUNTER + 4;  // after the jump to `next`
  Bytes8 loop;
  for (int i = 0; i < 3; ++i) {
    const int after_test = PER_COUNTER * i + 7;
    loop = cat({loop, {0x34, COUNTERS[i], 1}, {0x59, COUNTERS[i], 100, static_cast<std::uint8_t>(RESTART - after_test)},
                {0x61, COUNTERS[i], 0}});
  }
  return cat({loop, op_block(next), op_block(self)});
}

std::vector<std::uint8_t> palvane_qk2(int w, int h, int x0, int y0, std::uint8_t index, RgbBytes colour) {
  Qk2Picture p;
  p.x0 = static_cast<std::uint16_t>(x0);
  p.y0 = static_cast<std::uint16_t>(y0);
  p.width = static_cast<std::uint16_t>(w);
  p.height = static_cast<std::uint16_t>(h);
  p.transparent = 0;
  p.palette.assign(16, RgbBytes{0, 0, 0});
  p.palette[index] = colour;
  p.pixels.assign(static_cast<std::size_t>(w * h), index);
  return write_qk2(p);
}

std::vector<PackFile> palvane_data(const SessionFont& font) {
  std::vector<PackFile> files = {{"KNJ_ALL.KNJ", font.glyph_set()},
                                 {"CHR_PAL.DAT", Bytes8(768, 0x40)},
                                 {"S17D.QK2", palvane_qk2(640, 480, 0, 0, 1, {0, 0, 0x40})},
                                 {"VUSK.QK2", palvane_qk2(128, 32, 256, 224, 1, PALVANE_LOGO_COLOUR)}};
  // The calendar's board and pieces, which the game keeps ready from its start.
  files.push_back({"CBAK.QK2", palvane_qk2(560, 360, 40, 60, 2, {0x30, 0x30, 0x30})});
  for (int k = 0; k < 6; ++k) files.push_back({"CBAK_0" + std::to_string(k) + ".QK2", palvane_qk2(96, 64, 0, 0, 3, {0x50, 0x50, 0x50})});
  return files;
}

std::vector<std::uint8_t> palvane_scenario(const SessionFont& font) {
  const std::vector<Bytes8> messages = session_messages(palvane_codes(font));
  Bytes8 long_run;
  for (int i = 0; i < LONG_MESSAGES; ++i) long_run = cat({long_run, op_message(static_cast<std::uint8_t>(M_LONG + i % LONG_KINDS))});
  const std::vector<Bytes8> blocks = {
      {0x20},
      // A new game: background 17 shown, the opening text, the first choice.
      cat({{0x3C, 17, 0x45, 0}, op_message(M_OPENING), palvane_choice(2)}),
      cat({op_message(M_BEFORE_SKIP), long_run, palvane_choice(3)}),
      cat({op_message(M_BEFORE_LOOP), op_block(4)}),
      palvane_counter_loop(4, 5),
      // After the loop, the ending sequence, the staff roll and the end of the run.
      cat({op_message(M_AFTER_LOOP), {0x21, 3, 0x95, 0}}),
  };
  return write_scenario(build_script_section(blocks), message_section(messages));
}

TEST(WholeSession, Palvane) {
  const SessionFont font = session_font({BOOKMARK_MENU_TEXTS, PALVANE_MENU_TEXTS});
  TempGameDir game;
  TempGameDir saves;
  write_session_archive(game.path() / "GOSR3DAT.PAK", palvane_data(font), 21);
  write_session_archive(game.path() / "GOSR3SCN.PAK", {{"0000.SCN", palvane_scenario(font)}}, 22);
  game.write("yvfont.tbl", font.table());
  game.write("gosr3.exe", write_petal_executable(400, 100, 200, 202));

  // Without background effects no petals cover the closing logo.
  SessionHost host(game.path(), saves.path(), "palvane", R"({"seed":7,"background_effects":false})");
  ASSERT_TRUE(host.start()) << host.log_lines("").size();
  SessionPlayer player(host, PALVANE_SESSION);
  player.play_whole_session();
  host.expect_no_fault();
}

}  // namespace
}  // namespace kovra::test
