#pragma once
// Writer of VUSKPACK archives for tests: a 10-byte header, the entries' data one after another, the
// directory of 24-byte records at the end, every byte after the header stored with an 11-byte key.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kovra::test {

using VuskKey = std::array<std::uint8_t, 11>;

/// An 11-byte key from a seed (std::mt19937, so the same on every platform).
VuskKey random_vusk_key(std::uint32_t seed);

/// The 12-byte name field of a record for "BASE.EXT": the base (at most 8 characters) padded with
/// spaces, the extension (at most 3) padded with NUL, byte 11 zero. Longer parts are cut.
std::array<std::uint8_t, 12> vusk_name_field(std::string_view name);

/// One entry: its name ("BASE.EXT") and plain bytes.
struct PackFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

/// The reader learns the key from directory bytes that must be zero (the high bytes of offsets and
/// lengths), so an archive with few records cannot be opened: 11 records always suffice, 9 do once
/// the file is under 16 MiB, 4 under 64 KiB and 3 under 256 bytes. pad_entries tops a test's
/// archive up.
inline constexpr std::size_t VUSK_ENTRIES_TO_REVEAL_KEY = 11;

/// Builds archives entry by entry; the data of each added entry follows the previous one.
class VuskPackWriter {
 public:
  explicit VuskPackWriter(const VuskKey& key) : key_(key) {}

  /// An entry named "BASE.EXT" whose record points at its bytes.
  void add(std::string_view name, std::span<const std::uint8_t> bytes);
  /// An entry with a raw name field (for odd names) whose record points at its bytes.
  void add_raw(const std::array<std::uint8_t, 12>& name_field, std::span<const std::uint8_t> bytes);
  /// A record only, with an offset and length chosen by the test (no data is written for it).
  void add_record(const std::array<std::uint8_t, 12>& name_field, std::uint32_t offset, std::uint32_t length);
  /// Adds one-byte entries "PAD0000.DAT", "PAD0001.DAT", ... until there are count records.
  void pad_entries(std::size_t count = VUSK_ENTRIES_TO_REVEAL_KEY);
  /// Bytes 11 and 20..23 of every record (unused by readers) get this value instead of 0, so a
  /// test can show that a reader does not rely on them.
  void set_unused_fill(std::uint8_t value) { unused_fill_ = value; }

  /// The whole archive file.
  std::vector<std::uint8_t> bytes() const;
  /// Writes bytes() to path; throws std::runtime_error when the file cannot be written.
  void write(const std::filesystem::path& path) const;

 private:
  struct Record {
    std::array<std::uint8_t, 12> name_field;
    std::uint32_t offset;
    std::uint32_t length;
    bool has_data;  // false for add_record: its range is the test's choice, nothing is written
  };
  VuskKey key_;
  std::vector<std::uint8_t> data_;  // entry data area, plain, from file offset 10
  std::vector<Record> records_;
  std::uint8_t unused_fill_ = 0;
};

/// The archive of files, in order, with key (not padded: see VUSK_ENTRIES_TO_REVEAL_KEY).
std::vector<std::uint8_t> build_vuskpack(const std::vector<PackFile>& files, const VuskKey& key);

/// Writes build_vuskpack(files, key) to path; throws std::runtime_error on failure.
void write_vuskpack(const std::filesystem::path& path, const std::vector<PackFile>& files,
                    const VuskKey& key);

/// plain stored with key, key position i counted from the first byte: (plain[i] + key[i % 11]).
std::vector<std::uint8_t> apply_vusk_key(std::span<const std::uint8_t> plain, const VuskKey& key);

}  // namespace kovra::test
