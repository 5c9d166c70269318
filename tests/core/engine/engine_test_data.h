#pragma once
// Shared fixture data of the engine tests: a tiny font (four characters), glyphs with a few known
// pixels, a state with a recognisable display palette, and a reference of how one glyph cell is
// drawn, written independently of the engine.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/engine/engine_state.h"
#include "support/engine_state_builder.h"
#include "support/font_writer.h"

namespace kovra::test {

// Font table entries: 0 none, 1 "は" (A4CF), 2 "い" (A4A4), 3 "↑" (A2AC), 4 "↓" (A2AD).
inline const std::vector<std::uint16_t> FONT_CODES = {0x0000, 0xA4CF, 0xA4A4, 0xA2AC, 0xA2AD};

// The set pixels (x, y) of glyph g (1..4): (0, 0), (1, 1), (g, 3) and (23, 23); the shadow of
// (0, 0) falls on (1, 1), so the drawing order shows.
inline std::vector<std::pair<int, int>> glyph_pixels(int g) { return {{0, 0}, {1, 1}, {g, 3}, {23, 23}}; }

inline std::vector<std::string> glyph_picture(int g) {
  std::vector<std::string> rows(24, std::string(24, '.'));
  for (auto [x, y] : glyph_pixels(g)) rows[y][x] = '#';
  return rows;
}

inline std::vector<std::uint8_t> test_glyph_set(GlyphPacking packing) {
  std::vector<std::vector<std::string>> pictures;
  for (int g = 1; g <= 4; ++g) pictures.push_back(glyph_picture(g));
  return write_glyph_set(pictures, packing);
}

inline GlyphPacking packing_of(const GameProfile& profile) {
  return profile.glyph_layout == GlyphLayout::ROWS ? GlyphPacking::rows : GlyphPacking::strips;
}

// Display palette entry i is 0x00A000 + i, so every colour index is visible in the pixels.
inline std::uint32_t palette_colour(int index) { return 0x00A000u + static_cast<std::uint32_t>(index); }

inline std::unique_ptr<EngineState> text_state(const GameProfile& profile, HostServices& host) {
  auto state = EngineStateBuilder(profile).font_codes(FONT_CODES).glyphs(test_glyph_set(packing_of(profile))).build(host);
  for (int i = 0; i < 256; ++i) state->display.palette[i] = palette_colour(i);
  return state;
}

// The pixels one glyph cell sets: both shadows first, then the glyph, later ones winning.
inline std::map<std::pair<int, int>, std::uint32_t> expected_cell(int g, int x, int y, int colour,
                                                                  int shadow) {
  std::map<std::pair<int, int>, std::uint32_t> out;
  for (auto [dx, dy] : glyph_pixels(g)) out[{x + 1 + dx, y + 1 + dy}] = palette_colour(shadow);
  for (auto [dx, dy] : glyph_pixels(g)) out[{x + 2 + dx, y + 1 + dy}] = palette_colour(shadow);
  for (auto [dx, dy] : glyph_pixels(g)) out[{x + dx, y + dy}] = palette_colour(colour);
  return out;
}

inline std::uint32_t pixel(const std::vector<std::uint32_t>& frame, const Display& d, int x, int y) {
  return frame[static_cast<std::size_t>(y) * static_cast<std::size_t>(d.width) + static_cast<std::size_t>(x)];
}

}  // namespace kovra::test
