// Mirelo's bookmark reader: any bytes as a bookmark file.

#include <utility>

#include "bookmark_check.h"
#include "core/games/mirelo/mirelo_bookmark.h"

using namespace kovra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet_log();
  using Values = std::pair<MireloSeenFlags, MireloFlags>;
  // The shared check carries one value object, while Mirelo's codec takes its two flag sets as
  // separate arguments, so a pair holds both and the lambdas split it on each call.
  fuzz::check_bookmark_round_trip<Values>(
      std::span<const std::uint8_t>(data, size), MIRELO_BOOKMARK_SIZE,
      [](std::span<const std::uint8_t> b, ScenePoint& p, Values& v) { decode_mirelo_bookmark(b, p, v.first, v.second); },
      [](const ScenePoint& p, const Values& v) { return encode_mirelo_bookmark(p, v.first, v.second); });
  return 0;
}
