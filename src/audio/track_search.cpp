/*
 * Turns a track number into a music source within one directory. A lookup lists the directory,
 * lowercases the names and tries exact names, then names that begin with the zero-padded number;
 * when both miss, it looks for a pack file, reads its table and picks an entry by name. Not found
 * and I/O errors are separate variant alternatives: not found moves the search on to the next
 * step, while an error from the loose search ends it before the pack is tried. A separate function
 * gathers the directories worth searching, and the presence check runs the whole lookup over such
 * a list.
 */
#include "audio/track_search.h"

#include <algorithm>
#include <numeric>

#include <fmt/format.h>

#include "audio/name_text.h"

namespace fs = std::filesystem;

namespace kovra {
namespace {

// The lowered name serves for matching only; the path keeps the spelling on disk, which a
// case-sensitive file system needs to open the file.
struct Candidate {
  std::string name;  // lowercased
  fs::path path;
};

// Lists root in directory order. Only regular files and symbolic links are candidates (a FIFO or a
// device is no track; the decode thread refuses a link to one); an entry whose own metadata cannot
// be read stays a candidate; names that are not UTF-8 are skipped.
std::variant<std::vector<Candidate>, SourceError> list_candidates(const fs::path& root) {
  std::error_code ec;
  fs::directory_iterator it(root, ec);
  if (ec) return io_error_from_code(ec);
  std::vector<Candidate> out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return io_error_from_code(ec);
    std::error_code type_ec;
    const fs::file_status status = it->symlink_status(type_ec);
    if (!type_ec && !fs::is_regular_file(status) && !fs::is_symlink(status)) continue;
    const std::string raw = it->path().filename().native();
    auto lowered = unicode_lower(raw);
    if (!lowered) continue;
    out.push_back({std::move(*lowered), it->path()});
  }
  // An iterator whose increment fails becomes equal to the end iterator, so the loop stops as
  // after a full listing and only ec shows that entries are missing.
  if (ec) return io_error_from_code(ec);
  return out;
}

std::optional<fs::path> exact_name_match(const std::vector<Candidate>& candidates, std::int32_t n) {
  // The stem outranks the extension: for track 7, "track07.wav" wins over "07.ogg", but
  // "track07.ogg" wins over "track07.wav". Files whose names differ only in case lower to the same
  // text, and the first in directory order is taken.
  for (const auto& stem : track_name_stems(n)) {
    for (std::string_view ext : TRACK_EXTENSIONS) {
      const std::string wanted = fmt::format("{}.{}", stem, ext);
      for (const auto& c : candidates) {
        if (c.name == wanted) return c.path;
      }
    }
  }
  return std::nullopt;
}

std::optional<fs::path> numbered_prefix_match(const std::vector<Candidate>& candidates,
                                              std::int32_t n) {
  const std::string prefix = fmt::format("{:02}", n);
  std::vector<std::size_t> order(candidates.size());
  std::iota(order.begin(), order.end(), 0);
  // Directory order is arbitrary, so indices are sorted by name to make the choice repeatable; the
  // stable sort leaves equal lowered names in listing order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return candidates[a].name < candidates[b].name;
  });
  const Candidate* choice = nullptr;
  int choice_rank = 0;
  for (std::size_t index : order) {
    const Candidate& c = candidates[index];
    // The name must be longer than the prefix, so that the character after it can be read below.
    if (c.name.size() <= prefix.size() || !c.name.starts_with(prefix)) continue;
    const char next = c.name[prefix.size()];
    // Another digit means a different number: "070.ogg" is not track 7, while "07 intro.ogg" is.
    if (next >= '0' && next <= '9') continue;
    auto rank = audio_extension_rank(c.name);
    if (!rank) continue;
    // The strict comparison keeps the first name among equal ranks: of "07 a.mp3", "07 b.ogg" and
    // "07 c.ogg", the second is chosen.
    if (choice == nullptr || *rank < choice_rank) {
      choice = &c;
      choice_rank = *rank;
    }
  }
  if (choice == nullptr) return std::nullopt;
  return choice->path;
}

bool is_music_subdir_name(const fs::path& name) {
  const std::string lowered = ascii_lower(path_text(name));
  return std::find(MUSIC_SUBDIR_NAMES.begin(), MUSIC_SUBDIR_NAMES.end(), lowered) !=
         MUSIC_SUBDIR_NAMES.end();
}

