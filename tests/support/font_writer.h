#pragma once
// Writers of font tables and glyph sets for tests: the bytes the engine reads from "*.tbl" files and
// from the archive entry "KNJ_ALL.KNJ".

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kovra::test {

/// Font-table bytes: each code as its two bytes, high byte first (0xA4A2 -> A4 A2), so entry j is
/// codes[j]; a final newline byte when asked (the built-in tables end with one).
std::vector<std::uint8_t> write_font_table(const std::vector<std::uint16_t>& codes,
                                           bool final_newline = false);

/// The two ways the games store a 24x24 glyph in its 72 bytes (most significant bit leftmost).
enum class GlyphPacking {
  strips,  ///< three 8-pixel-wide strips of 24 bytes, one byte a row (mirelo, dravoli)
  rows,    ///< 24 rows of 3 bytes (palvane)
};

using GlyphBitmap = std::array<std::uint8_t, 72>;

/// One glyph from a picture of 24 strings of 24 characters, '#' a set pixel and '.' a clear one,
/// top row first. Throws std::invalid_argument on any other shape or character.
GlyphBitmap write_glyph(const std::vector<std::string>& picture, GlyphPacking packing);

/// Glyph-set bytes: the bitmaps one after another, glyphs[0] being glyph number 1.
std::vector<std::uint8_t> write_glyph_set(const std::vector<GlyphBitmap>& glyphs);

/// Glyph-set bytes from pictures (each as write_glyph takes it), pictures[0] being glyph number 1.
std::vector<std::uint8_t> write_glyph_set(const std::vector<std::vector<std::string>>& pictures,
                                          GlyphPacking packing);

}  // namespace kovra::test
