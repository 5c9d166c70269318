#pragma once
// Writes BGMFILE.PAK music packs: magic, entry count, 40-byte entries with complemented names,
// then the entries' data in table order.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kovra::test {

struct PackFile {
  std::string name;  ///< stored complemented; at most 32 bytes
  std::vector<std::uint8_t> data;
};

std::vector<std::uint8_t> build_music_pack(std::span<const PackFile> files);

/// Byte offset of table entry i in a pack (its name; length at +32, offset at +36).
inline std::size_t pack_entry_at(std::size_t i) { return 8 + 40 * i; }

void put_u32le(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value);

}  // namespace kovra::test
