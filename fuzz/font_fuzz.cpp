// Font table and font map: the map built from any table bytes, checked against the table entry by
// entry, and every code pair of the input looked up.

#include <array>

#include "core/formats/font.h"
#include "fuzz_support.h"

using namespace kovra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet_log();
  const std::span<const std::uint8_t> table(data, size);
  const FontMap map = build_font_map(table);

  // The last entry of each JIS position wins; positions no entry names stay 0.
  static std::array<long, FONT_MAP_SIZE> last;
  last.fill(-1);
  for (std::size_t j = 0; j < size / 2; ++j) {
    const long k = (table[2 * j] & 0x7F) * 94L + (table[2 * j + 1] & 0x7F) - 3135;
    if (k >= 0 && k < static_cast<long>(FONT_MAP_SIZE)) last[static_cast<std::size_t>(k)] = static_cast<long>(j);
  }
  for (std::size_t k = 0; k < FONT_MAP_SIZE; ++k) {
    const auto want = last[k] < 0 ? 0 : static_cast<std::uint16_t>(last[k]);
    fuzz::check(map[k] == want, "map position holds its last table entry");
  }
  for (std::size_t j = 0; j + 1 < size; j += 2) (void)glyph_for_code(map, table[j], table[j + 1]);
  return 0;
}
