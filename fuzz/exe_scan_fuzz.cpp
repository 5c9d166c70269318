// Palvane's executable scan over any bytes: a sprite offset it finds must be 30 bytes before the
// end of a whole petal signature that lies inside the file, past the first place the search looks.

#include <algorithm>
#include <array>

#include "core/games/palvane/palvane_state.h"
#include "fuzz_support.h"

using namespace kovra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet_log();
  const std::span<const std::uint8_t> exe(data, size);
  const auto found = palvane_find_petal_sprites(exe);
  if (!found) return 0;
  static constexpr std::array<std::uint8_t, 14> SIGNATURE = {0, 0, 4, 6, 6, 6, 4, 2, 0, 0, 0, 0, 0, 0};
  // The signature ends at k = offset + 30 (its first byte is the sprite data's byte 17).
  const std::uint64_t end = *found + 30;
  fuzz::check(end >= 13 && end < size, "the signature lies inside the file");
  fuzz::check(std::equal(SIGNATURE.begin(), SIGNATURE.end(), exe.begin() + static_cast<std::ptrdiff_t>(end - 13)),
              "the offset points at the signature");
  return 0;
}
