/*
 * Encodes test fonts into bytes: codes into a font table, and pictures into glyph bitmaps that are
 * joined into a set. The picture form of write_glyph_set passes each picture through write_glyph
 * and leaves the joining to the bitmap form, so a malformed picture throws before any set exists.
 */
#include "support/font_writer.h"

#include <stdexcept>

namespace kovra::test {

std::vector<std::uint8_t> write_font_table(const std::vector<std::uint16_t>& codes, bool final_newline) {
  std::vector<std::uint8_t> out;
  out.reserve(codes.size() * 2 + 1);
  for (std::uint16_t code : codes) {
    out.push_back(static_cast<std::uint8_t>(code >> 8));
    out.push_back(static_cast<std::uint8_t>(code & 0xFF));
  }
  if (final_newline) out.push_back('\n');
  return out;
}

GlyphBitmap write_glyph(const std::vector<std::string>& picture, GlyphPacking packing) {
  if (picture.size() != 24) throw std::invalid_argument("glyph picture needs 24 rows");
  // Starts with all bits clear, so only '#' pixels need a write.
  GlyphBitmap out{};
  for (std::size_t y = 0; y < 24; ++y) {
    const std::string& row = picture[y];
    if (row.size() != 24) throw std::invalid_argument("glyph row needs 24 characters");
    for (std::size_t x = 0; x < 24; ++x) {
      if (row[x] != '#' && row[x] != '.') throw std::invalid_argument("glyph pixel must be '#' or '.'");
      if (row[x] == '.') continue;
      const std::size_t strip = x / 8;
      // Pixel x = 10, y = 5 lies in strip 1: byte 1 * 24 + 5 = 29 for strips or 5 * 3 + 1 = 16 for
      // rows, with bit 0x80 >> 2 = 0x20 in both.
      const std::size_t at = packing == GlyphPacking::strips ? strip * 24 + y : y * 3 + strip;
      out[at] = static_cast<std::uint8_t>(out[at] | (0x80u >> (x % 8)));
    }
  }
  return out;
}

std::vector<std::uint8_t> write_glyph_set(const std::vector<GlyphBitmap>& glyphs) {
  std::vector<std::uint8_t> out;
  out.reserve(glyphs.size() * 72);
  // No header or gap separates the bitmaps, so glyph number k starts at byte (k - 1) * 72.
  for (const GlyphBitmap& g : glyphs) out.insert(out.end(), g.begin(), g.end());
  return out;
}

std::vector<std::uint8_t> write_glyph_set(const std::vector<std::vector<std::string>>& pictures,
                                          GlyphPacking packing) {
  std::vector<GlyphBitmap> glyphs;
  glyphs.reserve(pictures.size());
  for (const auto& p : pictures) glyphs.push_back(write_glyph(p, packing));
  return write_glyph_set(glyphs);
}

}  // namespace kovra::test
