/*
 * Reads directories through the POSIX calls and finds games and files in the result.
 * list_directory produces the raw entries, the two list functions filter them, and
 * detect_game_kind looks for archive names among the upper-cased files. find_game_data_dir applies
 * that check to the root and then to its direct subdirectories. Names are decoded only for
 * comparing, while paths are built from the stored bytes, so they still open the entry.
 */
#include "plugin/game_dir.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "core/encoding/text_codec.h"

namespace kovra {

namespace fs = std::filesystem;

namespace {

DirEntry::Type type_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return DirEntry::Type::FILE;
  if (S_ISLNK(mode)) return DirEntry::Type::SYMLINK;
  if (S_ISDIR(mode)) return DirEntry::Type::DIRECTORY;
  return DirEntry::Type::OTHER;
}

DirEntry::Type type_of_entry(const fs::path& dir, const dirent& entry) {
  switch (entry.d_type) {
    case DT_REG:
      return DirEntry::Type::FILE;
    case DT_LNK:
      return DirEntry::Type::SYMLINK;
    case DT_DIR:
      return DirEntry::Type::DIRECTORY;
    // Some file systems leave the type out of the listing.
    case DT_UNKNOWN:
      break;
    default:
      return DirEntry::Type::OTHER;
  }
  // The listing did not say: ask the entry itself, without following a link.
  struct stat st {};
  if (::lstat((dir / entry.d_name).c_str(), &st) != 0) return DirEntry::Type::UNKNOWN;
  return type_of_mode(st.st_mode);
}

}  // namespace

std::optional<std::vector<DirEntry>> list_directory(const fs::path& dir) {
  // The handle closes the directory on every way out, also when building the list throws.
  std::unique_ptr<DIR, int (*)(DIR*)> handle(::opendir(dir.c_str()), ::closedir);
  if (!handle) return std::nullopt;
  std::vector<DirEntry> out;
  while (const dirent* entry = ::readdir(handle.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // The name is copied because the next readdir may overwrite the entry.
    out.push_back({std::string(name), type_of_entry(dir, *entry)});
  }
  return out;
}

std::vector<std::string> list_upper_file_names(const std::vector<DirEntry>& listing) {
  std::vector<std::string> out;
  for (const DirEntry& entry : listing) {
    if (entry.type != DirEntry::Type::FILE && entry.type != DirEntry::Type::SYMLINK) continue;
    std::string text = decode_utf8(as_bytes(entry.name));
    for (char& c : text) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    out.push_back(std::move(text));
  }
  return out;
}

std::vector<fs::path> list_subdirectories(const fs::path& dir, const std::vector<DirEntry>& listing) {
  std::vector<fs::path> out;
  for (const DirEntry& entry : listing) {
    if (entry.type == DirEntry::Type::DIRECTORY) out.push_back(dir / entry.name);
  }
  return out;
}

std::uint8_t detect_game_kind(const fs::path& dir) {
  const auto listing = list_directory(dir);
  // 255 stands for no game, so callers must test for it before casting to GameKind.
  if (!listing) return 255;
  const std::vector<std::string> names = list_upper_file_names(*listing);
  auto has = [&](std::string_view name) { return std::find(names.begin(), names.end(), name) != names.end(); };
  // Several games in one directory count as the highest.
  if (has("GOSR3DAT.PAK")) return 2;
  if (has("KEB2DATA.PAK")) return 1;
  if (has("KEB_DATA.PAK")) return 0;
  return 255;
}

std::optional<std::pair<fs::path, GameKind>> find_game_data_dir(const fs::path& game_root) {
  const std::uint8_t here = detect_game_kind(game_root);
  if (here != 255) return std::pair{game_root, static_cast<GameKind>(here)};
  const auto listing = list_directory(game_root);
  if (!listing) return std::nullopt;
  std::vector<fs::path> subdirs = list_subdirectories(game_root, *listing);
  // The system lists entries in no fixed order; without sorting, the choice between two game
  // directories could vary.
  std::sort(subdirs.begin(), subdirs.end(),
            [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
  for (const fs::path& dir : subdirs) {
    const std::uint8_t kind = detect_game_kind(dir);
    if (kind != 255) return std::pair{dir, static_cast<GameKind>(kind)};
  }
  return std::nullopt;
}

std::optional<fs::path> scan_game_dir(const fs::path& dir, std::string_view wanted) {
  const auto listing = list_directory(dir);
  if (!listing) return std::nullopt;
  const std::string want = ascii_lower(wanted);
  for (const DirEntry& entry : *listing) {
    const std::string text = decode_utf8(as_bytes(entry.name));
    // The result keeps the stored spelling: asking for "keb_data.pak" can return a path ending in
    // "KEB_DATA.PAK", which matters where file names are case-sensitive.
    if (text.size() == want.size() && ascii_lower(text) == want) return dir / entry.name;
  }
  return std::nullopt;
}

}  // namespace kovra
