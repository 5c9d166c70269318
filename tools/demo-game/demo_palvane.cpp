#include "demo_palvane.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "demo_common.h"
#include "demo_glyphs.h"
#include "demo_music.h"
#include "demo_pictures.h"
#include "support/scenario_writer.h"

namespace kovra::demo {
namespace {

namespace fs = std::filesystem;

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr std::uint8_t NO_TRANSPARENT = 255;
constexpr std::uint8_t LAYER_TRANSPARENT = 0;

// The stand-in program file: a section name "data" whose record gives the section's start, and
// the petal sprites a little way into that section. The engine finds the sprites by the fixed
// row of bytes that frame 0 holds at row 1, columns 1..14.
constexpr std::size_t SECTION_NAME_AT = 16;
constexpr std::uint32_t SECTION_START = 0x200;
constexpr std::size_t SPRITES_AT = SECTION_START + 0x40;
constexpr std::array<std::uint8_t, 14> FRAME0_ROW1 = {0, 0, 4, 6, 6, 6, 4, 2, 0, 0, 0, 0, 0, 0};

// One petal frame of size x size: an ellipse turned by `turn` eighths of a half circle, shaded
// 1 (edge) .. 8 (centre); 0 is clear.
std::vector<std::uint8_t> petal_frame(int size, int turn) {
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(size * size), 0);
  const double angle = std::numbers::pi * turn / 8.0;
  const double c = size / 2.0 - 0.5;
  const double a = size * 0.4;
  const double b = size * 0.2;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double u = (x - c) * std::cos(angle) + (y - c) * std::sin(angle);
      const double v = -(x - c) * std::sin(angle) + (y - c) * std::cos(angle);
      const double d = (u * u) / (a * a) + (v * v) / (b * b);
      if (d <= 1.0) frame[static_cast<std::size_t>(y * size + x)] = static_cast<std::uint8_t>(8 - 7 * d);
    }
  }
  return frame;
}

std::vector<std::uint8_t> program_file() {
  std::vector<std::uint8_t> bytes(SPRITES_AT, 0);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  const std::string_view name = "data";
  for (std::size_t i = 0; i < name.size(); ++i) bytes[SECTION_NAME_AT + i] = static_cast<std::uint8_t>(name[i]);
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[SECTION_NAME_AT + 10 + i] = static_cast<std::uint8_t>(SECTION_START >> (8 * i));
  }
  for (int f = 0; f < 8; ++f) {
    std::vector<std::uint8_t> frame = petal_frame(16, f);
    if (f == 0) std::copy(FRAME0_ROW1.begin(), FRAME0_ROW1.end(), frame.begin() + 17);
    bytes.insert(bytes.end(), frame.begin(), frame.end());
  }
  for (int f = 0; f < 8; ++f) {
    const std::vector<std::uint8_t> frame = petal_frame(8, f);
    bytes.insert(bytes.end(), frame.begin(), frame.end());
  }
  return bytes;
}

// 256 colours of a soft ramp for every character palette the scripts may ask for.
std::vector<std::uint8_t> character_palettes() {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < 256; ++i) {
    bytes.push_back(static_cast<std::uint8_t>(i));
    bytes.push_back(static_cast<std::uint8_t>(i * 3 / 4));
    bytes.push_back(static_cast<std::uint8_t>(255 - i / 2));
  }
  return bytes;
}

// The calendar's board and its six pieces: plain cards in the landscape colours.
std::vector<test::PackFile> calendar_pictures() {
  const Palette16& palette = scene_palette(Scene::day);
  std::vector<test::PackFile> files;
  Painting board(560, 360, 6);
  board.rect(8, 8, 544, 344, 14);
  files.push_back({"CBAK.QK2", to_qk2(board, 40, 60, palette, NO_TRANSPARENT)});
  for (int k = 0; k < 6; ++k) {
    Painting card(96, 64, static_cast<std::uint8_t>(1 + k));
    card.rect(4, 4, 88, 56, 15);
    files.push_back({"CBAK_0" + std::to_string(k) + ".QK2", to_qk2(card, 0, 0, palette, NO_TRANSPARENT)});
  }
  return files;
}

std::vector<std::uint8_t> landscape_qk2(Scene scene, int width, int height) {
  return to_qk2(landscape(scene, width, height), 0, 0, scene_palette(scene), NO_TRANSPARENT);
}

