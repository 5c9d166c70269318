/*
 * Builds picture files in memory for two formats, each as a fixed header followed by an LZSS
 * stream. The QK2 path writes header and palette, flips the rows to bottom first and packs them
 * inverted. The QKG path first derives width and height from the header's edge fields, merges
 * pixels two to a byte, then packs them plain. Both reject a pixel count that does not match the
 * dimensions by throwing std::invalid_argument.
 */
#include "support/picture_writer.h"

#include <algorithm>
#include <stdexcept>

#include "support/lzss_encoder.h"

namespace kovra::test {
namespace {

void put_u16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put_u32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  put_u16(out, at, v & 0xFFFF);
  put_u16(out, at + 2, v >> 16);
}

// Bits 3..0 of the first pixel go to byte bits 7, 5, 3, 1; those of the second to 6, 4, 2, 0.
std::uint8_t interleave(std::uint8_t first, std::uint8_t second) {
  std::uint8_t b = 0;
  for (int bit = 3; bit >= 0; --bit) {
    // Each pass shifts in one bit of each pixel, the first pixel's above the second's: 10 (1010)
    // and 3 (0011) give 10 00 11 01, which is 0x8D.
    b = static_cast<std::uint8_t>(b << 2 | ((first >> bit) & 1) << 1 | ((second >> bit) & 1));
  }
  return b;
}

}  // namespace

std::vector<std::uint8_t> write_qk2_header(const Qk2Picture& picture) {
  // The count is stored in the single byte at offset 22, where 256 would wrap to 0.
  if (picture.palette.size() > 255) throw std::invalid_argument("QK2 palette holds at most 255 colours");
  std::vector<std::uint8_t> out(24, 0);
  const char magic[8] = {'V', 'U', 'S', 'K', '2', '5', '6', '\0'};
  std::copy(magic, magic + 8, out.begin());
  put_u16(out, 8, picture.x0);
  put_u16(out, 10, picture.y0);
  put_u16(out, 12, picture.width);
  put_u16(out, 14, picture.height);
  out[18] = picture.transparent;
  out[22] = static_cast<std::uint8_t>(picture.palette.size());
  for (const RgbBytes& c : picture.palette) {
    out.push_back(c[2]);
    out.push_back(c[1]);
    out.push_back(c[0]);
  }
  return out;
}

std::vector<std::uint8_t> write_qk2(const Qk2Picture& picture) {
  const std::size_t w = picture.width;
  const std::size_t h = picture.height;
  if (picture.pixels.size() != w * h) throw std::invalid_argument("QK2 pixels must be width*height");
  std::vector<std::uint8_t> bottom_up;
  bottom_up.reserve(w * h);
  // The decrement sits in the condition so that the unsigned index still visits row 0 and a height
  // of 0 runs no pass.
  for (std::size_t row = h; row-- > 0;) {
    bottom_up.insert(bottom_up.end(), picture.pixels.begin() + static_cast<std::ptrdiff_t>(row * w),
                     picture.pixels.begin() + static_cast<std::ptrdiff_t>((row + 1) * w));
  }
  std::vector<std::uint8_t> out = write_qk2_header(picture);
  const std::vector<std::uint8_t> stream = lzss_encode(bottom_up);
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

int qkg_width(const QkgPicture& picture) {
  // The last column is inclusive, hence the + 1: columns 2 to 4 give (4 + 1 - 2) * 8 = 24 pixels.
  // The 16-bit fields are promoted to int, so reversed edges go negative and are clamped to 0
  // rather than wrapping.
  return std::max((picture.last_column + 1 - picture.left_units) * 8, 0);
}

int qkg_height(const QkgPicture& picture) { return std::max(picture.last_row + 1 - picture.top, 0); }

std::vector<std::uint8_t> qkg_pack_pixels(const QkgPicture& picture) {
  const std::size_t w = static_cast<std::size_t>(qkg_width(picture));
  const std::size_t h = static_cast<std::size_t>(qkg_height(picture));
  if (picture.pixels.size() != w * h) throw std::invalid_argument("QKG pixels must be width*height");
  auto pixel = [&](std::size_t i) -> std::uint8_t { return i < picture.pixels.size() ? picture.pixels[i] : 0; };
  std::vector<std::uint8_t> packed;
  if (picture.layout == QkgLayout::rows) {
    for (std::size_t i = 0; i < w * h; i += 2) packed.push_back(interleave(pixel(i), pixel(i + 1)));
    return packed;
  }
  // Walks down a whole column pair before moving right. For a picture 8 wide and 2 high the pixel
  // pairs come out as (0,1), (8,9), (2,3), (10,11) and so on.
  for (std::size_t c = 0; c < w; c += 2) {
    for (std::size_t r = 0; r < h; ++r) {
      const std::uint8_t second = c + 1 < w ? pixel(r * w + c + 1) : 0;
      packed.push_back(interleave(pixel(r * w + c), second));
    }
  }
  return packed;
}

std::vector<std::uint8_t> write_qkg(const QkgPicture& picture) {
  const std::vector<std::uint8_t> packed = qkg_pack_pixels(picture);
  std::vector<std::uint8_t> out(48, 0);
  const char magic[8] = {'V', 'U', 'S', 'K', 'C', 'O', 'D', 'E'};
  std::copy(magic, magic + 8, out.begin());
  for (std::size_t n = 0; n < 48; ++n) {
    // Sixteen colours of three channels make 48 nibbles, packed into bytes 8 to 31 with the high
    // nibble first. Nibble 4 is the green of colour 1 and lands in the high half of byte 10.
    const std::uint8_t nibble = picture.palette[n / 3][n % 3] & 15;
    out[8 + n / 2] |= static_cast<std::uint8_t>(n % 2 == 0 ? nibble << 4 : nibble);
  }
  put_u16(out, 32, picture.left_units);
  put_u16(out, 34, picture.top);
  put_u16(out, 36, picture.last_column);
  put_u16(out, 38, picture.last_row);
  out[40] = static_cast<std::uint8_t>(picture.layout);
  out[41] = picture.transparent;
  // A caller can declare a size that differs from the real one; the stream itself is unaffected.
  put_u32(out, 44, picture.unpacked_size.value_or(static_cast<std::uint32_t>(packed.size())));
  const std::vector<std::uint8_t> stream = lzss_encode_plain(packed);
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

}  // namespace kovra::test
