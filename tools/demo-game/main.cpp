// Writes a small synthetic game directory for each of the three games, made only of the demo's own
// drawings and tones: the archives with the glyph set, the pictures that the logo, opening and
// title ask for, one scenario that shows a line of text, a font table that lists just the drawn
// characters, and the music tracks the logo and the opening play.
//
//   kovra-demo-game OUT_DIR      -> OUT_DIR/mirelo, OUT_DIR/dravoli, OUT_DIR/palvane

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "demo_common.h"
#include "demo_glyphs.h"
#include "demo_music.h"
#include "demo_palvane.h"
#include "demo_pictures.h"
#include "support/lzss_encoder.h"
#include "support/scenario_writer.h"

namespace kovra::demo {
namespace {

namespace fs = std::filesystem;
using test::GlyphPacking;

constexpr int WIDTH = 640;
constexpr int HEIGHT = 400;
constexpr std::uint8_t NO_TRANSPARENT = 255;
constexpr std::uint8_t LAYER_TRANSPARENT = 0;

// Message text of the first two games: each glyph as two bytes, the lead byte marked by `lead`.
std::vector<std::uint8_t> glyph_bytes(std::string_view utf8, std::uint8_t lead) {
  std::vector<std::uint8_t> bytes;
  for (std::uint16_t g : glyph_numbers(utf8)) {
    bytes.push_back(static_cast<std::uint8_t>(lead | (g >> 8)));
    bytes.push_back(static_cast<std::uint8_t>(g & 0xFF));
  }
  return bytes;
}

// A new game starts at block 1 of scenario 0: load background 1, show it with a fade, run
// message 0 (the line, then a click wait) and end the block.
std::vector<std::uint8_t> mirelo_scenario() {
  std::vector<std::uint8_t> message = glyph_bytes(DEMO_LINE, 0x80);
  message.push_back('K');
  message.push_back('$');
  const std::vector<std::uint8_t> end = {0x00};
  const std::vector<std::uint8_t> start = {0x0A, 1, 0x38, 0, 0x54, 0, 0x00};
  return test::write_scenario(test::build_script_section({end, start}), test::build_script_section({message}));
}

// As mirelo's, in dravoli's command set; background 33 keeps its own palette.
std::vector<std::uint8_t> dravoli_scenario() {
  std::vector<std::uint8_t> message = glyph_bytes(DEMO_LINE, 0x00);
  message.push_back(0xB2);
  message.push_back(0xAF);
  const std::vector<std::uint8_t> end = {0x20};
  const std::vector<std::uint8_t> start = {0x30, 33, 0x39, 0, 0x51, 0, 0x20};
  return test::write_scenario(test::build_script_section({end, start}), test::build_script_section({message}));
}

std::vector<std::uint8_t> landscape_qkg(Scene scene) {
  return to_qkg(landscape(scene, WIDTH, HEIGHT), 0, 0, scene_palette(scene), NO_TRANSPARENT);
}

std::vector<std::uint8_t> title_qkg(Scene scene, std::string_view word) {
  return to_qkg(title_layer(word, WIDTH, 150), 0, 60, scene_palette(scene), LAYER_TRANSPARENT);
}

// An SDT frame: the unpacked size, then the pixels bottom row first in the archive's packing.
std::vector<std::uint8_t> to_sdt(const Painting& painting) {
  const int w = painting.width();
  std::vector<std::uint8_t> bottom_first;
  for (int y = painting.height() - 1; y >= 0; --y) {
    const auto row = painting.pixels().begin() + static_cast<std::ptrdiff_t>(y) * w;
    bottom_first.insert(bottom_first.end(), row, row + w);
  }
  const auto size = static_cast<std::uint32_t>(bottom_first.size());
  std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                                     static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24)};
  const std::vector<std::uint8_t> packed = test::lzss_encode(bottom_first);
  bytes.insert(bytes.end(), packed.begin(), packed.end());
  return bytes;
}

