// Dravoli's bookmark reader: any bytes as a bookmark file.

#include "bookmark_check.h"
#include "core/games/dravoli/dravoli_bookmark.h"

using namespace kovra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet_log();
  fuzz::check_bookmark_round_trip<DravoliVars>(std::span<const std::uint8_t>(data, size), DRAVOLI_BOOKMARK_SIZE,
                                               decode_dravoli_bookmark, encode_dravoli_bookmark);
  return 0;
}
