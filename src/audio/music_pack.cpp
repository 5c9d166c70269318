/*
 * Turns a music pack into a checked list of entries and gives access to the bytes of one of them.
 * read_music_pack_table fetches the header and as much table as its count asks for, and
 * parse_music_pack_table does all the validation on those bytes in memory. pick_bgm_pak_entry
 * works on the plain names and returns an index, which fits the entry list because
 * pack_entry_names keeps its order. PackEntryReader then maps positions within an entry to
 * positions in the file, and relies on the two staying in step.
 */
#include "audio/music_pack.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "audio/name_text.h"

namespace kovra {
namespace {

// The caller guarantees that four bytes exist at this offset. The bytes 01 02 00 00 give 513.
std::uint32_t read_u32le(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Names are stored as the complement of each byte; a stored zero ends the name.
std::string decode_entry_name(std::span<const std::uint8_t> stored) {
  std::string name;
  for (std::uint8_t b : stored) {
    if (b == 0) break;
    // For example, a stored 0x92 becomes 0x6D, the letter m.
    name.push_back(static_cast<char>(static_cast<std::uint8_t>(~b)));
  }
  return name;
}

}  // namespace

MusicPackTable parse_music_pack_table(std::span<const std::uint8_t> bytes, std::uint64_t file_size) {
  // The size is tested first, so the comparison of the magic and the read of the count stay within
  // the bytes.
  if (bytes.size() < MUSIC_PACK_HEADER_SIZE ||
      !std::equal(MUSIC_PACK_MAGIC.begin(), MUSIC_PACK_MAGIC.end(), bytes.begin())) {
    return std::nullopt;
  }
  const std::uint32_t count = read_u32le(bytes, 4);
  if (count < 1 || count > MUSIC_PACK_MAX_ENTRIES) return std::nullopt;
  std::vector<MusicPackEntry> entries;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Entry 2 starts at 8 + 2 * 40 = 88. Its name fills the first 32 bytes, followed by the length
    // and then the offset.
    const std::size_t at = MUSIC_PACK_HEADER_SIZE + std::size_t{i} * MUSIC_PACK_ENTRY_SIZE;
    if (bytes.size() < at + MUSIC_PACK_ENTRY_SIZE) return std::nullopt;
    std::string name = decode_entry_name(bytes.subspan(at, MUSIC_PACK_NAME_SIZE));
    if (!is_valid_utf8(name)) return std::nullopt;
    const std::uint64_t length = read_u32le(bytes, at + 32);
    const std::uint64_t offset = read_u32le(bytes, at + 36);
    if (offset + length > file_size) return std::nullopt;  // both below 2^32: no overflow
    // Names are lowered here because the lookups below compare exactly, with lowercase patterns.
    // Duplicate names are all kept.
    entries.push_back({ascii_lower(name), offset, length});
  }
  return entries;
}

Result<MusicPackTable, SourceError> read_music_pack_table(const std::filesystem::path& path) {
  auto opened = FileByteSource::open(path);
  if (!opened) return Err{opened.error()};
  FileByteSource& file = **opened;
  const auto size = file.byte_length();
  if (!size) return Err{io_error_from_errno(errno)};
  std::vector<std::uint8_t> bytes(MUSIC_PACK_HEADER_SIZE);
  if (auto err = read_exact(file, bytes)) return Err{*err};
  // The count is used before the magic has been checked, so it is capped below: a count of 5000
  // reads 4096 * 40 = 163840 bytes of table. A file too short for its count therefore yields a
  // read error, whatever its magic.
  const std::uint32_t count = read_u32le(bytes, 4);
  if (count != 0) {
    // A count above the limit still reads the limit's worth; the parse then refuses it.
    const std::size_t table = std::size_t{std::min(count, MUSIC_PACK_MAX_ENTRIES)} * MUSIC_PACK_ENTRY_SIZE;
    bytes.resize(MUSIC_PACK_HEADER_SIZE + table);
    // Continues where the header read stopped. The span is taken after the resize, which may have
    // moved the bytes.
    if (auto err = read_exact(file, std::span(bytes).subspan(MUSIC_PACK_HEADER_SIZE))) {
      return Err{*err};
    }
  }
  return parse_music_pack_table(bytes, *size);
}

std::vector<std::string> pack_entry_names(const std::vector<MusicPackEntry>& entries) {
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (const auto& e : entries) names.push_back(e.name);
  return names;
}

std::optional<std::int32_t> mus_entry_number(std::string_view name) {
  if (name.size() < 7 || !name.starts_with("mus") || !name.ends_with(".ogg")) return std::nullopt;
  // Seven characters belong to the fixed prefix and suffix, so "mus07.ogg" leaves "07". The length
  // test above keeps the subtraction from wrapping.
  std::string_view digits = name.substr(3, name.size() - 7);
  const bool negative = !digits.empty() && digits.front() == '-';
  if (!digits.empty() && (digits.front() == '+' || negative)) digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(),
                                     [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  // Accumulate negatively so that the lowest 32-bit value is reachable.
  std::int64_t value = 0;
  for (char c : digits) {
    value = value * 10 - (c - '0');
    // Checking after each digit also keeps the 64-bit value from overflowing on a very long run of
    // digits.
    if (value < std::int64_t{std::numeric_limits<std::int32_t>::min()}) return std::nullopt;
  }
  if (!negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::optional<std::size_t> pick_bgm_pak_entry(std::span<const std::string> names, std::int32_t n) {
  if (n < 2) return std::nullopt;
  const auto find = [&](const std::string& wanted) -> std::optional<std::size_t> {
    auto it = std::find(names.begin(), names.end(), wanted);
    if (it == names.end()) return std::nullopt;
    return static_cast<std::size_t>(it - names.begin());
  };
  // Track 5 looks for "mus03.ogg". With duplicate names the first one in the table wins.
  if (auto exact = find(fmt::format("mus{:02}.ogg", n - 2))) return exact;
  std::optional<std::int32_t> highest;
  for (const auto& name : names) {
    auto number = mus_entry_number(name);
    // Number 99 is the fallback itself and must not count as the highest, or the track after the
    // last regular entry would never match.
    if (number && *number != 99 && (!highest || *number > *highest)) highest = number;
  }
  if (!highest) return std::nullopt;
  // With a highest entry of 12, track 15 gets the fallback, since 15 - 2 = 12 + 1. The sum is made
  // in 64 bits because the highest number may be the largest 32-bit value.
  if (std::int64_t{n} - 2 == std::int64_t{*highest} + 1) return find("mus99.ogg");
  return std::nullopt;
}

PackEntryReader::PackEntryReader(std::unique_ptr<ByteSource> file, std::uint64_t offset,
                                 std::uint64_t length)
    : file_(std::move(file)), offset_(offset), length_(length) {}

Result<std::size_t, SourceError> PackEntryReader::read(std::span<std::uint8_t> buffer) {
  const std::uint64_t remaining = position_ >= length_ ? 0 : length_ - position_;
  const std::size_t m = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, buffer.size()));
  // At the end of the entry, or for an empty buffer, the file is not touched.
  if (m == 0) return std::size_t{0};
  auto got = file_->read(buffer.first(m));
  if (!got) return got;
  // Advances by what was really read, so a short read keeps position_ in step with the file; a
  // failed one leaves it unchanged.
  position_ += *got;
  return *got;
}

Result<std::uint64_t, SourceError> PackEntryReader::seek(SeekFrom whence, std::int64_t offset) {
  const std::uint64_t base = whence == SeekFrom::Start ? 0 : whence == SeekFrom::End ? length_ : position_;
  std::uint64_t target = 0;
  if (offset < 0) {
    // Adding 1 before negating keeps the lowest 64-bit offset from overflowing: -5 becomes 4 + 1 =
    // 5.
    const std::uint64_t back = static_cast<std::uint64_t>(-(offset + 1)) + 1;
    if (back > base) return Err{SourceError{SourceErrorKind::InvalidInput, "seek before start"}};
    target = base - back;
  } else {
    const std::uint64_t ahead = static_cast<std::uint64_t>(offset);
    // Compares with the distance left instead of adding first, so the sum cannot wrap. In an entry
    // of 100 bytes, moving 20 ahead from 90 stops at 100.
    target = (base > length_ || ahead >= length_ - base) ? length_ : base + ahead;
  }
  const std::uint64_t absolute = offset_ + target;
  // The first test catches a sum that wrapped around, the second a position that the signed offset
  // of the file's seek cannot hold.
  if (absolute < offset_ || absolute > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return Err{SourceError{SourceErrorKind::InvalidInput, "entry lies beyond the largest file offset"}};
  }
  auto moved = file_->seek(SeekFrom::Start, static_cast<std::int64_t>(absolute));
  if (!moved) return Err{moved.error()};
  // Updated only after the file has moved, so a refused or failed seek leaves the recorded
  // position as it was.
  position_ = target;
  return target;
}

}  // namespace kovra
