#pragma once
// Writers of the games' two picture formats for tests: QK2 (8-bit, BGR palette, rows stored bottom
// first, LZSS with inverted bytes) and QKG (16 colours of 4-bit channels, two bit-interleaved
// pixels a byte in rows or in 2-pixel-wide columns, LZSS with plain bytes).

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kovra::test {

using RgbBytes = std::array<std::uint8_t, 3>;  ///< R, G, B

struct Qk2Picture {
  std::uint16_t x0 = 0;
  std::uint16_t y0 = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t transparent = 0;
  std::vector<RgbBytes> palette;      ///< at most 255 colours
  std::vector<std::uint8_t> pixels;   ///< width*height indices, top row first
};

/// The 24-byte header and the BGR palette, without pixel data.
std::vector<std::uint8_t> write_qk2_header(const Qk2Picture& picture);

/// Header, palette and the pixels LZSS-packed (inverted form) bottom row first.
std::vector<std::uint8_t> write_qk2(const Qk2Picture& picture);

enum class QkgLayout : std::uint8_t {
  column_pairs = 0,  ///< 2-pixel-wide columns from the left, each from the top row down
  rows = 1,          ///< pixel pairs in row-major order
};

struct QkgPicture {
  std::uint16_t left_units = 0;   ///< left edge in units of 8 pixels
  std::uint16_t top = 0;
  std::uint16_t last_column = 0;  ///< last 8-pixel column, inclusive
  std::uint16_t last_row = 0;     ///< inclusive
  QkgLayout layout = QkgLayout::rows;
  std::uint8_t transparent = 0;
  std::array<RgbBytes, 16> palette{};  ///< channel values 0..15
  std::vector<std::uint8_t> pixels;    ///< width*height values 0..15, top row first
  /// The header's unpacked size; by default the number of packed pixel bytes.
  std::optional<std::uint32_t> unpacked_size;
};

/// width of a QKG picture as its header describes it: (last_column - left_units + 1) * 8, or 0.
int qkg_width(const QkgPicture& picture);
/// height: last_row + 1 - top, or 0.
int qkg_height(const QkgPicture& picture);

/// The packed pixel bytes before LZSS, in the picture's layout (a missing partner pixel is 0).
std::vector<std::uint8_t> qkg_pack_pixels(const QkgPicture& picture);

/// The 48-byte header followed by the packed pixels, LZSS-packed (plain form).
std::vector<std::uint8_t> write_qkg(const QkgPicture& picture);

}  // namespace kovra::test
