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
MessageCodes mirelo_text(const SessionFont& font) { return {glyph_text(font, 0x80), {'K'}, {'p'}, {'$'}, {'r'}}; }

ScriptCodes mirelo_script() {
  const auto block = [](std::uint8_t b) { return Bytes8{0x04, 0, b}; };
  return {[](std::uint8_t m) {
            return Bytes8{0x54, m};
          },
          block,
          0x05,
          {0x00},
          {0x0A, 1, 0x38, 2},
          {0x7D, 0, 0x00},
          // Flags 64..66: add 0x48, skip while different 0x3E, set 0x47.
          [block](std::uint8_t self, std::uint8_t next) {
            return nested_counter_loop(0x48, 0x3E, 0x47, {64, 65, 66}, block(self), block(next));
          }};
}

std::vector<PackFile> mirelo_files(const SessionFont& font) {
  const std::vector<Bytes8> messages = session_messages(mirelo_text(font));
  return {
      {"KNJ_ALL.KNJ", font.glyph_set()},
      {"KEB_S01.QKG", session_qkg(640, 400, 0, 0, 1)},
      // The first and the last page of the staff roll (background 5 is drawn from this file).
      {"KEB_S02.QKG", session_qkg(640, 400, 0, 0, 1)},
      {"TITLE0.QKG", session_qkg(640, 400, 0, 0, 2)},
      {"TITLE.QKG", session_qkg(320, 64, 20, 40, 3)},
      {"scn000.dat", write_scenario(build_script_section(session_blocks(mirelo_script())), message_section(messages))}};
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

TEST(WholeSession, MireloReadPagesOfEqualLength) {
  const SessionFont font = read_pages_font();
  TempGameDir game;
  TempGameDir saves;
  const std::vector<std::uint8_t> scenario = read_pages_scenario(mirelo_script(), mirelo_text(font));
  write_session_archive(game.path() / "KEB_DATA.PAK", {{"KNJ_ALL.KNJ", font.glyph_set()}, {"scn000.dat", scenario}},
                        21);
  game.write("mrqfont.tbl", font.table());

  SessionHost host(game.path(), saves.path(), "mirelo", R"({"seed":7,"start_scn":0})");
  ASSERT_TRUE(host.start());
  expect_read_pages(host);
  host.expect_no_fault();
}

}  // namespace
}  // namespace kovra::test
