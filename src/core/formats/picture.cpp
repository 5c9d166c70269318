/*
 * Turns the bytes of an archive entry into a palette image, and cuts a lower-cased extension from
 * a file name. Both decoders work in the same order: check the magic and the length, read the
 * header, test the size, and only then write to the target, so a refused file changes nothing. The
 * pixels are zeroed before unpacking, and whatever a short stream doesn't reach keeps that 0. QK2
 * unpacks straight into the image and flips it, while QKG unpacks into a buffer and then spreads
 * each byte over two pixels.
 */
#include "core/formats/picture.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "core/log/log.h"
#include "pack/lzss.h"

namespace kovra {
namespace {

// Spelled out letter by letter because QKG_MAGIC uses all eight places, so a string literal with
// its closing zero would not fit.
constexpr char QK2_MAGIC[8] = {'V', 'U', 'S', 'K', '2', '5', '6', '\0'};
constexpr char QKG_MAGIC[8] = {'V', 'U', 'S', 'K', 'C', 'O', 'D', 'E'};
constexpr int QKG_COLOURS = 16;

// Low byte first: 34 12 reads as 0x1234. Neither reader checks the range, so callers must first
// have made sure of the header's length.
std::uint16_t read_u16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

std::uint32_t read_u32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The length is tested before memcmp, and a true result also vouches for the fixed header offsets
// read later. The header size passed must therefore be at least 8.
bool has_magic(std::span<const std::uint8_t> bytes, const char (&magic)[8], std::size_t header) {
  return bytes.size() >= header && std::memcmp(bytes.data(), magic, sizeof magic) == 0;
}

// Logs the size picture_size_taken refuses.
bool within_size_bound(const char* format, std::int64_t width, std::int64_t height, std::uint64_t needed,
                       std::uint64_t fillable) {
  // Both sizes must be 0 or more, as a negative one would turn into a huge unsigned number.
  // Callers ensure it: QK2 reads unsigned fields and QKG clamps at 0.
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (picture_size_taken(pixels, needed, fillable)) return true;
  log_fmt(1, "{} picture {}x{} is larger than its data can fill.", format, width, height);
  return false;
}

// The fields both decoders set from their header; `pixels` is resized to width*height zeros in
// place so that a reused image keeps its storage.
void set_up_image(IndexedImage& image, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                  std::int32_t y1, std::int32_t width, std::int32_t height, std::int32_t transparent,
                  std::int32_t palette_count) {
  image.x0 = x0;
  image.y0 = y0;
  image.x1 = x1;
  image.y1 = y1;
  image.width = width;
  image.height = height;
  // Multiplied in 64 bits. The size test must have run before this, since it is what bounds the
  // allocation.
  image.pixels.assign(static_cast<std::size_t>(std::int64_t{width} * height), 0);
  image.transparent = transparent;
  image.palette_count = palette_count;
}

// Swaps rows from the outside in: with 5 rows, 0 and 4 then 1 and 3 change places and row 2 stays.
// With no rows, bottom starts at -1 and nothing happens.
void flip_rows(IndexedImage& image) {
  const auto w = static_cast<std::size_t>(image.width);
  for (std::int64_t top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(image.pixels.begin() + static_cast<std::ptrdiff_t>(top * w),
                     image.pixels.begin() + static_cast<std::ptrdiff_t>((top + 1) * w),
                     image.pixels.begin() + static_cast<std::ptrdiff_t>(bottom * w));
  }
}

// The two pixels of a QKG byte are bit-interleaved: the first takes bits 7, 5, 3, 1 and the second
// bits 6, 4, 2, 0, most significant first.
std::uint8_t qkg_first(std::uint8_t b) {
  return static_cast<std::uint8_t>((b >> 4 & 8) | (b >> 3 & 4) | (b >> 2 & 2) | (b >> 1 & 1));
}
// For 0xB4 (10110100) this gives 0110 = 6, and qkg_first gives 1100 = 12.
std::uint8_t qkg_second(std::uint8_t b) {
  return static_cast<std::uint8_t>((b >> 3 & 8) | (b >> 2 & 4) | (b >> 1 & 2) | (b & 1));
}

// Pixels are numbered straight through the picture with no padding at row ends, so byte k fills
// pixels 2k and 2k + 1.
void spread_rows(std::span<const std::uint8_t> unpacked, IndexedImage& image) {
  const std::size_t n = image.pixels.size();
  for (std::size_t k = 0; k < unpacked.size(); ++k) {
    if (2 * k < n) image.pixels[2 * k] = qkg_first(unpacked[k]);
    if (2 * k + 1 < n) image.pixels[2 * k + 1] = qkg_second(unpacked[k]);
  }
}

// Column pairs: 2-pixel-wide columns from the left, each from the top row down.
void spread_column_pairs(std::span<const std::uint8_t> unpacked, IndexedImage& image) {
  // The height is a divisor below, so an empty picture has to leave here.
  if (image.height <= 0) return;
  const auto h = static_cast<std::size_t>(image.height);
  const auto w = static_cast<std::size_t>(image.width);
  for (std::size_t k = 0; k < unpacked.size(); ++k) {
    // With 8 rows, byte 10 lies in the second column pair (c = 2) at row 2, and fills x = 2 and x
    // = 3. The tests against w keep surplus bytes from spilling into the next row.
    const std::size_t c = 2 * (k / h);
    const std::size_t row = (k % h) * w;
    if (c < w) image.pixels[row + c] = qkg_first(unpacked[k]);
    if (c + 1 < w) image.pixels[row + c + 1] = qkg_second(unpacked[k]);
  }
}

// The unpacked bytes a picture of w x h can use at all; later ones would be dropped.
std::uint64_t qkg_bytes_used(std::int32_t width, std::int32_t height, bool rows) {
  const auto w = static_cast<std::uint64_t>(width);
  const auto h = static_cast<std::uint64_t>(height);
  // Rows round up once for the whole picture, column pairs once per row: 5x3 pixels need 8 bytes
  // as rows but 9 as column pairs.
  return rows ? (w * h + 1) / 2 : (w + 1) / 2 * h;
}

}  // namespace

// The 32-bit limit comes first, so it refuses even a picture whose stream could fill it.
bool picture_size_taken(std::uint64_t pixels, std::uint64_t needed, std::uint64_t fillable) {
  if (pixels > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return false;
  return pixels <= PICTURE_TRUNCATED_MAX_PIXELS || needed <= fillable;
}

bool decode_qk2(std::span<const std::uint8_t> bytes, IndexedImage& target) {
  if (!has_magic(bytes, QK2_MAGIC, QK2_HEADER_SIZE)) {
    log_message(1, "This file isn't QK2 format.");
    return false;
  }
  const std::int32_t x0 = read_u16(bytes, 8);
  const std::int32_t y0 = read_u16(bytes, 10);
  const std::int32_t width = read_u16(bytes, 12);
  const std::int32_t height = read_u16(bytes, 14);
  const std::int32_t count = bytes[22];
  // The stream follows the palette: 16 colours put it at 24 + 48 = 72. The clamp turns a file cut
  // inside its palette into an empty stream, where subspan would otherwise start past the end.
  const std::size_t stream_at = std::min(bytes.size(), QK2_HEADER_SIZE + 3 * static_cast<std::size_t>(count));
  const auto stream = bytes.subspan(stream_at);
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  // QK2 holds one byte per pixel, so the pixel count is also the number of bytes needed.
  if (!within_size_bound("QK2", width, height, pixels, lzss_max_output(stream.size()))) return false;

  set_up_image(target, x0, y0, x0 + width, y0 + height, width, height, bytes[18], count);
  for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
    const std::size_t at = QK2_HEADER_SIZE + 3 * i;
    // Palette bytes missing from a cut file read as 0. The file's order is blue, green, red, hence
    // the reversed indices below.
    auto byte = [&](std::size_t k) -> std::uint8_t { return at + k < bytes.size() ? bytes[at + k] : 0; };
    target.palette[i] = Rgb{byte(2), byte(1), byte(0)};
  }
  // A picture without width still counts as decoded, with its placement and palette already set.
  if (width == 0) return true;
  // Rows are stored bottom first: unpack in file order, then turn the picture upside down.
  lzss_decompress(stream, target.pixels);
  // The rows a short stream never reached are last in file order, so after the flip the empty part
  // is at the top.
  flip_rows(target);
  return true;
}

std::optional<IndexedImage> decode_qk2(std::span<const std::uint8_t> bytes) {
  IndexedImage image;
  if (!decode_qk2(bytes, image)) return std::nullopt;
  return image;
}

bool decode_qkg(std::span<const std::uint8_t> bytes, IndexedImage& target) {
  if (!has_magic(bytes, QKG_MAGIC, QKG_HEADER_SIZE)) {
    log_message(1, "This file isn't QKG format.");
    return false;
  }
  // Horizontal positions count units of 8 pixels, and the right and bottom fields name the last
  // unit and row inside the picture. Fields 2 and 9 give x0 = 16, x1 = 80 and a width of 64.
  const std::int32_t x0 = read_u16(bytes, 32) * 8;
  const std::int32_t y0 = read_u16(bytes, 34);
  const std::int32_t x1 = read_u16(bytes, 36) * 8 + 8;
  const std::int32_t y1 = read_u16(bytes, 38) + 1;
  const bool rows = bytes[40] != 0;
  const std::uint32_t unpacked_size = read_u32(bytes, 44);
  // Edges in reverse order give an empty picture instead of a negative size.
  const std::int32_t width = std::max(x1 - x0, 0);
  const std::int32_t height = std::max(y1 - y0, 0);
  const auto stream = bytes.subspan(QKG_HEADER_SIZE);
  // The header's size alone is not believed: the stream's length caps it too. The amount needed is
  // counted in packed bytes, about half the pixels.
  const std::uint64_t fillable = std::min<std::uint64_t>(unpacked_size, lzss_max_output(stream.size()));
  const std::uint64_t used = qkg_bytes_used(width, height, rows);
  if (!within_size_bound("QKG", width, height, used, fillable)) return false;

  set_up_image(target, x0, y0, x1, y1, width, height, bytes[41], QKG_COLOURS);
  for (std::size_t i = 0; i < QKG_COLOURS; ++i) {
    std::uint8_t rgb[3];
    // The 48 colour nibbles fill bytes 8 to 31, high nibble first, in the order red, green, blue.
    // Colour 1 takes nibbles 3 to 5: the low half of byte 9, then both halves of byte 10.
    // Multiplying by 17 stretches 0..15 to 0..255, so 10 becomes 170.
    for (std::size_t ch = 0; ch < 3; ++ch) {
      const std::size_t nibble = 3 * i + ch;
      const std::uint8_t b = bytes[8 + nibble / 2];
      rgb[ch] = static_cast<std::uint8_t>(((nibble % 2 == 0) ? b >> 4 : b & 15) * 17);
    }
    target.palette[i] = Rgb{rgb[0], rgb[1], rgb[2]};
  }
  // A declared size of 0 is a success that leaves all pixels 0.
  if (unpacked_size == 0) return true;
  // Bytes past what the stream can produce would stay 0 and bytes past what the picture can use
  // would be dropped, so neither needs room.
  std::vector<std::uint8_t> unpacked(static_cast<std::size_t>(std::min(fillable, used)), 0);
  lzss_decompress_plain(stream, unpacked);
  if (rows) {
    spread_rows(unpacked, target);
  } else {
    spread_column_pairs(unpacked, target);
  }
  return true;
}

std::optional<IndexedImage> decode_qkg(std::span<const std::uint8_t> bytes) {
  IndexedImage image;
  if (!decode_qkg(bytes, image)) return std::nullopt;
  return image;
}

// The first dot counts, not the last: "A.B.QK2" gives "b.qk2".
std::optional<std::string> file_extension_lower(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string ext(name.substr(dot + 1));
  for (char& ch : ext) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return ext;
}

}  // namespace kovra
