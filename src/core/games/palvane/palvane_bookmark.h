#pragma once
// The five bookmark files (a scene point with its 256 variables) and the system file (the two
// system variables and the seen flags) under the save root. Missing or short files are never fatal;
// write failures are logged ("PalvaneSave: {}") and otherwise ignored.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "core/engine/engine_state.h"
#include "core/games/palvane/palvane_state.h"

namespace kovra {

inline constexpr std::size_t PALVANE_BOOKMARK_SIZE = 274;
inline constexpr std::size_t PALVANE_SYSTEM_FILE_SIZE = 341;
inline constexpr std::int32_t PALVANE_SYSTEM_SLOT = 99;

/// The save-root path of "palvane{n}.dat" ("." when the state has no save root).
std::filesystem::path palvane_slot_path(const EngineState& state, std::int32_t n);

/// Every field from a byte string of any length: a 16-bit or byte field not wholly inside reads -1,
/// a bg_type other than 0 or 1 reads 2. Never fails.
void decode_palvane_bookmark(std::span<const std::uint8_t> bytes, ScenePoint& point, PalvaneVars& vars);

/// The 274 bytes of a bookmark; each value keeps only the low bits of its field.
std::vector<std::uint8_t> encode_palvane_bookmark(const ScenePoint& point, const PalvaneVars& vars);

/// The new-game save point and save-point variables (story day 3, weekday 1).
void reset_palvane_savepoint(EngineState& state);

/// Reads the system file into variables 80, 81 and the seen flags; when it cannot be read, the new
/// game's save state and no seen flags (variables 80 and 81 kept).
void load_palvane_system_file(EngineState& state);
void save_palvane_system_file(EngineState& state);

/// Bookmark n (1..5) into the save point and its variables, or the new-game save state.
void load_palvane_bookmark(EngineState& state, std::int32_t n);
/// The system file, then the save point with its variables as bookmark n (1..5).
void save_palvane_bookmark(EngineState& state, std::int32_t n);

/// Writes bytes as the whole file; false (logged "PalvaneSave: {}") when it failed.
bool palvane_write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

/// Refreshes the five bookmark modification times (0 for no file; other errors logged "{}: {}").
void palvane_read_bookmark_times(EngineState& state);

}  // namespace kovra
