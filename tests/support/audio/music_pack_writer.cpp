/*
 * Builds the pack in one growing buffer: header and zeroed table first, then each file fills its
 * entry and appends its data.
 */
#include "support/audio/music_pack_writer.h"

#include <stdexcept>

namespace kovra::test {

void put_u32le(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

std::vector<std::uint8_t> build_music_pack(std::span<const PackFile> files) {
  std::vector<std::uint8_t> out = {0x4C, 0x41, 0x43, 0x00, 0, 0, 0, 0};
  put_u32le(out, 4, static_cast<std::uint32_t>(files.size()));
  // Zero-fills the table, so the unused tail of a short name stays plain zero, not complemented.
  out.resize(pack_entry_at(files.size()));
  for (std::size_t i = 0; i < files.size(); ++i) {
    const PackFile& f = files[i];
    if (f.name.size() > 32) throw std::runtime_error("pack entry name longer than 32 bytes");
    const std::size_t at = pack_entry_at(i);
    for (std::size_t j = 0; j < f.name.size(); ++j) {
      out[at + j] = static_cast<std::uint8_t>(~static_cast<std::uint8_t>(f.name[j]));
    }
    put_u32le(out, at + 32, static_cast<std::uint32_t>(f.data.size()));
    // Must run before the insert, while the size is still this file's offset: with two files the
    // first starts at 88.
    put_u32le(out, at + 36, static_cast<std::uint32_t>(out.size()));
    out.insert(out.end(), f.data.begin(), f.data.end());
  }
  return out;
}

}  // namespace kovra::test
