/*
 * Assembles an archive in memory from two lists that grow together: plain entry data and the
 * records that point into it. Nothing is keyed until bytes() runs, which stores each entry and
 * then the directory with apply_vusk_key, so entries can be added in any mix beforehand and
 * bytes() can be called again after more are added.
 */
#include "support/vuskpack_writer.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>

namespace kovra::test {
namespace {

// Eight magic bytes and a two-byte record count.
constexpr std::size_t HEADER_SIZE = 10;
constexpr std::size_t RECORD_SIZE = 24;

// Little-endian; out must already reach at + 3, since nothing is appended.
void put_u32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

VuskKey random_vusk_key(std::uint32_t seed) {
  std::mt19937 rng(seed);
  VuskKey key{};
  // The low byte of each raw draw is used because the standard fixes mt19937's output but not that
  // of its distributions.
  for (auto& b : key) b = static_cast<std::uint8_t>(rng() & 0xFF);
  return key;
}

std::array<std::uint8_t, 12> vusk_name_field(std::string_view name) {
  std::array<std::uint8_t, 12> field{};
  const auto dot = name.rfind('.');
  // Without a dot, npos makes substr return the whole name. With several, the last one splits:
  // "A.B.C" has base "A.B" and extension "C".
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  // "README.TEXT" becomes "README", two spaces, "TEX" and a NUL.
  for (std::size_t i = 0; i < 8; ++i) field[i] = i < base.size() ? static_cast<std::uint8_t>(base[i]) : ' ';
  for (std::size_t i = 0; i < 3 && i < ext.size(); ++i) field[8 + i] = static_cast<std::uint8_t>(ext[i]);
  return field;
}

void VuskPackWriter::add(std::string_view name, std::span<const std::uint8_t> bytes) {
  add_raw(vusk_name_field(name), bytes);
}

void VuskPackWriter::add_raw(const std::array<std::uint8_t, 12>& name_field,
                             std::span<const std::uint8_t> bytes) {
  // Taken before the bytes are appended, so it is a file offset to this entry's start: 10 for the
  // first entry, 15 for the next if the first held 5 bytes.
  const auto offset = static_cast<std::uint32_t>(HEADER_SIZE + data_.size());
  data_.insert(data_.end(), bytes.begin(), bytes.end());
  records_.push_back({name_field, offset, static_cast<std::uint32_t>(bytes.size()), true});
}

void VuskPackWriter::add_record(const std::array<std::uint8_t, 12>& name_field, std::uint32_t offset,
                                std::uint32_t length) {
  records_.push_back({name_field, offset, length, false});
}

void VuskPackWriter::pad_entries(std::size_t count) {
  const std::uint8_t one[1] = {0x5A};
  // Records from add_record count as well. With 3 present and count 11, PAD0000 to PAD0007 are
  // added; with 11 or more, none.
  for (std::size_t i = 0; records_.size() < count; ++i) {
    add(fmt::format("PAD{:04}.DAT", i), one);
  }
}

std::vector<std::uint8_t> VuskPackWriter::bytes() const {
  std::vector<std::uint8_t> out = {'V', 'U', 'S', 'K', 'P', 'A', 'C', 'K'};
  // Low byte first: 300 records give 0x2C, 0x01.
  out.push_back(static_cast<std::uint8_t>(records_.size() & 0xFF));
  out.push_back(static_cast<std::uint8_t>(records_.size() >> 8));

  // Each entry's key restarts at its own first byte.
  out.resize(HEADER_SIZE + data_.size());
  for (const Record& r : records_) {
    // An add_record offset may lie outside data_, so it must not be used to index it.
    if (!r.has_data) continue;
    // Offsets count from the start of the file, data_ from the end of the header.
    const auto from = data_.begin() + (r.offset - HEADER_SIZE);
    const auto stored = apply_vusk_key(std::span(from, from + r.length), key_);
    std::copy(stored.begin(), stored.end(), out.begin() + r.offset);
  }

  // The fill goes in first; the copies below skip byte 11 and bytes 20 to 23, which therefore keep
  // it.
  std::vector<std::uint8_t> dir(records_.size() * RECORD_SIZE, unused_fill_);
  for (std::size_t k = 0; k < records_.size(); ++k) {
    const Record& r = records_[k];
    const std::size_t at = k * RECORD_SIZE;
    std::copy(r.name_field.begin(), r.name_field.begin() + 11, dir.begin() + at);
    put_u32(dir, at + 12, r.offset);
    put_u32(dir, at + 16, r.length);
  }
  // The directory's key runs on across record boundaries.
  const auto stored_dir = apply_vusk_key(dir, key_);
  // As 24 is 2 more than two key lengths, record 1 starts at key position 2 and record 2 at 4.
  out.insert(out.end(), stored_dir.begin(), stored_dir.end());
  return out;
}

void VuskPackWriter::write(const std::filesystem::path& path) const {
  // The archive is complete in memory before the file is opened and truncated.
  const auto data = bytes();
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!f) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::uint8_t> build_vuskpack(const std::vector<PackFile>& files, const VuskKey& key) {
  VuskPackWriter w(key);
  for (const auto& f : files) w.add(f.name, f.bytes);
  return w.bytes();
}

void write_vuskpack(const std::filesystem::path& path, const std::vector<PackFile>& files,
                    const VuskKey& key) {
  VuskPackWriter w(key);
  for (const auto& f : files) w.add(f.name, f.bytes);
  w.write(path);
}

// The sum wraps modulo 256: 0xF0 with key byte 0x20 is stored as 0x10. Reading back takes a
// subtraction of the same key byte, not a second call.
std::vector<std::uint8_t> apply_vusk_key(std::span<const std::uint8_t> plain, const VuskKey& key) {
  std::vector<std::uint8_t> out(plain.size());
  for (std::size_t i = 0; i < plain.size(); ++i)
    out[i] = static_cast<std::uint8_t>(plain[i] + key[i % key.size()]);
  return out;
}

}  // namespace kovra::test
