#pragma once
// The game-directory probe: whether a directory holds one of the games and how complete it is.
// Needs no instance, keeps no state, takes no lock.

#include <cstdint>
#include <filesystem>
#include <utility>

#include "plugin/json_text.h"

namespace kovra {

/// (1 found and complete, -1 found but incomplete, 0 none) with the probe document.
std::pair<std::int32_t, Json> build_probe_document(const std::filesystem::path& game_root);

/// The descriptor's probe_game_dir: 0 for a null, empty or non-UTF-8 path (nothing written); else
/// the document's status when it was copied with a NUL, -2 when the buffer is null or too small.
std::int32_t probe_game_dir(const char* game_root, char* buffer, std::uint64_t capacity);

}  // namespace kovra
