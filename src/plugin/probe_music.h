#pragma once
// The music side of the host interface that needs the track search: the music roots of a game and
// the tracks they hold. Kept apart from the archive code (the two areas' headers do not mix).

#include <filesystem>
#include <vector>

#include "plugin/json_text.h"

namespace kovra {

/// The music roots of the data directory, then those of the game root when it is another path.
std::vector<std::filesystem::path> music_roots_for(const std::filesystem::path& data_dir,
                                                   const std::filesystem::path& game_root);

/// The track numbers 1..40 found in some root, ascending; errors of a root count as not found.
Json probe_music_tracks(const std::filesystem::path& data_dir, const std::filesystem::path& game_root);

}  // namespace kovra