// The pictures the game keeps ready from its start: the time-of-day strips (drawn at row 160), the
// calendar's two arrows, the opening's backdrop and the glow map of the title's light.
std::vector<test::PackFile> prepared_pictures() {
  const Palette16& day = scene_palette(Scene::day);
  std::vector<test::PackFile> files;
  for (int k = 0; k < 20; ++k) {
    Painting strip(WIDTH, 80, static_cast<std::uint8_t>(1 + k % 6));
    strip.disc(32 * k + 16, 40, 14, 15);
    files.push_back({fmt::format("OC_{:02}.QK2", k), to_qk2(strip, 0, 0, day, NO_TRANSPARENT)});
  }
  for (int k = 6; k <= 7; ++k) {
    Painting arrow(48, 32, 14);
    arrow.rect(8, 12, 32, 8, 15);
    files.push_back({fmt::format("CBAK_{:02}.QK2", k), to_qk2(arrow, 0, 0, day, NO_TRANSPARENT)});
  }
  files.push_back({"S49D.QK2", landscape_qk2(Scene::night, WIDTH, HEIGHT)});
  // Light strength 0..15, brightest in the middle of each of the three glows.
  Painting light(WIDTH, 128, 0);
  for (const int column : {64, 384, 584}) {
    for (int level = 1; level <= 15; ++level) light.disc(column, 64, 64 - 4 * level, static_cast<std::uint8_t>(level));
  }
  files.push_back({"LIGHT.QKG", to_qkg(light, 0, 0, day, NO_TRANSPARENT)});
  return files;
}

// A new game starts at block 1 of scenario 0: background 17 at once, shown with a fade, message 0
// (the line, then a click wait), end of block.
std::vector<std::uint8_t> scenario() {
  std::vector<std::uint8_t> message;
  for (std::uint16_t g : glyph_numbers(DEMO_LINE)) {
    message.push_back(static_cast<std::uint8_t>(g >> 8));
    message.push_back(static_cast<std::uint8_t>(g & 0xFF));
  }
  message.push_back(0xB2);
  message.push_back(0x20);
  const std::vector<std::uint8_t> end = {0x20};
  const std::vector<std::uint8_t> start = {0x3C, 17, 0x45, 0, 0x6A, 0, 0x20};
  return test::write_scenario(test::build_script_section({end, start}), test::build_script_section({message}));
}

}  // namespace

void write_palvane(const fs::path& dir) {
  fs::create_directories(dir);
  write_bytes(dir / "yvfont.tbl", demo_font_table());
  write_bytes(dir / "gosr3.exe", program_file());
  std::vector<test::PackFile> data = {
      {"KNJ_ALL.KNJ", demo_glyph_set(test::GlyphPacking::rows)},
      {"VUSK.QKG", to_qkg(logo_mark(), 80, 144, logo_palette(), NO_TRANSPARENT)},
      {"CHR_PAL.DAT", character_palettes()},
      {"OP00.QK2", landscape_qk2(Scene::morning, 400, 240)},
      {"OP01.QK2", landscape_qk2(Scene::day, 400, 240)},
      {"OP02.QK2", landscape_qk2(Scene::morning, 400, 240)},
      {"OP03.QK2", landscape_qk2(Scene::night, 400, 240)},
      {"S19D.QK2", landscape_qk2(Scene::night, WIDTH, HEIGHT)},
      {"S17D.QK2", landscape_qk2(Scene::morning, WIDTH, HEIGHT)},
      {"OP_NAME.QK2", to_qk2(title_layer("PALVANE", WIDTH, 150), 0, 80, scene_palette(Scene::morning),
                             LAYER_TRANSPARENT)},
      {"TITLE.QK2", to_qk2(title_layer("PALVANE", WIDTH, 150), 0, 80, scene_palette(Scene::morning),
                           LAYER_TRANSPARENT)},
      {"V12.QK2", landscape_qk2(Scene::day, WIDTH, HEIGHT)},
  };
  for (test::PackFile& file : calendar_pictures()) data.push_back(std::move(file));
  for (test::PackFile& file : prepared_pictures()) data.push_back(std::move(file));
  write_archive(dir / "GOSR3DAT.PAK", data, 0x7061);
  write_archive(dir / "GOSR3SCN.PAK", {{"0000.SCN", scenario()}}, 0x7073);
  static constexpr DemoTrack MUSIC[] = {{2, 520.0}, {3, 294.0}};  // logo, opening
  write_demo_music(dir, MUSIC);
}

}  // namespace kovra::demo
