#pragma once
// The first game's bookmark files "mirelo{slot}.dat": exactly 232 bytes holding the save point,
// the 205 read marks and the 14 flag slots of the save point, one byte each except the
// big-endian script offset. No magic, version or checksum.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/engine/engine_state.h"
#include "core/games/mirelo/mirelo_state.h"

namespace kovra {

inline constexpr std::size_t MIRELO_BOOKMARK_SIZE = 232;

/// The file name of bookmark slot `slot` ("mirelo2.dat").
std::string mirelo_bookmark_name(std::int32_t slot);

/// A new 232-byte record; values wider than a byte keep their low byte.
std::vector<std::uint8_t> encode_mirelo_bookmark(const ScenePoint& point, const MireloSeenFlags& marks,
                                                 const MireloFlags& flags);

/// Fills every field of the three outputs from `bytes` of any length: a missing byte reads as -1,
/// bytes past 231 are ignored. Never fails.
void decode_mirelo_bookmark(std::span<const std::uint8_t> bytes, ScenePoint& point, MireloSeenFlags& marks,
                            MireloFlags& flags);

/// The engine's bookmark-decoder hook: decodes into the point and, when the scratch part is the
/// mirelo part, into its read marks and save-point flags.
void decode_mirelo_bookmark_hook(std::span<const std::uint8_t> bytes, ScenePoint& point, GamePart& scratch);

/// The save point, read marks and save-point flags from the file of the current slot. A file that
/// cannot be read silently gives the fresh state (fresh save point, marks 0, flag slots 0 and
/// 2-13 zeroed, slot 1 kept).
void load_mirelo_bookmark(EngineState& state);

/// Writes the 232 bytes of the current slot's file. A failed write logs "MireloSave: {error}" and
/// changes nothing else.
void save_mirelo_bookmark(EngineState& state);

/// The fresh state of a new bookmark: fresh save point, every read mark 0, every save-point flag
/// but slot 1 zeroed.
void mirelo_reset_bookmark_state(EngineState& state);

}  // namespace kovra
