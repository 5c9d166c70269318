// A whole dravoli session through the plugin's C slots: the logo and opening, the title, a new game,
// text with line and page waits, a choice entered and left through the right-click menu (hide, the
// backlog, a save) with its lit line checked against what the keys take, force skip over 3,000
// messages of 100 characters, a loop of a million counts between two frames, the ending's staff
// roll, back to the title, the bookmark loaded and skip to choice over the text read before. The
// title has pictures of its own, so that its menu runs over a dimmed 16-colour picture. Then the
// staff roll with the wobble left running before it.

#include <gtest/gtest.h>

#include "session_checks.h"
#include "support/scenario_writer.h"
#include "support/temp_game_dir.h"

namespace kovra::test {
namespace {

// Two bytes a glyph, the first from 0x00 to 0x20.
MessageCodes dravoli_text(const SessionFont& font) { return {glyph_text(font, 0x00), {0xB2}, {0xB3}, {0xAF}, {0xB0}}; }

// Flags hold one byte and jumps go forward only: flags 0..19 count as a binary counter, each pass
// adding one and starting the block again; the pass that carries out of bit 19 falls through.
// 2^20 passes, five opcodes a pass on average.
Bytes8 dravoli_counter_loop(const Bytes8& restart, const Bytes8& done) {
  Bytes8 loop;
  for (std::uint8_t bit = 0; bit < 20; ++bit) {
    // A set bit skips setting it and starting again (3 + restart bytes), and is cleared: a carry.
    loop.insert(loop.end(), {0x41, bit, 1, static_cast<std::uint8_t>(3 + restart.size()), 0x4B, bit, 1});
    loop.insert(loop.end(), restart.begin(), restart.end());
    loop.insert(loop.end(), {0x4B, bit, 0});
  }
  loop.insert(loop.end(), done.begin(), done.end());
  return loop;
}

ScriptCodes dravoli_script() {
  const auto block = [](std::uint8_t b) { return Bytes8{0x24, 0, b}; };
  return {[](std::uint8_t m) {
            return Bytes8{0x51, m};
          },
          block,
          0x25,
          {0x20},
          {0x30, 1, 0x39, 2},
          {0x95, 0, 0x20},
          [block](std::uint8_t self, std::uint8_t next) { return dravoli_counter_loop(block(self), block(next)); }};
}

std::vector<PackFile> dravoli_files(const SessionFont& font) {
  const std::vector<Bytes8> messages = session_messages(dravoli_text(font));
  return {
      {"KNJ_ALL.KNJ", font.glyph_set()},
      {"S01.QKG", session_qkg(640, 400, 0, 0, 1)},
      {"OP2_BACK.QKG", session_qkg(640, 400, 0, 0, 2)},
      {"TITLE.QKG", session_qkg(320, 64, 20, 40, 3)},
      {"TITLE2.QKG", session_qkg(128, 24, 32, 360, 4)},
      {"000.scn", write_scenario(build_script_section(session_blocks(dravoli_script())), message_section(messages))}};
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

TEST(WholeSession, DravoliReadPagesOfEqualLength) {
  const SessionFont font = read_pages_font();
  TempGameDir game;
  TempGameDir saves;
  const std::vector<std::uint8_t> scenario = read_pages_scenario(dravoli_script(), dravoli_text(font));
  write_session_archive(game.path() / "KEB2DATA.PAK", {{"KNJ_ALL.KNJ", font.glyph_set()}, {"000.scn", scenario}}, 21);
  game.write("dvkfont.tbl", font.table());

  SessionHost host(game.path(), saves.path(), "dravoli", R"({"seed":7,"start_scn":0})");
  ASSERT_TRUE(host.start());
  expect_read_pages(host);
  host.expect_no_fault();
}

// The staff roll's page headings, in the session font so that they show.
constexpr std::string_view DRAVOLI_HEADINGS =
    "企画脚本キャラクター原案原画プログラムビジュアルグラフィックス背景音楽シーン構成オリジナルフォント"
    "ショートシナリオＴＥＳＴＰＬＡＹ開発";
constexpr int LAST_PAGE_FRAMES = 150;

// Frame by frame through the staff roll: how long each page heading shows, in frames. A heading
// lies on row 4 or 5 and covers x 340 whatever its length. The last page's click wait is answered
// once its heading has shown LAST_PAGE_FRAMES frames (or when no heading showed by the roll's end).
std::vector<int> heading_frames(SessionHost& host) {
  const auto heading_shown = [&] { return host.pixel(340, 132) == 0xFFFFFF || host.pixel(340, 162) == 0xFFFFFF; };
  std::vector<int> runs;
  bool in_run = false;
  for (int frame = 0; frame < 7000; ++frame) {
    host.tick(1);
    const bool shown = heading_shown();
    if (shown && !in_run) runs.push_back(0);
    if (shown) runs.back() += 1;
    in_run = shown;
    if (runs.size() == 14 && runs.back() == LAST_PAGE_FRAMES) break;
  }
  host.key(HID_RETURN);
  return runs;
}

// The wobble left running by the story: the roll shows each page heading for its 6000 ms (360
// frames), as with the background effects off, and the last one until the click.
TEST(WholeSession, DravoliStaffRollOverTheWobbleLeftRunning) {
  struct Case {
    const char* effects;
    const char* options;
  };
  const Case cases[] = {
      {"background effects off", R"({"seed":7,"start_scn":0,"background_effects":false})"},
      {"background effects on", R"({"seed":7,"start_scn":0})"},
  };
  const SessionFont font = session_font({DRAVOLI_HEADINGS});
  // A scene, the wobble on, the ending's staff roll.
  const Bytes8 story = {0x30, 1, 0x39, 2, 0xCC, 1, 0, 0x95, 0, 0x20};
  std::vector<int> want(13, 360);
  want.push_back(LAST_PAGE_FRAMES);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effects);
    TempGameDir game;
    TempGameDir saves;
    write_session_archive(game.path() / "KEB2DATA.PAK",
                          {{"KNJ_ALL.KNJ", font.glyph_set()},
                           {"S01.QKG", session_qkg(640, 400, 0, 0, 1)},
                           {"000.scn", write_scenario(build_script_section({{0x20}, story}), message_section({}))}},
                          21);
    game.write("dvkfont.tbl", font.table());

    SessionHost host(game.path(), saves.path(), "dravoli", c.options);
    ASSERT_TRUE(host.start());
    ASSERT_TRUE(host.tick_until([&] { return host.wait().in_ending != 0; }, 3000)) << "no staff roll";
    EXPECT_EQ(heading_frames(host), want);
    EXPECT_TRUE(host.tick_until([&] { return host.wait().in_ending == 0; }, 600)) << "the roll did not end";
    host.expect_no_fault();
  }
}

}  // namespace
}  // namespace kovra::test
