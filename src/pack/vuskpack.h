#pragma once
// VUSKPACK archives: an 8-byte magic, a 16-bit entry count, the entries' data and a directory of
// 24-byte records at the end, everything stored with an 11-byte additive key that is derived from
// the directory each time an archive is opened.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pack/file_data.h"
#include "util/result.h"

namespace kovra {

inline constexpr std::size_t VUSKPACK_KEY_SIZE = 11;
inline constexpr std::size_t VUSKPACK_RECORD_SIZE = 24;

struct VuskPackEntry {
  std::string name;          ///< "KNJ_ALL.KNJ": base, dot, extension
  std::uint64_t offset = 0;  ///< from the start of the archive file
  std::uint64_t length = 0;
};

struct VuskPack {
  std::vector<VuskPackEntry> entries;       ///< directory order
  std::vector<std::array<char, 13>> names;  ///< lookup names, NUL padded
  FileData data;
  std::uint16_t count = 0;
  std::uint8_t kind = 4;  ///< 403->0, 507->1, 584/993->2, 114->3, else 4
  std::array<std::uint8_t, VUSKPACK_KEY_SIZE> key{};
};

/// Archive kind by entry count.
std::uint8_t vuskpack_kind(std::uint16_t count);

/// Takes the data over; the pack owns it. Errors (kind EINVAL): "vuskpack_open/check magic",
/// "vuskpack_open/file table out of range", and "vuskpack_open/key not found" when the directory is
/// too small or too damaged to reveal the key (a key under which no more than half of the records
/// are plausible, with a printable name and an offset and a length each within the file, is taken
/// as wrong); on failure the data is released. Entry names are read as UTF-8, invalid bytes
/// replaced. Logs a warning for each readable .QK2/.QKG entry that lacks its picture magic once the
/// key is removed.
Result<VuskPack, IoError> vuskpack_open(FileData data);

/// Index of the first entry whose name equals the query (up to its first NUL) ignoring ASCII case.
std::optional<std::size_t> vuskpack_find(const VuskPack& pack, std::string_view name);

/// The entry's plain bytes (key removed) in a new buffer the caller owns, or none when the index or
/// the entry's range is out of the file. An entry of length 0 gives an empty buffer.
std::optional<std::vector<std::uint8_t>> vuskpack_read(const VuskPack& pack, std::size_t index);

/// Copies min(stored, out) bytes into out with the key removed; key position i counts from the
/// first byte of stored, so stored must start at an entry's first byte.
void vuskpack_unkey(const VuskPack& pack, std::span<const std::uint8_t> stored, std::span<std::uint8_t> out);

/// The not-found failure of open_data_file: only the requested name.
struct ArchiveNotFound {
  std::string name;
};

/// Opens dir/name, else name relative to the current directory, else the first entry of dir whose
/// name equals name ignoring ASCII case; the first attempt that maps and opens wins. The single
/// attempts' errors are dropped; failure carries only the name.
Result<VuskPack, ArchiveNotFound> open_data_file(const std::filesystem::path& dir, std::string_view name);

}  // namespace kovra
