// Zone reader: any bytes as a TZif file at any time, then the local fields of that time, which must
// be a real month, day, hour and minute. Input: the time (64 bits), then the file.

#include "core/games/palvane/palvane_local_time.h"
#include "fuzz_support.h"

using namespace kovra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet_log();
  fuzz::Input in(data, size);
  const auto t = static_cast<std::int64_t>(in.u64());
  const auto file = in.rest();
  const std::int32_t offset = palvane_tzif_offset_in(file, t).value_or(0);
  const PalvaneLocalTime local = palvane_local_fields(t, offset);
  fuzz::check(local.month >= 1 && local.month <= 12 && local.day >= 1 && local.day <= 31, "a real date");
  fuzz::check(local.hour >= 0 && local.hour <= 23 && local.minute >= 0 && local.minute <= 59, "a real time");
  return 0;
}
