/*
 * Replaces root directories by short placeholders in two ways. Free text is searched for the path
 * texts of a prepared table, whose longest-first order decides which root wins. A single path is
 * instead compared with the roots component by component, in a fixed order, and needs no table.
 * The text form is also cut to a byte limit without splitting a UTF-8 character.
 */
#include "plugin/redaction.h"

#include <algorithm>
#include <system_error>


namespace kovra {

namespace fs = std::filesystem;

void build_path_placeholders(std::vector<Placeholder>& table, const fs::path& path,
                             std::string_view placeholder) {
  const std::string plain = path_text(path);
  if (!plain.empty()) table.push_back({plain, placeholder});
  std::error_code ec;
  // Text may name a root as configured or with its symbolic links resolved, so both forms are
  // entered. A path that does not exist has no canonical form and keeps its plain entry alone.
  const fs::path canonical = fs::canonical(path, ec);
  if (ec) return;
  const std::string text = path_text(canonical);
  if (text.empty()) return;
  const bool known = std::any_of(table.begin(), table.end(),
                                 [&](const Placeholder& p) { return p.path == text; });
  if (!known) table.push_back({text, placeholder});
}

std::vector<Placeholder> build_placeholder_table(const fs::path& data_dir, const fs::path& game_root,
                                                 const fs::path& save_root,
                                                 const std::optional<fs::path>& cache_root) {
  std::vector<Placeholder> table;
  build_path_placeholders(table, data_dir, "<game>");
  build_path_placeholders(table, game_root, "<game>");
  build_path_placeholders(table, save_root, "<save>");
  if (cache_root) build_path_placeholders(table, *cache_root, "<cache>");
  // Longest first, so a root nested in another is replaced by its own placeholder.
  std::stable_sort(table.begin(), table.end(), [](const Placeholder& a, const Placeholder& b) {
    // With roots /g and /g/save, the text /g/save/a becomes <save>/a; trying /g first would give
    // <game>/save/a.
    return a.path.size() > b.path.size();
  });
  return table;
}

std::string_view cut_utf8(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // text[end] is the first byte dropped. While it is a continuation byte the cut lies inside a
  // character and moves back. A one-byte letter followed by a two-byte one, cut at 2, yields end 1
  // and keeps the first letter only.
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string redact_text(const std::vector<Placeholder>& table, std::string_view text,
                        std::size_t max_bytes) {
  std::string current(text);
  for (const Placeholder& pair : table) {
    // An empty path would match everywhere without advancing, and the loop below would not end.
    if (pair.path.empty() || current.find(pair.path) == std::string::npos) continue;
    std::string next;
    next.reserve(current.size());
    std::size_t from = 0;
    // from is the end of the last match. For path /g in "x /g y" this appends "x " and the
    // placeholder, sets from to 4, and the tail " y" follows after the loop.
    for (std::size_t at = current.find(pair.path); at != std::string::npos;
         at = current.find(pair.path, from)) {
      next.append(current, from, at - from);
      next.append(pair.placeholder);
      from = at + pair.path.size();
    }
    next.append(current, from, std::string::npos);
    current = std::move(next);
  }
  // The cut comes after the replacements, since cutting first could leave half a root path that no
  // longer matches.
  const std::size_t kept = cut_utf8(current, max_bytes).size();
  current.resize(kept);
  return current;
}

namespace {

// The part of path below root when root is a leading run of its components.
std::optional<fs::path> relative_below(const fs::path& path, const fs::path& root) {
  // An empty root has no components to compare and would match every path.
  if (root.empty()) return std::nullopt;
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty() && std::next(r) == root.end()) break;  // a trailing separator of the root
    if (p == path.end() || *p != *r) return std::nullopt;
  }
  fs::path rest;
  for (; p != path.end(); ++p) {
    if (!p->empty()) rest /= *p;
  }
  return rest;
}

// An empty rest means the path is the root itself, shown without a slash.
std::string with_placeholder(std::string_view placeholder, const fs::path& rest) {
  std::string text = path_text(rest);
  std::replace(text.begin(), text.end(), '\\', '/');
  if (text.empty()) return std::string(placeholder);
  return std::string(placeholder) + "/" + text;
}

}  // namespace

std::string redact_path(const PathRoots& roots, const fs::path& path) {
  // With game root /g and data directory /g/data, the file /g/data/a shows as <game>/data/a,
  // because the game root is tried first.
  const std::pair<const fs::path*, std::string_view> order[] = {
      {&roots.game_root, "<game>"},
      {&roots.data_dir, "<game>"},
      {&roots.save_root, "<save>"},
      {roots.cache_root ? &*roots.cache_root : nullptr, "<cache>"},
  };
  for (const auto& [root, placeholder] : order) {
    if (root == nullptr) continue;
    if (auto rest = relative_below(path, *root)) return with_placeholder(placeholder, *rest);
  }
  fs::path last;
  // A path ending in a separator has an empty last component, so /x/ becomes plain <external>.
  for (const fs::path& part : path) last = part;
  const std::string name = path_text(last);
  if (name.empty() || name == "." || name == ".." || name == "/") return "<external>";
  return "<external>/" + name;
}

}  // namespace kovra
