#pragma once
// BGMFILE.PAK music packs: a table of complemented entry names with their byte ranges, followed by
// the entries' Ogg Vorbis data. Reads the table, picks the entry for a CD-audio track number and
// reads one entry as a byte source of its own.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/byte_source.h"
#include "util/result.h"

namespace kovra {

inline constexpr std::array<std::uint8_t, 4> MUSIC_PACK_MAGIC = {0x4C, 0x41, 0x43, 0x00};
inline constexpr std::uint32_t MUSIC_PACK_MAX_ENTRIES = 4096;
inline constexpr std::size_t MUSIC_PACK_HEADER_SIZE = 8;
inline constexpr std::size_t MUSIC_PACK_ENTRY_SIZE = 40;
inline constexpr std::size_t MUSIC_PACK_NAME_SIZE = 32;

struct MusicPackEntry {
  std::string name;  ///< decoded, ASCII letters lowercased
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  bool operator==(const MusicPackEntry&) const = default;
};

/// The entries of a pack, or none when the file is not a pack.
using MusicPackTable = std::optional<std::vector<MusicPackEntry>>;

/// Checks and parses the header and table at the start of a pack of file_size bytes. Returns none
/// ("not a pack") for a wrong magic, a count outside 1..4096, a short table, a name that is not
/// UTF-8 or an entry reaching past the file's end. Never fails otherwise.
MusicPackTable parse_music_pack_table(std::span<const std::uint8_t> bytes, std::uint64_t file_size);

/// Reads the header and at most 4096 entries' worth of table from path and parses them. I/O
/// failures, including a file that ends inside the table, are returned as the error.
Result<MusicPackTable, SourceError> read_music_pack_table(const std::filesystem::path& path);

/// The entries' names in table order.
std::vector<std::string> pack_entry_names(const std::vector<MusicPackEntry>& entries);

/// "musNN.ogg" number of a name: "mus", then an optional sign and decimal digits in the 32-bit
/// range, then ".ogg". None for anything else.
std::optional<std::int32_t> mus_entry_number(std::string_view name);

/// Index of the entry that plays CD-audio track n: "mus{:02}.ogg" of n - 2, or "mus99.ogg" for the
/// track right after the highest numbered entry. None when no entry stands for n.
std::optional<std::size_t> pick_bgm_pak_entry(std::span<const std::string> names, std::int32_t n);

/// One entry of an open pack seen as a byte source: reads and seeks never leave the entry. Owns the
/// file; nothing else may move the file's position.
class PackEntryReader final : public ByteSource {
 public:
  /// file must already be positioned at offset.
  PackEntryReader(std::unique_ptr<ByteSource> file, std::uint64_t offset, std::uint64_t length);

  Result<std::size_t, SourceError> read(std::span<std::uint8_t> buffer) override;
  /// A target before the entry's start fails with "seek before start" (InvalidInput); a target
  /// past its end becomes its end.
  Result<std::uint64_t, SourceError> seek(SeekFrom whence, std::int64_t offset) override;
  bool seekable() const override { return true; }
  std::optional<std::uint64_t> byte_length() const override { return length_; }

  std::uint64_t position() const { return position_; }

 private:
  std::unique_ptr<ByteSource> file_;
  std::uint64_t offset_;
  std::uint64_t length_;
  std::uint64_t position_ = 0;
};

}  // namespace kovra
