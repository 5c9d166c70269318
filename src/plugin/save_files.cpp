/*
 * Describes bookmark files to the host in two ways: as a JSON summary of one file's bytes and as a
 * list of the save files in a directory. For the summary, describe_save settles on a file name
 * first, since inspect_save takes the bytes together with that name; build_save_summary then fills
 * the document. For the list, refresh_save_list sorts a new listing and compares it with the
 * caller's, raising the caller's generation counter on a difference.
 */
#include "plugin/save_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <tuple>

#include "core/encoding/save_names.h"
#include "core/encoding/text_codec.h"
#include "core/engine/snapshot.h"
#include "core/games/game_registry.h"
#include "plugin/game_dir.h"
#include "plugin/game_texts.h"

namespace kovra {

namespace fs = std::filesystem;

namespace {

// The name a bookmark of this length has when the caller names none.
std::optional<std::string_view> default_save_name(std::uint64_t length) {
  // Only exact lengths match: 232 bytes give "mirelo1.dat", 233 give none, and describe_save then
  // answers 0.
  switch (length) {
    case 232:
      return "mirelo1.dat";
    case 274:
      return "palvane0.dat";
    case 286:
      return "dravoli1.dat";
    case 341:
      return "palvane99.dat";
    default:
      return std::nullopt;
  }
}

// The first of "file_name", "name", "path" whose value is a string; none for unusable metadata.
std::optional<std::string> metadata_file_name(const char* metadata) {
  if (metadata == nullptr) return std::nullopt;
  const std::string_view text = metadata;
  if (text.empty() || !is_valid_utf8(text)) return std::nullopt;
  // With exceptions switched off, bad JSON comes back as a discarded value, which the next line
  // turns into none.
  const Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  // The order of the keys is their priority, and a value of another type is passed over:
  // {"file_name": 3, "name": "a"} gives "a".
  for (const char* key : {"file_name", "name", "path"}) {
    const auto it = doc.find(key);
    if (it != doc.end() && it->is_string()) return it->get<std::string>();
  }
  return std::nullopt;
}

// The last ordinary component of a '/'-separated path; none when there is none.
std::optional<std::string> last_component(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t from = 0;
  // "a/b/" yields "a", "b" and an empty part that is dropped, so the result is "b"; "a/.." gives
  // none. After the last part, from is size + 1, which ends the loop.
  while (from <= path.size()) {
    std::size_t to = path.find('/', from);
    if (to == std::string_view::npos) to = path.size();
    const std::string_view part = path.substr(from, to - from);
    // Empty and "." components carry nothing (a leading "." stays, as it names the start).
    if (!part.empty() && !(part == "." && !parts.empty())) parts.push_back(part);
    from = to + 1;
  }
  if (parts.empty()) return std::nullopt;
  const std::string_view last = parts.back();
  if (last == "." || last == "..") return std::nullopt;
  return std::string(last);
}

}  // namespace

std::optional<Json> build_save_summary(std::string_view name, std::span<const std::uint8_t> data) {
  const std::optional<SaveInspection> info = inspect_save(game_list(), name, data);
  if (!info) return std::nullopt;
  const std::size_t game = static_cast<std::size_t>(info->game);
  Json doc = Json::object();
  doc["complete"] = info->complete;
  doc["engine"] = "kovra";
  doc["game"] = GAME_VARIANT_IDS.at(game);
  doc["title"] = GAME_TITLES.at(game);
  doc["size"] = static_cast<std::uint64_t>(data.size());
  // The system file shares one record among all slots and stores no scene.
  doc["shared"] = !info->slot.has_value();
  doc["slot"] = info->slot ? Json(*info->slot) : Json(nullptr);
  if (info->point) {
    const ScenePoint& p = *info->point;
    doc["background"] = p.bg_no;
    doc["block"] = p.blk;
    doc["music_track"] = p.current_music;
    doc["offset"] = p.scn_offset;
    doc["scenario"] = p.scn;
    // Both must be zero or less: scn 0 with blk 3 is not empty.
    doc["empty"] = p.scn <= 0 && p.blk <= 0;
  } else {
    for (const char* key : {"background", "block", "music_track", "offset", "scenario"}) doc[key] = nullptr;
    doc["empty"] = false;
  }
  return doc;
}

std::int32_t describe_save(const std::uint8_t* data, std::uint64_t length, const char* metadata,
                           char* buffer, std::uint64_t capacity) {
  std::string name;
  if (const std::optional<std::string> given = metadata_file_name(metadata)) {
    const std::optional<std::string> last = last_component(*given);
    // A given name without a usable last part ends here; the length is not tried instead.
    if (!last) return 0;
    name = *last;
  } else {
    const std::optional<std::string_view> fallback = default_save_name(length);
    if (!fallback) return 0;
    name = *fallback;
  }
  // Null data becomes an empty span whatever length says.
  const std::span<const std::uint8_t> bytes =
      data == nullptr ? std::span<const std::uint8_t>() : std::span(data, static_cast<std::size_t>(length));
  const std::optional<Json> doc = build_save_summary(name, bytes);
  if (!doc) return 0;
  return copy_text_out(dump_json(*doc), buffer, capacity);
}

std::vector<SaveFileEntry> list_save_files(const fs::path& save_root) {
  std::vector<SaveFileEntry> out;
  const auto listing = list_directory(save_root);
  if (!listing) return out;
  for (const DirEntry& entry : *listing) {
    std::string name = decode_utf8(as_bytes(entry.name));
    if (parse_save_slot_name(name).game == 255) continue;
    struct stat st {};
    // The raw entry name is used, since a decoded name with replaced bytes would not be found on
    // disk. A file gone since the listing is skipped.
    if (::lstat((save_root / entry.name).c_str(), &st) != 0) continue;
    // A time before 1970 would wrap to a huge value in the unsigned arithmetic below.
    if (st.st_mtim.tv_sec < 0) continue;
    const unsigned __int128 modified =
        static_cast<unsigned __int128>(st.st_mtim.tv_sec) * 1000000000u +
        static_cast<unsigned __int128>(st.st_mtim.tv_nsec);
    out.push_back({std::move(name), static_cast<std::uint64_t>(st.st_size), modified});
  }
  return out;
}

void refresh_save_list(const fs::path& save_root, std::vector<SaveFileEntry>& list,
                       std::uint64_t& generation) {
  std::vector<SaveFileEntry> fresh = list_save_files(save_root);
  // Sorting makes the comparison below independent of the listing order; otherwise the same files
  // in another order would raise generation.
  std::sort(fresh.begin(), fresh.end(), [](const SaveFileEntry& a, const SaveFileEntry& b) {
    return std::tie(a.name, a.size, a.modified) < std::tie(b.name, b.size, b.modified);
  });
  // A changed time alone counts as a difference. A directory that cannot be listed gives an empty
  // list, so a filled one is cleared and generation rises once.
  if (fresh == list) return;
  list = std::move(fresh);
  ++generation;
}

}  // namespace kovra
