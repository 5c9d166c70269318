/*
 * Checks the lookup of UTC offsets in TZif zone files and the turning of UTC seconds into local
 * month, day, hour and minute. Small zones built in memory pin down the transition rules and the
 * rejection of damaged data, and TZ strings are followed to candidate paths and to a file on disk.
 * The last test takes its expected values from the C library, pointing localtime_r at the same
 * zone file through ScopedTz. TZ belongs to the whole process, so both tests that change it hold a
 * ScopedTz.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/games/palvane/palvane_local_time.h"
#include "support/tzif_writer.h"
#include "palvane_fixture.h"

namespace kovra::test {
namespace {

using Zone = TzifZone;

// Switches to type 1 (-18000 s) at 1000 and back to type 0 (3600 s) at 5000, so a lookup that is
// off by one transition gives the wrong offset.
const Zone TWO_STEPS{{1000, 5000}, {1, 0}, {3600, -18000}};

TEST(PalvaneLocalTimeTest, OffsetOfTheLatestTransitionAtOrBeforeTheTime) {
  for (const Bytes8& file : {write_tzif_v1(TWO_STEPS), write_tzif_v2(TWO_STEPS)}) {
    EXPECT_EQ(palvane_tzif_offset_in(file, 999), std::optional<std::int32_t>(3600));  // before all: type 0
    EXPECT_EQ(palvane_tzif_offset_in(file, 1000), std::optional<std::int32_t>(-18000));
    EXPECT_EQ(palvane_tzif_offset_in(file, 4999), std::optional<std::int32_t>(-18000));
    EXPECT_EQ(palvane_tzif_offset_in(file, 5000), std::optional<std::int32_t>(3600));
    EXPECT_EQ(palvane_tzif_offset_in(file, 90000000), std::optional<std::int32_t>(3600));
  }
  EXPECT_EQ(palvane_tzif_offset_in(write_tzif_v1(Zone{{}, {}, {32400}}), 0), std::optional<std::int32_t>(32400));
  // Times before 1970 compare as signed numbers.
  EXPECT_EQ(palvane_tzif_offset_in(write_tzif_v2(Zone{{-100}, {1}, {0, 600}}), -50), std::optional<std::int32_t>(600));
  // Version 1 stores -100 in 32 bits as 0xFFFFFF9C. Read as unsigned it would be 4294967196, later
  // than -50, and type 0 would win.
  EXPECT_EQ(palvane_tzif_offset_in(write_tzif_v1(Zone{{-100}, {1}, {0, 600}}), -50), std::optional<std::int32_t>(600));
}

TEST(PalvaneLocalTimeTest, DamagedFilesAreRejected) {
  Bytes8 damaged = write_tzif_v2(TWO_STEPS);
  // Offset 52 is where the second header starts: a 44-byte header, no transitions, one 6-byte type
  // record and two abbreviation bytes. Spoiling its magic must reject the file, not fall back to
  // the first block.
  const std::size_t second = 44 + 0 + 6 + 2;
  damaged[second] = 'X';
  EXPECT_EQ(palvane_tzif_offset_in(damaged, 2000), std::nullopt);
  Bytes8 short_file = write_tzif_v1(TWO_STEPS);
  // The two 4-byte transition times fill bytes 44 to 51, so the cut at 50 falls inside the second
  // one.
  short_file.resize(50);
  EXPECT_EQ(palvane_tzif_offset_in(short_file, 2000), std::nullopt);
  EXPECT_EQ(palvane_tzif_offset_in(Bytes8(43, 0), 0), std::nullopt);
  Bytes8 not_tzif = write_tzif_v1(TWO_STEPS);
  not_tzif[0] = 'X';
  EXPECT_EQ(palvane_tzif_offset_in(not_tzif, 0), std::nullopt);
  // A type index beyond the type records.
  EXPECT_EQ(palvane_tzif_offset_in(write_tzif_v1(Zone{{10}, {5}, {0}}), 20), std::nullopt);
  // Counts that claim more data than the file holds.
  Bytes8 huge = write_tzif_v1(TWO_STEPS);
  // Byte 32 is the top byte of the big-endian transition count, which turns 2 into 0x7F000002.
  huge[32] = 0x7F;
  EXPECT_EQ(palvane_tzif_offset_in(huge, 0), std::nullopt);
  Bytes8 huge2 = write_tzif_v2(TWO_STEPS);
  huge2[32] = 0xFF;
  EXPECT_EQ(palvane_tzif_offset_in(huge2, 0), std::nullopt);
}

TEST(PalvaneLocalTimeTest, ZoneCandidatesFromTz) {
  using V = std::vector<std::string>;
  EXPECT_EQ(palvane_zone_candidates(nullptr), (V{"/etc/localtime"}));
  EXPECT_EQ(palvane_zone_candidates(""), (V{"/etc/localtime"}));
  EXPECT_EQ(palvane_zone_candidates(":::"), (V{"/etc/localtime"}));
  // Leading colons are dropped, a relative name is looked up under the zoneinfo directory, an
  // absolute path is kept, and /etc/localtime stays as the last resort.
  EXPECT_EQ(palvane_zone_candidates(":Asia/Tokyo"), (V{"/usr/share/zoneinfo/Asia/Tokyo", "/etc/localtime"}));
  EXPECT_EQ(palvane_zone_candidates("::/tmp/zone"), (V{"/tmp/zone", "/etc/localtime"}));
  EXPECT_EQ(palvane_zone_candidates("JST-9"), (V{"/usr/share/zoneinfo/JST-9", "/etc/localtime"}));
  EXPECT_EQ(palvane_zone_candidates("\xff\xfe"), (V{"/etc/localtime"}));
}

TEST(PalvaneLocalTimeTest, TzNamesTheZoneFileAndUnusableFilesFallThrough) {
  const std::filesystem::path zone = std::filesystem::absolute("zone_plus_one");
  const Bytes8 file = write_tzif_v2(Zone{{0}, {1}, {0, 3600}});
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // read.
  std::ofstream(zone, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  const ScopedTz tz(fmt::format(":{}", zone.string()));
  EXPECT_EQ(palvane_tzif_utc_offset(100), 3600);
  ::unsetenv("TZ");
  // The machine's own zone is unknown here, so its offset is measured and used as the expected
  // fallback.
  const std::int32_t system_offset = palvane_tzif_utc_offset(100);
  // A device never ends; it is passed over like a missing file.
  ::setenv("TZ", "/dev/zero", 1);
  EXPECT_EQ(palvane_tzif_utc_offset(100), system_offset);
}

TEST(PalvaneLocalTimeTest, CivilDatesAndLocalFields) {
  EXPECT_EQ(palvane_civil_from_days(11016), (std::pair<std::int32_t, std::int32_t>{2, 29}));
  EXPECT_EQ(palvane_civil_from_days(-1), (std::pair<std::int32_t, std::int32_t>{12, 31}));
  EXPECT_EQ(palvane_civil_from_days(0), (std::pair<std::int32_t, std::int32_t>{1, 1}));
  EXPECT_EQ(palvane_civil_from_days(59), (std::pair<std::int32_t, std::int32_t>{3, 1}));  // 1970 had no Feb 29
  EXPECT_EQ(palvane_local_fields(0, -18000), (PalvaneLocalTime{12, 31, 19, 0}));
  EXPECT_EQ(palvane_local_fields(0, 32400), (PalvaneLocalTime{1, 1, 9, 0}));
  // 2024-03-10 15:47:12 UTC is day 19792.
  EXPECT_EQ(palvane_local_fields(19792LL * 86400 + 15 * 3600 + 47 * 60 + 12, 0), (PalvaneLocalTime{3, 10, 15, 47}));
  // A save file may carry any time: the farthest ones still give their date, with no overflow.
  EXPECT_EQ(palvane_local_fields(INT64_MIN, -1), (PalvaneLocalTime{1, 27, 8, 29}));
  EXPECT_EQ(palvane_local_fields(INT64_MIN, -18000), (PalvaneLocalTime{1, 27, 3, 29}));
  // INT64_MAX falls on December 4 at 15:30 UTC, so nine hours more gives 00:30 on the 5th. Adding
  // the offset to the time directly would overflow.
  EXPECT_EQ(palvane_local_fields(INT64_MAX, 32400), (PalvaneLocalTime{12, 5, 0, 30}));
  EXPECT_EQ(palvane_local_fields(INT64_MAX, -18000), (PalvaneLocalTime{12, 4, 10, 30}));
}

// The transition times of a system zone file's second (64-bit) block.
std::vector<std::int64_t> transitions_of(const Bytes8& f) {
  auto be = [&](std::size_t at, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | f.at(at + static_cast<std::size_t>(i));
    return v;
  };
  // The six 4-byte counts start at byte 20 of a header: 0 UT flags, 1 standard flags, 2 leap
  // seconds, 3 transitions, 4 types, 5 abbreviation bytes.
  auto count = [&](std::size_t header, int field) { return static_cast<std::size_t>(be(header + 20 + 4 * field, 4)); };
  // Skips the first block to reach the second header. A 32-bit transition takes 4 bytes plus a
  // 1-byte type index, and a leap second takes 4 + 4.
  const std::size_t first = 44 + 5 * count(0, 3) + 6 * count(0, 4) + count(0, 5) + 8 * count(0, 2) +
                            count(0, 1) + count(0, 0);
  std::vector<std::int64_t> times;
  for (std::size_t i = 0; i < count(first, 3); ++i) times.push_back(static_cast<std::int64_t>(be(first + 44 + 8 * i, 8)));
  return times;
}

// The zone files of the system's time-zone data against the C library, from the first transition
// to the last (past it the C library follows the footer's rule, which is not read here).
TEST(PalvaneLocalTimeTest, AgreesWithTheCLibraryOnTheSystemZones) {
  for (const char* name :
       {"Asia/Tokyo", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "America/Phoenix"}) {
    const std::filesystem::path path = std::filesystem::path("/usr/share/zoneinfo") / name;
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    const Bytes8 file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<std::int64_t> transitions = transitions_of(file);
    ASSERT_FALSE(transitions.empty()) << name;
    const ScopedTz tz(fmt::format(":{}", path.string()));

    // Each transition and the seconds around it, then one instant a week and a bit.
    constexpr std::int64_t EARLIEST = -(std::int64_t{1} << 40);
    std::vector<std::int64_t> instants;
    for (const std::int64_t t : transitions) {
      // Without this bound, a far earlier first transition would make the stepping loop below run
      // almost without end.
      if (t < EARLIEST) continue;
      for (const std::int64_t d : {-3601, -1, 0, 1, 3599}) instants.push_back(t + d);
    }
    const std::int64_t last = transitions.back();
    // The extra 3331 seconds shift the time of day at each step, so the samples do not all fall on
    // the same hour.
    for (std::int64_t t = std::max(transitions.front(), EARLIEST); t <= last; t += 7 * 86400 + 3331)
      instants.push_back(t);
    instants.push_back(last + 86400);  // the last transition's type holds past it

    for (const std::int64_t t : instants) {
      const auto tt = static_cast<std::time_t>(t);
      std::tm tm{};
      ASSERT_NE(::localtime_r(&tt, &tm), nullptr);
      const std::optional<std::int32_t> offset = palvane_tzif_offset_in(file, t);
      ASSERT_TRUE(offset.has_value()) << name;
      EXPECT_EQ(*offset, tm.tm_gmtoff) << name << " at " << t;
      EXPECT_EQ(palvane_local_fields(t, *offset), (PalvaneLocalTime{tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min}))
          << name << " at " << t;
    }
    // TZ still names this file, so the lookup that finds the file by itself must agree with the
    // one given its bytes.
    EXPECT_EQ(palvane_tzif_utc_offset(last), palvane_tzif_offset_in(file, last).value_or(-1)) << name;
  }
}

}  // namespace
}  // namespace kovra::test
