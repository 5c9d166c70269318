/*
 * Turns the drawn glyphs into a font table and a glyph set, and puts finished bytes or whole
 * archives on disk. Both glyph functions walk demo_glyphs() in the same order, and that order ties
 * a code to its shape: table entry j belongs to picture j - 1, since only the table opens with a
 * space.
 */
#include "demo_common.h"

#include <fstream>
#include <stdexcept>
#include <string>

#include "core/encoding/text_codec.h"
#include "demo_glyphs.h"

namespace kovra::demo {

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream failed and write() does not clear that, so this test reports
  // it too.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::uint8_t> demo_font_table() {
  std::vector<std::uint16_t> codes = {0xA1A1};
  for (const DemoGlyph& glyph : demo_glyphs()) {
    const std::string euc = encode_euc_jp(glyph.character);
    if (euc.size() != 2) throw std::runtime_error("no two-byte code for " + std::string(glyph.character));
    // The first byte goes high: A4 CF becomes 0xA4CF. Without the unsigned casts a signed char
    // would extend its sign into the code.
    codes.push_back(static_cast<std::uint16_t>((static_cast<unsigned char>(euc[0]) << 8) |
                                               static_cast<unsigned char>(euc[1])));
  }
  return test::write_font_table(codes, true);
}

std::vector<std::uint8_t> demo_glyph_set(test::GlyphPacking packing) {
  std::vector<std::vector<std::string>> pictures;
  for (const DemoGlyph& glyph : demo_glyphs()) pictures.push_back(glyph_picture(glyph));
  return test::write_glyph_set(pictures, packing);
}

void write_archive(const std::filesystem::path& path, const std::vector<test::PackFile>& files,
                   std::uint32_t seed) {
  test::VuskPackWriter writer(test::random_vusk_key(seed));
  for (const test::PackFile& file : files) writer.add(file.name, file.bytes);
  writer.pad_entries();
  writer.write(path);
}

}  // namespace kovra::demo
