/*
 * Gathers a game's music roots once, then tries each track number against them in ascending order.
 */
#include "plugin/probe_music.h"

#include <variant>

#include "audio/track_search.h"

namespace kovra {

namespace fs = std::filesystem;

std::vector<fs::path> music_roots_for(const fs::path& data_dir, const fs::path& game_root) {
  std::vector<fs::path> roots = discover_music_roots(data_dir);
  // Paths compare component by component.
  if (data_dir != game_root) {
    for (fs::path& root : discover_music_roots(game_root)) roots.push_back(std::move(root));
  }
  return roots;
}

Json probe_music_tracks(const fs::path& data_dir, const fs::path& game_root) {
  const std::vector<fs::path> roots = music_roots_for(data_dir, game_root);
  Json tracks = Json::array();
  for (std::int32_t n = 1; n <= MAX_PROBED_TRACK; ++n) {
    for (const fs::path& root : roots) {
      // An answer of another alternative, errors included, just moves on to the next root.
      if (std::holds_alternative<MusicSource>(find_track_in_root(root, n))) {
        tracks.push_back(n);
        // The first root holding the number settles it; without the break, a track present in two
        // roots would be listed twice.
        break;
      }
    }
  }
  return tracks;
}

}  // namespace kovra
