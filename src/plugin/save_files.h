#pragma once
// The games' bookmark files as the host sees them: the summary of one file's bytes (no instance
// needed) and the runtime's list of the save files in its save root.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/json_text.h"

namespace kovra {

struct SaveFileEntry {
  std::string name;           ///< as listed, invalid UTF-8 replaced
  std::uint64_t size = 0;     ///< from the entry's own metadata (links not followed)
  unsigned __int128 modified = 0;  ///< nanoseconds since 1970-01-01 00:00 UTC
  bool operator==(const SaveFileEntry&) const = default;
};

/// The summary document of a bookmark file, or none when name is no bookmark file name.
std::optional<Json> build_save_summary(std::string_view name, std::span<const std::uint8_t> data);

/// The descriptor's describe_save: 1 copied, 0 no document, -2 buffer null or too small. The file
/// name comes from the metadata JSON ("file_name", "name", "path"), else from the data length.
std::int32_t describe_save(const std::uint8_t* data, std::uint64_t length, const char* metadata,
                           char* buffer, std::uint64_t capacity);

/// The save files of the directory (any game's), in listing order; empty when it cannot be listed.
std::vector<SaveFileEntry> list_save_files(const std::filesystem::path& save_root);

/// Lists and sorts the save root (name bytes, size, time); replaces list and raises generation only
/// when something differs.
void refresh_save_list(const std::filesystem::path& save_root, std::vector<SaveFileEntry>& list,
                       std::uint64_t& generation);

}  // namespace kovra
