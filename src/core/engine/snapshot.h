#pragma once
// The state snapshot the host reads, the diagnostic stores only it reads, and the two services the
// host layer calls without a running game.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/engine/engine_state.h"

namespace kovra {

/// A self-contained copy of what the host shows and diagnoses; reads the state only.
StateSnapshot build_state_snapshot(const EngineState& state);

/// Counts an opcode that no handler took (the counts saturate); the snapshot lists each once.
void note_unknown_opcode(EngineState& state, std::uint8_t opcode);

/// Pushes an executed opcode at the state's loaded scn and blk into the recent-op ring.
void push_recent_op(EngineState& state, std::uint64_t offset, std::uint8_t opcode);

/// What a bookmark file holds, by its name and bytes.
struct SaveInspection {
  std::optional<std::int32_t> slot;  ///< none for the shared system file
  std::optional<ScenePoint> point;   ///< none for the shared system file
  bool complete = false;             ///< the length is the game's full file size
  GameKind game = GameKind::MIRELO;
};

/// None when the name is no bookmark file name of a game in `games`. Decodes any length (missing
/// bytes read as -1) through that game's decoder hook; never fails, touches no engine state.
std::optional<SaveInspection> inspect_save(std::span<const GameEntry> games, std::string_view name,
                                           std::span<const std::uint8_t> bytes);

/// The English caption of a host command id ("load" -> "Load Data"), a static text; any other id
/// comes back unchanged, as a view of `id` itself.
std::string_view menu_caption(std::string_view id);

}  // namespace kovra
