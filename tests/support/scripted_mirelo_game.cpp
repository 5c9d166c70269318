/*
 * Generates a minimal game archive from synthetic parts: glyphs, one background and one scenario
 * wrapping the caller's script. Each part is encoded in memory by its own writer, and the archive
 * writer then puts them into a single file.
 */
#include "support/scripted_mirelo_game.h"

#include <string>

#include "support/font_writer.h"
#include "support/picture_writer.h"
#include "support/scenario_writer.h"
#include "support/vuskpack_writer.h"

namespace kovra::test {
namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 400;
constexpr int GLYPHS = 103;

std::vector<std::uint8_t> band_picture() {
  QkgPicture p;
  p.last_column = WIDTH / 8 - 1;
  p.last_row = HEIGHT - 1;
  // Pixel values stay within 0 to 15, so none equals this index.
  p.transparent = 255;
  for (std::uint8_t i = 0; i < 16; ++i) p.palette[i] = {i, static_cast<std::uint8_t>(15 - i), 8};
  p.pixels.resize(static_cast<std::size_t>(WIDTH) * HEIGHT);
  for (std::size_t i = 0; i < p.pixels.size(); ++i) {
    // Bands are 40 pixels wide and 25 high, 16 each way, and their sum makes diagonals: pixel (80,
    // 50) gets 2 + 2 = 4.
    p.pixels[i] = static_cast<std::uint8_t>((i % WIDTH / 40 + i / WIDTH / 25) % 16);
  }
  return write_qkg(p);
}

}  // namespace

void write_scripted_mirelo_game(const std::filesystem::path& dir, const std::vector<std::uint8_t>& start) {
  const std::vector<std::vector<std::string>> glyphs(
      GLYPHS, std::vector<std::string>(24, std::string(12, '#') + std::string(12, '.')));
  // Glyphs 1 and 2 in mirelo's message form, then the click wait and the end of the message.
  const std::vector<std::uint8_t> message = {0x80, 0x01, 0x80, 0x02, 'K', '$'};
  VuskPackWriter writer(random_vusk_key(5));
  writer.add("KNJ_ALL.KNJ", write_glyph_set(glyphs, GlyphPacking::strips));
  writer.add("KEB_S01.QKG", band_picture());
  // The caller's bytes are the second block, so they get index 1.
  writer.add("scn000.dat", write_scenario(build_script_section({{0x00}, start}), build_script_section({message})));
  writer.pad_entries();
  writer.write(dir / "KEB_DATA.PAK");
}

}  // namespace kovra::test
