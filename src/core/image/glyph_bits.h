#pragma once
// Walks the set bits of a 24x24 one-bit glyph (most significant bit leftmost) in either storage
// layout, calling plot(x, y) in 64-bit coordinates so that positions near the 32-bit limits cannot
// overflow. Bytes beyond the end of a short glyph are treated as missing and draw nothing.

#include <cstddef>
#include <cstdint>
#include <span>

namespace kovra::glyph_bits {

inline constexpr int GLYPH_SIZE = 24;
inline constexpr int GLYPH_BYTES = 72;

template <typename Plot>
void plot_byte(std::uint8_t bits, std::int64_t x, std::int64_t y, Plot&& plot) {
  for (int b = 0; b < 8; ++b) {
    if (bits & (0x80u >> b)) plot(x + b, y);
  }
}

/// Three 8-pixel-wide strips; strip s is bytes 24s..24s+23, one per row from the top.
template <typename Plot>
void for_each_strips(std::span<const std::uint8_t> glyph, std::int64_t x, std::int64_t y, Plot&& plot) {
  const std::size_t n = glyph.size() < GLYPH_BYTES ? glyph.size() : GLYPH_BYTES;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t strip = static_cast<std::int64_t>(i / GLYPH_SIZE);
    const std::int64_t row = static_cast<std::int64_t>(i % GLYPH_SIZE);
    plot_byte(glyph[i], x + 8 * strip, y + row, plot);
  }
}

/// 24 rows of 3 bytes; byte b of row r covers columns 8b..8b+7.
template <typename Plot>
void for_each_rows(std::span<const std::uint8_t> glyph, std::int64_t x, std::int64_t y, Plot&& plot) {
  const std::size_t n = glyph.size() < GLYPH_BYTES ? glyph.size() : GLYPH_BYTES;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t row = static_cast<std::int64_t>(i / 3);
    const std::int64_t col = static_cast<std::int64_t>(i % 3);
    plot_byte(glyph[i], x + 8 * col, y + row, plot);
  }
}

}  // namespace kovra::glyph_bits
