#pragma once
// Local time of the bookmark dates: the UTC offset in force at a Unix time from the TZif zone file
// chosen by TZ ("/usr/share/zoneinfo" for relative names) or "/etc/localtime", and the civil date.
// Nothing fails: with no usable zone file the offset is 0.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kovra {

struct PalvaneLocalTime {
  std::int32_t month = 1;
  std::int32_t day = 1;
  std::int32_t hour = 0;
  std::int32_t minute = 0;
  bool operator==(const PalvaneLocalTime&) const = default;
};

/// The offset in seconds of a TZif file's type in force at t, or none when the file is rejected.
std::optional<std::int32_t> palvane_tzif_offset_in(std::span<const std::uint8_t> file, std::int64_t t);

/// The zone files to try in order, from the TZ value (none when unset or not UTF-8).
std::vector<std::string> palvane_zone_candidates(const char* tz);

/// The UTC offset at t from the first accepted candidate of the process's TZ; 0 with none.
std::int32_t palvane_tzif_utc_offset(std::int64_t t);

/// (month, day) of a day number counted from 1970-01-01.
std::pair<std::int32_t, std::int32_t> palvane_civil_from_days(std::int64_t days);

/// The local month, day, hour and minute of t shifted by `offset` seconds.
PalvaneLocalTime palvane_local_fields(std::int64_t t, std::int32_t offset);

}  // namespace kovra
