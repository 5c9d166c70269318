/*
 * Turns a directory path into a status and a JSON report on the game found there. The data
 * directory and game kind are settled first; the archives listed for that kind are then looked up,
 * mapped and opened, and what goes wrong lands in the missing or broken list while opened archives
 * land in packs. The status is 1 just when both failure lists are empty. The entry point with the
 * raw buffer runs this work on a short-lived thread, waits for it and copies the text out.
 */
#include "plugin/probe.h"

#include <array>
#include <exception>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>

#include "core/games/game_registry.h"
#include "core/log/log.h"
#include "pack/vuskpack.h"
#include "plugin/game_dir.h"
#include "plugin/game_texts.h"
#include "plugin/probe_music.h"
#include "plugin/redaction.h"

namespace kovra {

namespace fs = std::filesystem;

namespace {

// Indexed by a pack's kind number. The last entry also stands for every larger number, so a new
// text goes before it.
constexpr std::array<std::string_view, 5> PACK_TYPE_TEXTS = {
    "MIRELLO for Windows", "DRAVOLI for Windows", "Pal Vane", "Quillet Bonus!! (kebxdata.pak)", "Unknown"};

// The spans refer to static arrays and stay valid after the return. The return below the switch
// also covers a value that is no enumerator.
std::span<const std::string_view> listed_archives(GameKind kind) {
  static constexpr std::array<std::string_view, 1> MIRELO = {"KEB_DATA.PAK"};
  static constexpr std::array<std::string_view, 1> DRAVOLI = {"KEB2DATA.PAK"};
  static constexpr std::array<std::string_view, 2> PALVANE = {"GOSR3DAT.PAK", "GOSR3SCN.PAK"};
  switch (kind) {
    case GameKind::DRAVOLI:
      return DRAVOLI;
    case GameKind::PALVANE:
      return PALVANE;
    case GameKind::MIRELO:
      break;
  }
  return MIRELO;
}

Json pack_element(std::string_view name, const fs::path& file, const VuskPack& pack) {
  std::error_code ec;
  // The error_code overload does not throw for a file system error; a failed query is reported as
  // size 0 and the element is still built.
  const std::uintmax_t size = fs::file_size(file, ec);
  return Json{{"files", pack.count},
              {"has_font", vuskpack_find(pack, "KNJ_ALL.KNJ").has_value()},
              {"name", name},
              {"size", ec ? std::uintmax_t{0} : size},
              {"type", PACK_TYPE_TEXTS.at(std::min<std::size_t>(pack.kind, PACK_TYPE_TEXTS.size() - 1))}};
}

// With root /g the rest of /g/data is /data, with root /g/ it is data; stripping leading slashes
// makes both give data. An equal or unrelated directory gives an empty text.
std::string relative_data_dir(const fs::path& data_dir, const fs::path& game_root) {
  if (data_dir == game_root) return "";
  const std::string root = game_root.native();
  const std::string dir = data_dir.native();
  if (dir.size() <= root.size() || dir.compare(0, root.size(), root) != 0) return "";
  std::string rest = dir.substr(root.size());
  while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  return path_text(rest);
}

}  // namespace

std::pair<std::int32_t, Json> build_probe_document(const fs::path& game_root) {
  const auto found = find_game_data_dir(game_root);
  if (!found) {
    return {0, Json{{"engine", ENGINE_ID}, {"reason", "no KEB_DATA.PAK, KEB2DATA.PAK or GOSR3DAT.PAK"}, {"valid", false}}};
  }
  const auto& [data_dir, kind] = *found;
  // The tables are indexed from 0, while the document's game_kind is k + 1, so enumerator 0 is
  // written as 1.
  const auto k = static_cast<std::size_t>(kind);
  Json missing = Json::array();
  Json broken = Json::array();
  Json packs = Json::array();
  for (std::string_view name : listed_archives(kind)) {
    if (!scan_game_dir(data_dir, name)) missing.push_back(name);
  }
  // Either executable name satisfies the check, but a failure is listed under the first name. It
  // lowers the status to -1 even when the archives open.
  if (kind == GameKind::PALVANE && !scan_game_dir(data_dir, "GOSR3.EXE") && !scan_game_dir(data_dir, "GOSR3.EX")) {
    missing.push_back("GOSR3.EXE");
  }
  for (std::string_view name : listed_archives(kind)) {
    const std::optional<fs::path> file = scan_game_dir(data_dir, name);
    // The loop above records absent archives, so they are not counted as broken too.
    if (!file) continue;
    auto mapped = map_file(file->string());
    if (!mapped) {
      broken.push_back(std::string(name) + ": " + mapped.error().message);
      continue;
    }
    auto pack = vuskpack_open(std::move(mapped.value()));
    if (!pack) {
      broken.push_back(std::string(name) + ": " + pack.error().message);
      continue;
    }
    packs.push_back(pack_element(name, *file, pack.value()));
  }
  // Has to be computed before both arrays are moved into the document.
  const bool valid = missing.empty() && broken.empty();
  const GameProfile& profile = game_profile(kind);
  Json doc{{"broken", std::move(broken)},
           {"data_dir", relative_data_dir(data_dir, game_root)},
           {"engine", ENGINE_ID},
           {"full_title", GAME_FULL_TITLES.at(k)},
           {"game", GAME_VARIANT_IDS.at(k)},
           {"game_kind", k + 1},
           {"height", profile.screen_height},
           {"missing", std::move(missing)},
           {"music_tracks", probe_music_tracks(data_dir, game_root)},
           {"packs", std::move(packs)},
           {"save_prefix", GAME_SAVE_PREFIXES.at(k)},
           {"title", GAME_TITLES.at(k)},
           {"valid", valid},
           {"width", profile.screen_width}};
  return {valid ? 1 : -1, std::move(doc)};
}

std::int32_t probe_game_dir(const char* game_root, char* buffer, std::uint64_t capacity) {
  if (game_root == nullptr || *game_root == '\0' || !is_valid_utf8(game_root)) return 0;
  // A probe says nothing, not even on standard error, where a line of the archive reader would go
  // on a host thread without a sink. It runs on a thread of its own whose sink drops every line,
  // which leaves the calling thread's logging as it was (also when the host probes from inside its
  // log callback).
  std::pair<std::int32_t, Json> result;
  // An exception leaving a thread's function ends the process, so one from the probe is carried
  // over and rethrown on the calling thread.
  std::exception_ptr fault;
  std::thread probing([&] {
    set_log_sink([](std::uint8_t, std::string_view) {});
    try {
      result = build_probe_document(game_root);
    } catch (...) {
      fault = std::current_exception();
    }
  });
  // The lambda writes result and fault by reference; neither may be read before the join.
  probing.join();
  if (fault) std::rethrow_exception(fault);
  const auto& [status, doc] = result;
  const std::int32_t copied = copy_text_out(dump_json(doc), buffer, capacity);
  // A failed copy outranks the probe's status: a complete game whose text does not fit gives -2,
  // not 1.
  return copied == 1 ? status : copied;
}

}  // namespace kovra