// The first entry named BGMFILE.PAK in any ASCII case that is a regular file, following links.
std::variant<fs::path, TrackNotFound, SourceError> find_pack_file(const fs::path& root) {
  std::error_code ec;
  fs::directory_iterator it(root, ec);
  if (ec) return io_error_from_code(ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string raw = it->path().filename().native();
    if (raw.size() != 11 || ascii_lower(raw) != "bgmfile.pak" || !is_valid_utf8(raw)) continue;
    std::error_code type_ec;
    if (fs::is_regular_file(it->path(), type_ec) && !type_ec) return it->path();
  }
  return TrackNotFound{};
}

}  // namespace

std::vector<fs::path> discover_music_roots(const fs::path& base) {
  std::vector<fs::path> roots{base};
  std::error_code ec;
  fs::directory_iterator it(base, ec);
  if (ec) return roots;
  std::vector<fs::path> subdirs;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code type_ec;
    const fs::file_status status = it->symlink_status(type_ec);
    if (type_ec || !fs::is_directory(status)) continue;
    if (is_music_subdir_name(it->path().filename())) subdirs.push_back(it->path());
  }
  std::sort(subdirs.begin(), subdirs.end());
  roots.insert(roots.end(), subdirs.begin(), subdirs.end());
  return roots;
}

std::array<std::string, 6> track_name_stems(std::int32_t n) {
  // From 10 on, padded and plain numbers read the same, so track 12 yields "track12" and "12"
  // twice; the repeats cost a second pass but cannot change the result.
  return {fmt::format("track{:02}", n), fmt::format("track{:02}.cdda", n),
          fmt::format("track {:02}", n), fmt::format("track{}", n),
          fmt::format("{:02}", n),       fmt::format("{}", n)};
}

std::optional<int> audio_extension_rank(std::string_view lowercase_name) {
  // Searching from the end makes "track07.cdda.ogg" an ogg file; a name ending in '.' has an empty
  // extension, which matches nothing.
  const std::size_t dot = lowercase_name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view ext = lowercase_name.substr(dot + 1);
  for (std::size_t i = 0; i < TRACK_EXTENSIONS.size(); ++i) {
    if (ext == TRACK_EXTENSIONS[i]) return static_cast<int>(i);
  }
  return std::nullopt;
}

std::variant<fs::path, TrackNotFound, SourceError> find_loose_track(const fs::path& root,
                                                                 std::int32_t n) {
  auto listed = list_candidates(root);
  if (auto* err = std::get_if<SourceError>(&listed)) return *err;
  const auto& candidates = std::get<std::vector<Candidate>>(listed);
  // Checked after the listing, so an unreadable root is reported as an error even for a number
  // below 1.
  if (n < 1) return TrackNotFound{};
  if (auto exact = exact_name_match(candidates, n)) return *exact;
  if (auto numbered = numbered_prefix_match(candidates, n)) return *numbered;
  return TrackNotFound{};
}

TrackLookup find_pack_track(const fs::path& root, std::int32_t n) {
  auto pack = find_pack_file(root);
  if (auto* err = std::get_if<SourceError>(&pack)) return *err;
  if (std::holds_alternative<TrackNotFound>(pack)) return TrackNotFound{};
  const fs::path& pack_path = std::get<fs::path>(pack);
  auto table = read_music_pack_table(pack_path);
  if (!table) return table.error();
  // The outer result carries a read error, the inner optional says whether there is a usable
  // table; only the first is passed up as an error.
  if (!table->has_value()) return TrackNotFound{};
  const auto& entries = **table;
  const auto names = pack_entry_names(entries);
  auto chosen = pick_bgm_pak_entry(names, n);
  if (!chosen) return TrackNotFound{};
  // The chosen index comes from names but selects from entries, so both must keep the same order
  // and length.
  return make_pack_source(pack_path, entries[*chosen]);
}

TrackLookup find_track_in_root(const fs::path& root, std::int32_t n) {
  auto loose = find_loose_track(root, n);
  if (auto* err = std::get_if<SourceError>(&loose)) return *err;
  if (auto* path = std::get_if<fs::path>(&loose)) return MusicSource{LooseFile{*path}};
  return find_pack_track(root, n);
}

MusicSource make_pack_source(const fs::path& pack_path, const MusicPackEntry& entry) {
  return PackEntry{pack_path, entry.name, entry.offset, entry.length};
}

bool track_present_in_roots(std::span<const fs::path> roots, std::int32_t n) {
  // An error counts as a miss for that root alone, so a later root can still answer yes; the
  // search stops at the first hit.
  return std::any_of(roots.begin(), roots.end(), [n](const fs::path& root) {
    return std::holds_alternative<MusicSource>(find_track_in_root(root, n));
  });
}

}  // namespace kovra
