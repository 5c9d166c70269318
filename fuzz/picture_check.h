#pragma once
// The differential check of a decoded picture against its second reading, for both forms of the
// decoders: a new image, and a reused one whose later palette entries and fill must survive.

#include <optional>
#include <span>

#include "core/formats/picture.h"
#include "fuzz_support.h"
#include "picture_reference.h"

namespace kovra::fuzz {

inline void check_picture(const IndexedImage& got, const ReferencePicture& want) {
  check(got.x0 == want.x0 && got.y0 == want.y0 && got.x1 == want.x1 && got.y1 == want.y1,
        "placement matches the reference");
  check(got.width == want.width && got.height == want.height, "size matches the reference");
  check(got.transparent == want.transparent && got.palette_count == want.palette_count,
        "transparent index and palette count match the reference");
  for (std::size_t i = 0; i < want.colours.size(); ++i) {
    const Rgb c = got.palette[i];
    check(c.r == want.colours[i][0] && c.g == want.colours[i][1] && c.b == want.colours[i][2],
          "palette matches the reference");
  }
  check(got.pixels == want.pixels, "pixels match the reference");
}

/// Decodes bytes both ways with decode (a decoder overload pair) and compares with reference.
template <typename DecodeNew, typename DecodeInto>
void check_decoder(std::span<const std::uint8_t> bytes, const std::optional<ReferencePicture>& want,
                   DecodeNew decode_new, DecodeInto decode_into) {
  const std::optional<IndexedImage> fresh = decode_new(bytes);
  check(fresh.has_value() == want.has_value(), "the decoder refuses exactly what the reference refuses");
  if (!want) return;
  check_picture(*fresh, *want);
  for (std::size_t i = want->colours.size(); i < 256; ++i) {
    check(fresh->palette[i] == Rgb{}, "a new image's other colours are black");
  }

  IndexedImage reused = image_new(3, 2);
  reused.fill = 7;
  for (std::size_t i = 0; i < 256; ++i) reused.palette[i] = Rgb{1, 2, static_cast<std::uint8_t>(i)};
  check(decode_into(bytes, reused), "decoding into an image succeeds where a new one does");
  check_picture(reused, *want);
  check(reused.fill == 7, "fill is kept");
  for (std::size_t i = want->colours.size(); i < 256; ++i) {
    check(reused.palette[i] == Rgb{1, 2, static_cast<std::uint8_t>(i)}, "later palette entries are kept");
  }
}

}  // namespace kovra::fuzz
