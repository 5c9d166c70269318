#pragma once
// Writer of TZif zone files for tests: transition times, their type indices and the types' UTC
// offsets, in a version-1 file (4-byte times) or a version-2 file (a first block that says UTC only,
// then the zone with 8-byte times and an empty footer). Every type is standard time and names the
// designation "X".

#include <cstdint>
#include <vector>

namespace kovra::test {

struct TzifZone {
  std::vector<std::int64_t> times;     ///< transition times, Unix seconds
  std::vector<std::uint8_t> indices;   ///< type index of each transition
  std::vector<std::int32_t> offsets;   ///< UTC offset of each type, seconds east
};

std::vector<std::uint8_t> write_tzif_v1(const TzifZone& zone);
std::vector<std::uint8_t> write_tzif_v2(const TzifZone& zone);

}  // namespace kovra::test
