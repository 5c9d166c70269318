#pragma once
// The differential check of a decoded picture against its second reading, for both forms of the
// decoders: into a reused image, whose later palette entries and fill must survive and which a
// refused file must leave as it was, and (for pictures of up to SMALL_PICTURE pixels) a new image.
// The reused image keeps its storage from input to input, so a run spends its time on parsing
// rather than on fresh megabytes for the large pictures the fuzzer likes to make.

#include <span>

#include "core/formats/picture.h"
#include "fuzz_support.h"
#include "picture_reference.h"

namespace kovra::fuzz {

inline constexpr std::size_t SMALL_PICTURE = 1 << 16;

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

/// Decodes bytes with both overloads of a decoder and compares with the reference (null: refused).
template <typename DecodeNew, typename DecodeInto>
void check_decoder(std::span<const std::uint8_t> bytes, const ReferencePicture* want, DecodeNew decode_new,
                   DecodeInto decode_into) {
  static IndexedImage reused = [] {
    IndexedImage image = image_new(3, 2);
    image.fill = 7;
    for (std::size_t i = 0; i < 256; ++i) image.palette[i] = Rgb{1, 2, static_cast<std::uint8_t>(i)};
    return image;
  }();
  const ImagePalette palette_before = reused.palette;
  const std::int32_t width_before = reused.width;
  const std::size_t pixels_before = reused.pixels.size();
  const bool decoded = decode_into(bytes, reused);
  check(decoded == (want != nullptr), "the decoder refuses exactly what the reference refuses");
  check(reused.fill == 7, "fill is kept");
  if (!decoded) {
    check(reused.width == width_before && reused.pixels.size() == pixels_before && reused.palette == palette_before,
          "a refused file leaves the target as it was");
  } else {
    check_picture(reused, *want);
    for (std::size_t i = want->colours.size(); i < 256; ++i) {
      check(reused.palette[i] == palette_before[i], "later palette entries are kept");
    }
  }
  if (want != nullptr && want->pixels.size() > SMALL_PICTURE) return;

  const auto fresh = decode_new(bytes);
  check(fresh.has_value() == (want != nullptr), "a new image is refused exactly when the reference refuses");
  if (!fresh) return;
  check_picture(*fresh, *want);
  for (std::size_t i = want->colours.size(); i < 256; ++i) {
    check(fresh->palette[i] == Rgb{}, "a new image's other colours are black");
  }
}

}  // namespace kovra::fuzz
