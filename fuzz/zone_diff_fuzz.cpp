// Zone reader against the C library's localtime_r: a well-formed zone file built from the input
// (standard-time types only, strictly rising transitions, no footer rule, so both readings must
// agree everywhere) and a time; both give the same UTC offset and the same local fields.
// The C library caches a zone by the value of TZ, so two file names take turns.

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "core/games/palvane/palvane_local_time.h"
#include "fuzz_support.h"
#include "support/tzif_writer.h"

using namespace kovra;

namespace {

// Times within about 35000 years of 1970, where the C library's arithmetic cannot overflow.
std::int64_t bounded_time(std::uint64_t raw) { return static_cast<std::int64_t>(raw) >> 23; }

test::TzifZone zone_from(fuzz::Input& in, bool version1) {
  test::TzifZone zone;
  const int types = 1 + in.u8() % 8;
  for (int i = 0; i < types; ++i) zone.offsets.push_back(static_cast<std::int32_t>(in.u32() % 180001) - 90000);
  const int transitions = in.u8() % 16;
  std::int64_t t = version1 ? static_cast<std::int32_t>(in.u32()) / 2 : bounded_time(in.u64());
  for (int i = 0; i < transitions; ++i) {
    t += 1 + in.u32() % (version1 ? 1000000u : 0xFFFFFFFFu);
    if (version1 && t > INT32_MAX) break;
    zone.times.push_back(t);
    zone.indices.push_back(static_cast<std::uint8_t>(in.u8() % types));
  }
  return zone;
}

std::string zone_path(int turn) { return (fuzz::scratch_dir("kovra-fuzz-zone") / std::to_string(turn)).string(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet_log();
  fuzz::Input in(data, size);
  const bool version1 = (in.u8() & 1) != 0;
  const std::int64_t t = version1 ? static_cast<std::int32_t>(in.u32()) : bounded_time(in.u64());
  const test::TzifZone zone = zone_from(in, version1);
  const auto file = version1 ? test::write_tzif_v1(zone) : test::write_tzif_v2(zone);

  const auto ours = palvane_tzif_offset_in(file, t);
  fuzz::check(ours.has_value(), "a well-formed zone file is accepted");

  static int turn = 0;
  turn ^= 1;
  const std::string path = zone_path(turn);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  setenv("TZ", (":" + path).c_str(), 1);
  tzset();
  const std::time_t when = t;
  std::tm tm{};
  fuzz::check(localtime_r(&when, &tm) != nullptr, "the C library converts the time");
  fuzz::check(tm.tm_gmtoff == *ours, "same UTC offset as the C library");

  const PalvaneLocalTime local = palvane_local_fields(t, *ours);
  fuzz::check(local.month == tm.tm_mon + 1 && local.day == tm.tm_mday, "same local date as the C library");
  fuzz::check(local.hour == tm.tm_hour && local.minute == tm.tm_min, "same local time as the C library");
  return 0;
}