// The opening's frames. Colours are OR-ed together under the opening's palettes: the moonlit
// backdrop uses 0, 4, 8 and 12, the scrolling skyline 3 (its darkest shade); of the two pictures
// of a pan, one draws with 1..3 (slanted bars) and the other with 4, 8, 12 (rings).
std::vector<test::PackFile> dravoli_opening_files() {
  Painting backdrop(WIDTH, HEIGHT, 0);
  backdrop.stars(0xD7A, 90, 260, 12);
  backdrop.disc(470, 120, 70, 4);
  backdrop.disc(440, 100, 18, 8);
  backdrop.hills(330, 18, 400, 0, 8);
  Painting skyline(2 * WIDTH, HEIGHT, 0);
  skyline.hills(340, 12, 300, 0, 3);
  for (int x = 0; x < skyline.width(); x += 56) skyline.rect(x + 8, 230 + (x * 7) % 90, 36, 200, 3);
  Painting bars(336, 400, 0);
  for (int k = 0; k < 3; ++k) {
    for (int y = 0; y < bars.height(); ++y) bars.rect(k * 112 + y / 8, y, 48, 1, static_cast<std::uint8_t>(k + 1));
  }
  Painting rings(448, 512, 0);
  for (int k = 0; k < 3; ++k) rings.disc(224, 256, 200 - 60 * k, static_cast<std::uint8_t>(4 * (k + 1)));
  return {{"OP2_MN_W.QKG", to_qkg(backdrop, 0, 0, scene_palette(Scene::night), NO_TRANSPARENT)},
          {"OP2_KM_W.SDT", to_sdt(skyline)},
          {"OP1W.SDT", to_sdt(bars)},
          {"OP2W.SDT", to_sdt(rings)},
          {"OP3W.SDT", to_sdt(rings)},
          {"OP4W.SDT", to_sdt(bars)}};
}

// The pictures of mirelo's opening animations, which the game also keeps ready from its start: a
// comet crossing a strip of night sky (drawn at row 160), the moon rising over the hills, and the
// scene that ends the second animation.
std::vector<test::PackFile> mirelo_animation_files() {
  const Palette16& night = scene_palette(Scene::night);
  std::vector<test::PackFile> files;
  for (int i = 0; i <= 16; ++i) {
    Painting strip(WIDTH, 80, 1);
    strip.stars(0x5A + static_cast<std::uint32_t>(i % 3), 40, 80, 15);
    strip.disc(20 + 37 * i, 40, 7, 15);
    files.push_back({fmt::format("OP_S{:02}.QKG", i), to_qkg(strip, 0, 0, night, NO_TRANSPARENT)});
  }
  for (int i = 0; i <= 8; ++i) {
    Painting rise = landscape(Scene::night, WIDTH, HEIGHT);
    rise.disc(460, 300 - 24 * i, 40, 15);
    rise.hills(330, 18, 400, 0, 8);
    files.push_back({fmt::format("OP_L{}.QKG", i), to_qkg(rise, 0, 0, night, NO_TRANSPARENT)});
  }
  files.push_back({"KEB_S37.QKG", landscape_qkg(Scene::day)});
  return files;
}

void write_mirelo(const fs::path& dir) {
  fs::create_directories(dir);
  write_bytes(dir / "mrqfont.tbl", demo_font_table());
  std::vector<test::PackFile> files = mirelo_animation_files();
  files.insert(files.end(),
               {{"KNJ_ALL.KNJ", demo_glyph_set(GlyphPacking::strips)},
                {"VUSK.QKG", to_qkg(logo_mark(), 0, 0, logo_palette(), NO_TRANSPARENT)},
                {"OP_V0.QKG", landscape_qkg(Scene::morning)},
                {"OP_V1.QKG", landscape_qkg(Scene::night)},
                {"TITLE0.QKG", landscape_qkg(Scene::day)},
                {"TITLE.QKG", title_qkg(Scene::day, "MIRELO")},
                {"KEB_S01.QKG", landscape_qkg(Scene::night)},
                {"scn000.dat", mirelo_scenario()}});
  write_archive(dir / "KEB_DATA.PAK", files, 0x6D69);
  static constexpr DemoTrack MUSIC[] = {{2, 440.0}, {16, 330.0}};  // logo, opening
  write_demo_music(dir, MUSIC);
}

