/*
 * Turns a Unix time into local calendar fields without the C library's time functions. The zone
 * candidates are tried in order, each file is read whole and checked before its transitions are
 * searched, and the offset found is then added to the time by plain integer arithmetic. A file
 * that is missing or rejected just passes the turn to the next candidate.
 */
#include "core/games/palvane/palvane_local_time.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kovra {
namespace {

constexpr std::size_t TZIF_HEADER = 44;

// Does no bounds check; callers make sure that four bytes are there.
std::uint32_t be32(std::span<const std::uint8_t> b, std::uint64_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
         static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

std::int64_t be64(std::span<const std::uint8_t> b, std::uint64_t at) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(be32(b, at)) << 32 | be32(b, at + 4));
}

bool is_tzif(std::span<const std::uint8_t> b, std::uint64_t at) {
  return at + 4 <= b.size() && b[at] == 'T' && b[at + 1] == 'Z' && b[at + 2] == 'i' && b[at + 3] == 'f';
}

// The counts of the header at `at` (which the caller checked holds 44 bytes).
struct Counts {
  std::uint64_t isut, isstd, leap, time, type, chars;
};
Counts counts_at(std::span<const std::uint8_t> b, std::uint64_t at) {
  return {be32(b, at + 20), be32(b, at + 24), be32(b, at + 28), be32(b, at + 32), be32(b, at + 36), be32(b, at + 40)};
}

// Zone files are a few kilobytes; anything larger, or not a plain file (a device), is not one.
constexpr std::uintmax_t MAX_ZONE_FILE = 1 << 20;

std::optional<std::vector<std::uint8_t>> read_file(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  // ec is tested first because file_size returns the largest possible value when it fails.
  if (ec || size > MAX_ZONE_FILE) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  if (in.bad()) return std::nullopt;
  // Keeps just the bytes that were read, in case the file became shorter after its size was taken.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c < 0x80) {
      extra = 0;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      // The narrowed range of the second byte shuts out overlong forms (after E0 and F0),
      // surrogates (after ED) and values above U+10FFFF (after F4).
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (extra >= s.size() - i) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if (d < (k == 1 ? low : 0x80) || d > (k == 1 ? high : 0xBF)) return false;
    }
    i += extra + 1;
  }
  return true;
}

// Rounds down where C++ division rounds towards zero: -1 / 86400 is 0, but the result here is -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

std::optional<std::int32_t> palvane_tzif_offset_in(std::span<const std::uint8_t> b, std::int64_t t) {
  if (b.size() < TZIF_HEADER || !is_tzif(b, 0)) return std::nullopt;
  std::uint64_t header = 0;
  std::uint64_t size = 4;
  // From version 2 on, a second header and block with 64-bit times follow the first block, which
  // is measured and skipped.
  if (b[4] >= '2') {
    const Counts v1 = counts_at(b, 0);
    const std::uint64_t block = 5 * v1.time + 6 * v1.type + v1.chars + 8 * v1.leap + v1.isstd + v1.isut;
    header = TZIF_HEADER + block;
    if (!is_tzif(b, header)) return std::nullopt;
    size = 8;
  }
  const std::uint64_t n = b.size() - header;
  if (n < TZIF_HEADER) return std::nullopt;
  const Counts c = counts_at(b, header);
  // Covers every read below. The counts have 32 bits and the sum 64, so it cannot wrap.
  if (TZIF_HEADER + size * c.time + c.time + 6 * c.type > n) return std::nullopt;
  const std::uint64_t times = header + TZIF_HEADER;
  const std::uint64_t indices = times + size * c.time;
  const std::uint64_t types = indices + c.time;
  // Stays 0 when t lies before the first transition or there are none.
  std::uint64_t type = 0;
  // Searches from the newest transition back, so the first one not after t is the one in force.
  for (std::uint64_t i = c.time; i-- > 0;) {
    const std::uint64_t at = times + size * i;
    // The cast to a signed 32-bit value keeps times before 1970 negative.
    const std::int64_t when = size == 8 ? be64(b, at) : static_cast<std::int32_t>(be32(b, at));
    if (when <= t) {
      type = b[indices + i];
      break;
    }
  }
  // Rejects an index outside the type table: with 2 types, index 1 gives 10 > 12 and passes, index
  // 2 gives 16 > 12 and fails.
  if (6 * type + 4 > 6 * c.type) return std::nullopt;
  return static_cast<std::int32_t>(be32(b, types + 6 * type));
}

// ":Asia/Tokyo" becomes "/usr/share/zoneinfo/Asia/Tokyo", an absolute path is kept, and
// "/etc/localtime" is always last.
std::vector<std::string> palvane_zone_candidates(const char* tz) {
  std::vector<std::string> candidates;
  if (tz != nullptr && valid_utf8(tz)) {
    std::string_view name(tz);
    while (!name.empty() && name.front() == ':') name.remove_prefix(1);
    if (!name.empty()) {
      candidates.push_back(name.front() == '/' ? std::string(name) : "/usr/share/zoneinfo/" + std::string(name));
    }
  }
  candidates.emplace_back("/etc/localtime");
  return candidates;
}

std::int32_t palvane_tzif_utc_offset(std::int64_t t) {
  // The zone is looked up afresh every time: the bookmark list is redrawn rarely.
  for (const std::string& path : palvane_zone_candidates(std::getenv("TZ"))) {
    const std::optional<std::vector<std::uint8_t>> file = read_file(path);
    if (!file) continue;
    if (const std::optional<std::int32_t> offset = palvane_tzif_offset_in(*file, t)) return *offset;
  }
  return 0;
}

// Counts in 400-year eras of 146097 days with years starting on March 1, which puts the leap day
// at a year's end. Day 0 gives z = 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, hence
// January 1.
std::pair<std::int32_t, std::int32_t> palvane_civil_from_days(std::int64_t d) {
  const std::int64_t z = d + 719468;
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t doe = z - 146097 * era;
  const std::int64_t q = doe - doe / 1460 + doe / 36524 - doe / 146096;
  const std::int64_t yoe = q / 365;
  const std::int64_t doy = doe - (365 * yoe + q / 1460 - q / 36500);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = doy >= 306 ? mp - 9 : mp + 3;
  return {static_cast<std::int32_t>(month), static_cast<std::int32_t>(day)};
}

PalvaneLocalTime palvane_local_fields(std::int64_t t, std::int32_t offset) {
  // t + offset in whole days and seconds, with t taken apart before the offset is added: a save
  // file may carry any time at all, and none may overflow.
  std::int64_t days = t / 86400;
  std::int64_t seconds = t % 86400 + offset;
  // For t = -1 and offset 0 the carry is -1, which gives day -1 and second 86399: December 31,
  // 23:59.
  const std::int64_t carry = floor_div(seconds, 86400);
  days += carry;
  seconds -= 86400 * carry;
  const auto [month, day] = palvane_civil_from_days(days);
  return {month, day, static_cast<std::int32_t>(seconds / 3600), static_cast<std::int32_t>(seconds / 60 % 60)};
}

}  // namespace kovra
