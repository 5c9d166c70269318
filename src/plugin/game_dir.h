#pragma once
// Finding a game in a directory: raw directory listings, the case-insensitive file lookup, game
// detection by archive names and the search for the data directory one level down.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "audio/name_text.h"
#include "core/engine/game_profile.h"

namespace kovra {

/// One directory entry as the system lists it.
struct DirEntry {
  std::string name;  ///< the stored bytes
  enum class Type : std::uint8_t { FILE, SYMLINK, DIRECTORY, OTHER, UNKNOWN } type = Type::UNKNOWN;
};

/// The entries of dir except "." and "..", in listing order, each with its own type (links not
/// followed; UNKNOWN when the type cannot be read). None when dir cannot be listed.
std::optional<std::vector<DirEntry>> list_directory(const std::filesystem::path& dir);

/// Names of the regular files and symbolic links of a listing, as text, ASCII letters upper-cased.
std::vector<std::string> list_upper_file_names(const std::vector<DirEntry>& listing);

/// dir joined with each directory entry of the listing (links to directories are not kept).
std::vector<std::filesystem::path> list_subdirectories(const std::filesystem::path& dir,
                                                       const std::vector<DirEntry>& listing);

/// 2 for "GOSR3DAT.PAK", else 1 for "KEB2DATA.PAK", else 0 for "KEB_DATA.PAK" among the files
/// directly in dir (ASCII case ignored); 255 when none or dir cannot be listed.
std::uint8_t detect_game_kind(const std::filesystem::path& dir);

/// The game root itself when it holds a game, else its first subdirectory in byte order of path
/// that does (one level only); none otherwise.
std::optional<std::pair<std::filesystem::path, GameKind>> find_game_data_dir(
    const std::filesystem::path& game_root);

/// dir joined with the first listed entry whose name equals wanted ignoring ASCII case (any type);
/// none when there is none or dir cannot be listed.
std::optional<std::filesystem::path> scan_game_dir(const std::filesystem::path& dir,
                                                   std::string_view wanted);

}  // namespace kovra
