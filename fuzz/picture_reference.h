/*
 * Works out what a decoder should produce from a picture file, or null where it should refuse.
 * Each reader checks the magic and size, fills in placement and palette, then lets the reference
 * unpacker hand it one byte at a time to place. The size limit itself comes from
 * picture_size_taken and lzss_max_output, so it is not a second opinion. A result is a static of
 * its own reader, overwritten by that reader's next call.
 */
#pragma once
// Second readings of the two picture formats for the differential targets, pixel by pixel as the
// formats describe them: header fields, the palette, and each unpacked byte put where it belongs.
// Each keeps one result whose storage serves every input of a run.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/formats/picture.h"
#include "pack/lzss.h"
#include "reference_lzss.h"

namespace kovra::fuzz {

struct ReferencePicture {
  std::int32_t x0, y0, x1, y1, width, height, transparent, palette_count;
  std::vector<std::array<std::uint8_t, 3>> colours;  ///< the file's colours, R G B
  std::vector<std::uint8_t> pixels;
};

// Reads n bytes, lowest first, so 34 12 in hex gives 0x1234. The caller must have checked that
// they exist.
inline std::uint32_t le(std::span<const std::uint8_t> b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
  return v;
}

/// Null where the decoder must refuse: wrong magic, too short, or larger than the engine takes.
/// The result lives until the next call.
inline const ReferencePicture* reference_qk2(std::span<const std::uint8_t> b) {
  static constexpr std::uint8_t MAGIC[8] = {'V', 'U', 'S', 'K', '2', '5', '6', 0};
  if (b.size() < 24 || !std::equal(MAGIC, MAGIC + 8, b.begin())) return nullptr;
  static ReferencePicture p;
  p.colours.clear();
  p.x0 = static_cast<std::int32_t>(le(b, 8, 2));
  p.y0 = static_cast<std::int32_t>(le(b, 10, 2));
  p.width = static_cast<std::int32_t>(le(b, 12, 2));
  p.height = static_cast<std::int32_t>(le(b, 14, 2));
  p.x1 = p.x0 + p.width;
  p.y1 = p.y0 + p.height;
  p.transparent = b[18];
  p.palette_count = b[22];
  const std::uint64_t count = std::uint64_t(p.width) * std::uint64_t(p.height);
  // A palette cut short leaves an empty stream instead of a wrapped length: 30 bytes with 16
  // colours give 30, not 72.
  const std::size_t stream = std::min<std::size_t>(b.size(), 24 + 3 * std::size_t(p.palette_count));
  if (!picture_size_taken(count, count, lzss_max_output(b.size() - stream))) return nullptr;
  for (std::size_t i = 0; i < static_cast<std::size_t>(p.palette_count); ++i) {
    auto at = [&](std::size_t k) -> std::uint8_t { return 24 + 3 * i + k < b.size() ? b[24 + 3 * i + k] : 0; };
    p.colours.push_back({at(2), at(1), at(0)});
  }
  p.pixels.assign(count, 0);
  // The row arithmetic below divides by the width.
  if (p.width == 0) return &p;
  std::uint64_t k = 0;
  const auto w = std::uint64_t(p.width);
  const auto h = std::uint64_t(p.height);
  reference_lzss(b.subspan(stream), true, count, [&](std::uint8_t c) {
    // Rows are stored bottom first: at 4 by 3, byte 0 goes to index 8, the start of the last row.
    p.pixels[(h - 1 - k / w) * w + k % w] = c;
    ++k;
  });
  return &p;
}

inline const ReferencePicture* reference_qkg(std::span<const std::uint8_t> b) {
  static constexpr std::uint8_t MAGIC[8] = {'V', 'U', 'S', 'K', 'C', 'O', 'D', 'E'};
  if (b.size() < 48 || !std::equal(MAGIC, MAGIC + 8, b.begin())) return nullptr;
  static ReferencePicture p;
  p.colours.clear();
  p.x0 = static_cast<std::int32_t>(le(b, 32, 2)) * 8;
  p.y0 = static_cast<std::int32_t>(le(b, 34, 2));
  // The stored right edge is inclusive and in units of 8 pixels: fields 2 and 4 give 16 to 40, a
  // width of 24.
  p.x1 = static_cast<std::int32_t>(le(b, 36, 2)) * 8 + 8;
  p.y1 = static_cast<std::int32_t>(le(b, 38, 2)) + 1;
  p.width = std::max(p.x1 - p.x0, 0);
  p.height = std::max(p.y1 - p.y0, 0);
  p.transparent = b[41];
  p.palette_count = 16;
  const bool rows = b[40] != 0;
  const std::uint32_t unpacked = le(b, 44, 4);
  const std::uint64_t count = std::uint64_t(p.width) * std::uint64_t(p.height);
  // Rows pack pixels without a break, strips round each row up to whole bytes: 5 by 3 needs 8 or 9
  // bytes.
  const std::uint64_t used = rows ? (count + 1) / 2 : (std::uint64_t(p.width) + 1) / 2 * std::uint64_t(p.height);
  if (!picture_size_taken(count, used, std::min<std::uint64_t>(unpacked, lzss_max_output(b.size() - 48)))) {
    return nullptr;
  }
  std::array<std::uint8_t, 48> nibbles{};
  for (std::size_t i = 0; i < 48; ++i) nibbles[i] = (i % 2 == 0) ? b[8 + i / 2] >> 4 : b[8 + i / 2] & 15;
  for (std::size_t c = 0; c < 16; ++c) {
    p.colours.push_back({static_cast<std::uint8_t>(nibbles[3 * c] * 17), static_cast<std::uint8_t>(nibbles[3 * c + 1] * 17),
                         static_cast<std::uint8_t>(nibbles[3 * c + 2] * 17)});
  }
  p.pixels.assign(count, 0);
  const auto w = std::uint64_t(p.width);
  const auto h = std::uint64_t(p.height);
  // Drops the spare pixel of an odd width and output beyond the picture, since unpacked may exceed
  // what it needs.
  auto plot = [&](std::uint64_t x, std::uint64_t y, unsigned v) {
    if (x < w && y < h) p.pixels[y * w + x] = static_cast<std::uint8_t>(v);
  };
  std::uint64_t k = 0;
  reference_lzss(b.subspan(48), false, unpacked, [&](std::uint8_t c) {
    // The two pixels' bits alternate, highest first: 0xB4 gives 12, then 6.
    const unsigned first = (c >> 7 & 1) << 3 | (c >> 5 & 1) << 2 | (c >> 3 & 1) << 1 | (c >> 1 & 1);
    const unsigned second = (c >> 6 & 1) << 3 | (c >> 4 & 1) << 2 | (c >> 2 & 1) << 1 | (c & 1);
    if (rows) {
      if (w > 0) {
        // A pair may straddle rows: at width 5, byte 2 fills (4,0) and (0,1).
        plot((2 * k) % w, (2 * k) / w, first);
        plot((2 * k + 1) % w, (2 * k + 1) / w, second);
      }
    } else if (h > 0) {
      // Bytes run down a strip two pixels wide: at height 3, byte 4 fills (2,1) and (3,1).
      plot(2 * (k / h), k % h, first);
      plot(2 * (k / h) + 1, k % h, second);
    }
    ++k;
  });
  return &p;
}

}  // namespace kovra::fuzz