// The frames of dravoli's claw and blood effects, which the game keeps ready from its start: three
// scratches growing across the middle of the screen, and a spreading stain, on transparent layers.
std::vector<test::PackFile> dravoli_effect_files() {
  const Palette16& night = scene_palette(Scene::night);
  std::vector<test::PackFile> files;
  for (int i = 1; i <= 11; ++i) {
    Painting claw(320, 240, LAYER_TRANSPARENT);
    for (int k = 0; k < 3; ++k) {
      for (int y = 0; y < std::min(240, 22 * i); ++y) claw.rect(60 + 70 * k + y / 3, y, 10, 1, 13);
    }
    files.push_back({fmt::format("CLAW{:02}W.QKG", i), to_qkg(claw, 160, 80, night, LAYER_TRANSPARENT)});
  }
  for (int i = 0; i <= 3; ++i) {
    Painting stain(320, 240, LAYER_TRANSPARENT);
    stain.disc(160, 120, 30 + 25 * i, 13);
    files.push_back({fmt::format("BLDW{}.QKG", i), to_qkg(stain, 160, 80, night, LAYER_TRANSPARENT)});
  }
  return files;
}

void write_dravoli(const fs::path& dir) {
  const Palette16& night = scene_palette(Scene::night);
  fs::create_directories(dir);
  write_bytes(dir / "dvkfont.tbl", demo_font_table());
  std::vector<test::PackFile> files = dravoli_opening_files();
  for (test::PackFile& file : dravoli_effect_files()) files.push_back(std::move(file));
  files.insert(files.end(),
               {{"KNJ_ALL.KNJ", demo_glyph_set(GlyphPacking::strips)},
                {"VUSK.QKG", to_qkg(logo_mark(), 80, 144, logo_palette(), NO_TRANSPARENT)},
                {"OP2_BACK.QKG", landscape_qkg(Scene::night)},
                {"TITLE.QKG", title_qkg(Scene::night, "DRAVOLI")},
                {"TITLE2.QKG", to_qkg(prompt_layer(true, 120, 24), 264, 360, night, LAYER_TRANSPARENT)},
                {"TITLE2_.QKG", to_qkg(prompt_layer(false, 120, 24), 264, 360, night, LAYER_TRANSPARENT)},
                {"S33.QKG", landscape_qkg(Scene::morning)},
                {"000.scn", dravoli_scenario()}});
  write_archive(dir / "KEB2DATA.PAK", files, 0x6472);
  static constexpr DemoTrack MUSIC[] = {{2, 262.0}, {3, 392.0}};  // the first scene, the opening
  write_demo_music(dir, MUSIC);
}

}  // namespace
}  // namespace kovra::demo

namespace {

constexpr const char* USAGE =
    "usage: %s OUT_DIR\n"
    "\n"
    "Writes a small synthetic game directory for each game: OUT_DIR/mirelo, OUT_DIR/dravoli and\n"
    "OUT_DIR/palvane (made when missing; files of the same names are replaced).\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::printf(USAGE, argv[0]);
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, USAGE, argv[0]);
    return 2;
  }
  try {
    const std::filesystem::path out = argv[1];
    kovra::demo::write_mirelo(out / "mirelo");
    kovra::demo::write_dravoli(out / "dravoli");
    kovra::demo::write_palvane(out / "palvane");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kovra-demo-game: %s\n", e.what());
    return 1;
  }
  return 0;
}
