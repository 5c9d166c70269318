#pragma once
// The bookmark targets' common check: a decoder reads bytes of any length; what it reads from a
// whole file, written back and read again, gives the same values (each value fits its field).

#include <span>
#include <vector>

#include "core/engine/engine_types.h"
#include "fuzz_support.h"

namespace kovra::fuzz {

/// decode(bytes, point, values...) and encode(point, values...) of one game's bookmark.
template <typename Values, typename Decode, typename Encode>
void check_bookmark_round_trip(std::span<const std::uint8_t> bytes, std::size_t full_size, Decode decode,
                               Encode encode) {
  ScenePoint point;
  Values values{};
  decode(bytes, point, values);
  // A short file's missing bytes read as -1, which no byte holds.
  if (bytes.size() < full_size) return;
  const std::vector<std::uint8_t> written = encode(point, values);
  ScenePoint again;
  Values values_again{};
  decode(written, again, values_again);
  check(again == point, "a decoded save point survives writing and reading");
  check(values_again == values, "decoded values survive writing and reading");
}

}  // namespace kovra::fuzz
