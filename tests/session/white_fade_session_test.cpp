// White fades of every game through the plugin's C slots, as a host sees them frame by frame: a
// flash while a text window has dimmed the picture, and a flash (palvane: a fade from white) after
// the picture was faded out to black and brought back at that level. Each game starts straight at
// its scenario; the frames are read until the page wait that follows the fades.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "session_checks.h"
#include "support/executable_writer.h"
#include "support/scenario_writer.h"
#include "support/temp_game_dir.h"

namespace kovra::test {
namespace {

// The picture's one colour, channels multiples of 17 so that 16-colour pictures can hold it.
constexpr RgbBytes PICTURE = {0xCC, 0x88, 0x44};

// Each channel at fade level 0..16, then blended toward white at 0..16.
std::uint32_t shade(RgbBytes c, std::uint32_t level, std::uint32_t white) {
  std::uint32_t out = 0;
  for (const std::uint32_t channel : c) {
    const std::uint32_t b = channel * level / 16;
    out = out << 8 | (b + (255 - b) * white / 16);
  }
  return out;
}

// A 16-colour picture of w x h at (0, 0), every pixel colour 1, which is PICTURE.
Bytes8 one_colour_qkg(int w, int h) {
  QkgPicture p;
  p.last_column = static_cast<std::uint16_t>(w / 8 - 1);
  p.last_row = static_cast<std::uint16_t>(h - 1);
  p.palette[1] = {static_cast<std::uint8_t>(PICTURE[0] / 17), static_cast<std::uint8_t>(PICTURE[1] / 17),
                  static_cast<std::uint8_t>(PICTURE[2] / 17)};
  p.pixels.assign(static_cast<std::size_t>(w * h), 1);
  return write_qkg(p);
}

Bytes8 one_colour_qk2(int w, int h, RgbBytes colour) {
  Qk2Picture p;
  p.width = static_cast<std::uint16_t>(w);
  p.height = static_cast<std::uint16_t>(h);
  p.transparent = 0;
  p.palette = {{0, 0, 0}, colour};
  p.pixels.assign(static_cast<std::size_t>(w * h), 1);
  return write_qk2(p);
}

// How a game is set up and how its scripts show the picture, flash and fade.
struct FadeGame {
  const char* id;
  int height;
  std::uint8_t glyph_lead;
  std::function<void(TempGameDir&, const SessionFont&, const Bytes8& scenario)> write_data;
  std::function<Bytes8(std::uint8_t)> message;  ///< script: runs message m
  Bytes8 end_of_run;                            ///< script: the run is done
  Bytes8 scene;                                 ///< script: the picture shown
  Bytes8 page_wait, end;                        ///< message text
  Bytes8 flash;                                 ///< message text: to white, then from white
  Bytes8 faded_out;  ///< message text: the picture faded out to black, then shown at that level
  Bytes8 after_black;            ///< message text: the white fade that follows
  int after_black_to_white;      ///< frames of that fade before its first white one
};

const FadeGame MIRELO = {
    "mirelo",
    400,
    0x80,
    [](TempGameDir& dir, const SessionFont& font, const Bytes8& scenario) {
      write_session_archive(dir.path() / "KEB_DATA.PAK",
                            {{"KNJ_ALL.KNJ", font.glyph_set()},
                             {"KEB_S01.QKG", one_colour_qkg(640, 400)},
                             {"scn000.dat", scenario}},
                            21);
      dir.write("mrqfont.tbl", font.table());
    },
    [](std::uint8_t m) { return Bytes8{0x54, m}; },
    {0x00},
    {0x0A, 1, 0x38, 2},
    {'p'},
    {'$'},
    {'F'},
    // Background 1 again: erased with effect 0 (the fade out), shown with effect 5 (a dissolve).
    {'B', '0', '1', '0', '0', '0', '5'},
    {'F'},
    16,
};

const FadeGame DRAVOLI = {
    "dravoli",
    400,
    0x00,
    [](TempGameDir& dir, const SessionFont& font, const Bytes8& scenario) {
      // Background 83 is "S33.QKG" in its own colours.
      write_session_archive(dir.path() / "KEB2DATA.PAK",
                            {{"KNJ_ALL.KNJ", font.glyph_set()},
                             {"S33.QKG", one_colour_qkg(640, 400)},
                             {"000.scn", scenario}},
                            21);
      dir.write("dvkfont.tbl", font.table());
    },
    [](std::uint8_t m) { return Bytes8{0x51, m}; },
    {0x20},
    {0x30, 83, 0x39, 2},
    {0xB3},
    {0xAF},
    {0xBB},
    // Background 83 again: erased with effect 0 (the fade out), shown with effect 2 (a dissolve).
    {0xBD, 83, 0, 2},
    {0xBB},
    16,
};

const FadeGame PALVANE = {
    "palvane",
    480,
    0x00,
    [](TempGameDir& dir, const SessionFont& font, const Bytes8& scenario) {
      std::vector<PackFile> data = {{"KNJ_ALL.KNJ", font.glyph_set()},
                                    {"CHR_PAL.DAT", Bytes8(768, 0x40)},
                                    {"S17D.QK2", one_colour_qk2(640, 480, PICTURE)},
                                    {"CBAK.QK2", one_colour_qk2(16, 16, {0x30, 0x30, 0x30})}};
      for (int k = 0; k < 6; ++k)
        data.push_back({"CBAK_0" + std::to_string(k) + ".QK2", one_colour_qk2(16, 16, {0x50, 0x50, 0x50})});
      write_session_archive(dir.path() / "GOSR3DAT.PAK", data, 21);
      write_session_archive(dir.path() / "GOSR3SCN.PAK", {{"0000.SCN", scenario}}, 22);
      dir.write("yvfont.tbl", font.table());
      dir.write("gosr3.exe", write_petal_executable(400, 100, 200, 202));
    },
    [](std::uint8_t m) { return Bytes8{0x6A, m}; },
    {0x20},
    {0x3C, 17, 0x45, 0},
    {0xB3},
    {0x20},
    {0xBB},
    // Background 17 again: erased with effect 0 (the fade out), shown with effect 1 (no pattern).
    {0xBD, 17, 0, 1},
    {0x78, 0},
    0,
};

struct Case {
  const char* name;
  const FadeGame& game;
  bool after_black;
};

// Tick by tick up to the page wait after the fades, the colour of a picture pixel in each frame
// the host is handed: the frame before the fade to white shows the picture as the case leaves
// it (dimmed for the text, or black), and the 16 frames after the last white one show the
// picture's own colours coming back from white, the last at full brightness.
TEST(WholeSessionWhiteFades, EndOnThePictureAtFullBrightness) {
  const Case cases[] = {
      {"mirelo, flash at the dim level", MIRELO, false},   {"mirelo, flash after black", MIRELO, true},
      {"dravoli, flash at the dim level", DRAVOLI, false}, {"dravoli, flash after black", DRAVOLI, true},
      {"palvane, flash at the dim level", PALVANE, false}, {"palvane, from white after black", PALVANE, true},
  };
  constexpr std::uint32_t DIM_LEVEL = 11;
  const SessionFont font({"あ"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FadeGame& g = c.game;
    const Bytes8 glyph = glyph_text(font, g.glyph_lead)("あ");
    const Bytes8 fades = c.after_black ? cat({g.faded_out, g.after_black}) : g.flash;
    const Bytes8 message = cat({glyph, fades, g.page_wait, g.end});
    const Bytes8 script = build_script_section({g.end_of_run, cat({g.scene, g.message(0), g.end_of_run})});
    TempGameDir game;
    TempGameDir saves;
    g.write_data(game, font, write_scenario(script, message_section({message})));

    SessionHost host(game.path(), saves.path(), g.id, R"({"seed":7,"start_scn":0})");
    ASSERT_TRUE(host.start());
    const int x = 620;
    const int y = g.height - 10;
    std::vector<std::uint32_t> colours;
    std::uint64_t step = host.engine_step();
    colours.push_back(host.pixel(x, y));
    const bool waiting = host.tick_until(
        [&] {
          if (host.engine_step() != step) {
            step = host.engine_step();
            colours.push_back(host.pixel(x, y));
          }
          const WaitRecord w = host.wait();
          return w.in_click_wait == 1 && w.wait_kind == WaitKind::PAGE_END;
        },
        1500);
    ASSERT_TRUE(waiting) << "no page wait after the fades";
    host.expect_no_fault();

    const auto first_white = std::find(colours.begin(), colours.end(), 0xFFFFFFu);
    ASSERT_NE(first_white, colours.end()) << "no white frame";
    const int to_white = c.after_black ? g.after_black_to_white : 16;
    ASSERT_GT(first_white - colours.begin(), to_white);
    const std::uint32_t before = c.after_black ? 0 : shade(PICTURE, DIM_LEVEL, 0);
    EXPECT_EQ(SessionPlayer::hex(*(first_white - to_white - 1)), SessionPlayer::hex(before))
        << "the picture before the fade";

    const auto last_white = std::find(colours.rbegin(), colours.rend(), 0xFFFFFFu).base();
    std::vector<std::string> seen;
    for (auto it = last_white; it != colours.end() && seen.size() < 16; ++it) seen.push_back(SessionPlayer::hex(*it));
    std::vector<std::string> expected;
    for (std::uint32_t w = 16; w-- > 0;) expected.push_back(SessionPlayer::hex(shade(PICTURE, 16, w)));
    EXPECT_EQ(seen, expected) << "the frames after the last white one";
  }
}

}  // namespace
}  // namespace kovra::test
