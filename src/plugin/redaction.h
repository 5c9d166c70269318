#pragma once
// Keeps the host's absolute paths out of everything an instance hands out: the placeholder table
// for free text (log lines, resource keys) and the short relative form of one path for documents.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/name_text.h"

namespace kovra {

struct Placeholder {
  std::string path;              ///< a root's text, plain or canonical
  std::string_view placeholder;  ///< "<game>", "<save>" or "<cache>"
};

/// Appends (path text, placeholder) when the text is not empty, then the canonical form of the path
/// when it resolves and no pair holds that text yet. Never fails.
void build_path_placeholders(std::vector<Placeholder>& table, const std::filesystem::path& path,
                             std::string_view placeholder);

/// The table of an instance: data directory and game root as "<game>", save root as "<save>", the
/// cache root (when given) as "<cache>"; sorted longest path first, stably.
std::vector<Placeholder> build_placeholder_table(const std::filesystem::path& data_dir,
                                                 const std::filesystem::path& game_root,
                                                 const std::filesystem::path& save_root,
                                                 const std::optional<std::filesystem::path>& cache_root);

/// Every occurrence of each table path replaced by its placeholder, pairs in table order, then cut
/// to at most max_bytes at a character boundary. Returns a new text.
std::string redact_text(const std::vector<Placeholder>& table, std::string_view text,
                        std::size_t max_bytes);

/// The longest leading part of text of at most max_bytes bytes that does not end inside a UTF-8
/// character.
std::string_view cut_utf8(std::string_view text, std::size_t max_bytes);

/// The roots a document path is shown against, tried in this order.
struct PathRoots {
  std::filesystem::path game_root;
  std::filesystem::path data_dir;
  std::filesystem::path save_root;
  std::optional<std::filesystem::path> cache_root;
};

/// "<game>", "<game>/rest", "<save>/rest", "<cache>/rest" for a path under a root (whole components),
/// else "<external>/" and the last component, or "<external>" when there is no ordinary last name.
std::string redact_path(const PathRoots& roots, const std::filesystem::path& path);

}  // namespace kovra
