// Glyph set: any glyph number of any set, drawn in both storage layouts into an indexed image and
// into the display at positions that cross every edge. Input: glyph number (16 bits), x and y
// (8 bits each, signed), then the glyph set.

#include "core/formats/font.h"
#include "core/image/indexed_image.h"
#include "core/screen/display.h"
#include "fuzz_support.h"

using namespace kovra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet_log();
  fuzz::Input in(data, size);
  const std::uint32_t g = in.u16();
  const std::int32_t x = static_cast<std::int8_t>(in.u8());
  const std::int32_t y = static_cast<std::int8_t>(in.u8());
  const auto rest = in.rest();
  const GlyphSet set(rest.begin(), rest.end());

  const auto glyph = glyph_bytes(set, g);
  const std::uint64_t offset = g == 0 ? set.size() : std::uint64_t{g - 1} * GLYPH_BYTES;
  fuzz::check(glyph.size() == (offset < set.size() ? set.size() - offset : 0), "glyph bytes run to the set's end");

  static IndexedImage image = image_new(40, 30);
  static Display display = display_new(40, 30);
  image_draw_glyph_strips(image, x, y, 3, glyph);
  image_draw_glyph_rows(image, x, y, 4, glyph);
  display_draw_glyph_strips(display, x, y, 5, glyph);
  display_draw_glyph_rows(display, x, y, 6, glyph);
  return 0;
}
