#pragma once
// The demo games' own font: hand-drawn 12x12 shapes for the few characters the demo shows (the
// title menus and the first line of text), doubled to the games' 24x24 glyph size.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kovra::demo {

struct DemoGlyph {
  std::string_view character;           ///< one character, UTF-8
  std::array<std::string_view, 12> rows;  ///< '#' set, '.' clear, top row first
};

/// Every drawn character; glyph number j (from 1) of a demo font is entry j - 1.
const std::vector<DemoGlyph>& demo_glyphs();

/// The 24x24 picture of a glyph, each drawn pixel doubled both ways.
std::vector<std::string> glyph_picture(const DemoGlyph& glyph);

/// The glyph number of each character of utf8 in demo_glyphs(). Throws std::invalid_argument for a
/// character that has no drawing.
std::vector<std::uint16_t> glyph_numbers(std::string_view utf8);

}  // namespace kovra::demo
