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
MessageCodes palvane_text(const SessionFont& font) { return {glyph_text(font, 0x00), {0xB2}, {0xB3}, {0x20}, {0xB0}}; }

ScriptCodes palvane_script() {
  const auto block = [](std::uint8_t b) { return Bytes8{0x28, 0, 0, b}; };
  return {[](std::uint8_t m) {
            return Bytes8{0x6A, m};
          },
          block,
          0x24,
          {0x20},
          {0x3C, 17, 0x45, 0},
          // The ending sequence, the staff roll (which ends the run).
          {0x21, 3, 0x95, 0},
          // Variables 100..102: add 0x34, skip while below 0x59, set 0x61.
          [block](std::uint8_t self, std::uint8_t next) {
            return nested_counter_loop(0x34, 0x59, 0x61, {100, 101, 102}, block(self), block(next));
          }};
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
  for (int k = 0; k < 6; ++k)
    files.push_back({"CBAK_0" + std::to_string(k) + ".QK2", palvane_qk2(96, 64, 0, 0, 3, {0x50, 0x50, 0x50})});
  return files;
}

std::vector<std::uint8_t> palvane_scenario(const SessionFont& font) {
  return write_scenario(build_script_section(session_blocks(palvane_script())),
                        message_section(session_messages(palvane_text(font))));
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
  ASSERT_TRUE(host.start());
  SessionPlayer player(host, PALVANE_SESSION);
  player.play_whole_session();
  host.expect_no_fault();
}

TEST(WholeSession, PalvaneReadPagesOfEqualLength) {
  const SessionFont font = read_pages_font();
  TempGameDir game;
  TempGameDir saves;
  const std::vector<std::uint8_t> scenario = write_scenario(build_script_section(read_page_blocks(palvane_script())),
                                                            message_section(read_page_messages(palvane_text(font))));
  write_session_archive(game.path() / "GOSR3DAT.PAK", palvane_data(font), 21);
  write_session_archive(game.path() / "GOSR3SCN.PAK", {{"0000.SCN", scenario}}, 22);
  game.write("yvfont.tbl", font.table());
  game.write("gosr3.exe", write_petal_executable(400, 100, 200, 202));

  SessionHost host(game.path(), saves.path(), "palvane", R"({"seed":7,"start_scn":0})");
  ASSERT_TRUE(host.start());
  expect_read_pages(host);
  host.expect_no_fault();
}

}  // namespace
}  // namespace kovra::test
