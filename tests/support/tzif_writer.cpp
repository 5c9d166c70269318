/*
 * Serialises a TzifZone into the bytes of a TZif file, with big-endian integers throughout. Both
 * versions go through append_block, which writes the counts first because a reader finds every
 * later table from them.
 */
#include "support/tzif_writer.h"

namespace kovra::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& b, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put64(Bytes& b, std::int64_t v) {
  // High half first: -1 becomes eight 0xFF bytes.
  put32(b, static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) >> 32));
  put32(b, static_cast<std::uint32_t>(v));
}

// One header with its data block: the times, the indices, the types, 2 designation bytes.
void append_block(Bytes& b, char version, const TzifZone& z, int time_size) {
  b.insert(b.end(), {'T', 'Z', 'i', 'f', static_cast<std::uint8_t>(version)});
  // Fifteen reserved bytes put the six counts at offset 20 and end the header at 44.
  b.insert(b.end(), 15, 0);
  put32(b, 0);                                             // isutcnt
  put32(b, 0);                                             // isstdcnt
  put32(b, 0);                                             // leapcnt
  put32(b, static_cast<std::uint32_t>(z.times.size()));    // timecnt
  put32(b, static_cast<std::uint32_t>(z.offsets.size()));  // typecnt
  put32(b, 2);                                             // charcnt
  for (std::int64_t t : z.times) {
    if (time_size == 8) {
      put64(b, t);
    } else {
      // Only the low 32 bits are kept, so times in a 4-byte block must fit in a signed 32-bit
      // value.
      put32(b, static_cast<std::uint32_t>(t));
    }
  }
  // No count of its own is written: indices must be as long as times, or the types after it shift.
  b.insert(b.end(), z.indices.begin(), z.indices.end());
  for (std::int32_t off : z.offsets) {
    put32(b, static_cast<std::uint32_t>(off));
    b.push_back(0);  // isdst
    b.push_back(0);  // designation index
  }
  b.push_back('X');
  b.push_back(0);
}

}  // namespace

std::vector<std::uint8_t> write_tzif_v1(const TzifZone& zone) {
  Bytes b;
  // Version 1 is marked by a NUL byte, not the character '1'.
  append_block(b, 0, zone, 4);
  return b;
}

std::vector<std::uint8_t> write_tzif_v2(const TzifZone& zone) {
  Bytes b;
  append_block(b, '2', TzifZone{{}, {}, {0}}, 4);
  append_block(b, '2', zone, 8);
  // The footer is a TZ string between two newlines; here nothing stands between them.
  b.insert(b.end(), {'\n', '\n'});
  return b;
}

}  // namespace kovra::test
