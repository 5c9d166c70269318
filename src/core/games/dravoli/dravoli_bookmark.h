#pragma once
// The second game's 286-byte bookmark files "dravoli{n}.dat" in the save root: the save point, the
// read marks, the flag copies and the ending flags, each variable word stored as its low byte.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "core/engine/engine_state.h"
#include "core/games/dravoli/dravoli_state.h"

namespace kovra {

inline constexpr std::size_t DRAVOLI_BOOKMARK_SIZE = 286;

/// The 286 bytes of a bookmark; values above 255 keep their low byte.
std::vector<std::uint8_t> encode_dravoli_bookmark(const ScenePoint& point, const DravoliVars& vars);

/// Fills the save point and the stored words from a record of any length; a byte past the end reads
/// as -1. Words not stored in the file are left alone.
void decode_dravoli_bookmark(std::span<const std::uint8_t> bytes, ScenePoint& point, DravoliVars& vars);

/// The decoder hook for save-file summaries: decodes into the scratch part when it holds this
/// game's state, else into a throw-away one.
void decode_dravoli_bookmark_hook(std::span<const std::uint8_t> bytes, ScenePoint& point, GamePart& scratch);

/// "dravoli{n}.dat" in the save root ("." without one).
std::filesystem::path dravoli_bookmark_path(const EngineState& state, std::int32_t n);

/// Reads bookmark siori_no into the save point and the variables; a file that cannot be read gives
/// the fresh bookmark state, silently. Starts nothing.
void load_dravoli_bookmark(EngineState& state);

/// Writes the save point and the variables as bookmark siori_no; a failure is only logged.
void save_dravoli_bookmark(EngineState& state);

}  // namespace kovra
