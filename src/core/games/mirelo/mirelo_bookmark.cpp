/*
 * Turns a save point with its read marks and flags into a fixed-size byte record and back, and
 * moves that record between the game state and the file of the current slot. The slot number
 * siori_no picks the file, so it must be set before a load or save. Loading falls back to the
 * reset state when no record can be read. Live flags and the select point take no part in any of
 * this.
 */
#include "core/games/mirelo/mirelo_bookmark.h"

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/engine/bookmark_bytes.h"
#include "core/engine/resources.h"
#include "core/log/log.h"

namespace kovra {
namespace {

constexpr std::size_t SEEN_AT = SCENE_HEAD_SIZE;
constexpr std::size_t FLAGS_AT = SEEN_AT + MIRELO_SEEN_FLAGS;  // 217
constexpr std::size_t MUSIC_AT = FLAGS_AT + MIRELO_FLAG_SLOTS;  // 231
// The parts lie back to back: the head takes bytes 0 to 11, the 205 marks 12 to 216, the 14 flags
// 217 to 230, the music 231. Changing a count stops the build here, since it would shift the
// layout of existing files.
static_assert(MUSIC_AT + 1 == MIRELO_BOOKMARK_SIZE);


}  // namespace

std::string mirelo_bookmark_name(std::int32_t slot) { return fmt::format("mirelo{}.dat", slot); }

// A value of 300 is stored as 44 and reads back as 44, so marks and flags survive a round trip
// only within 0 to 255.
std::vector<std::uint8_t> encode_mirelo_bookmark(const ScenePoint& point, const MireloSeenFlags& marks,
                                                 const MireloFlags& flags) {
  std::vector<std::uint8_t> out(MIRELO_BOOKMARK_SIZE, 0);
  write_scene_head(out, point);
  for (std::size_t i = 0; i < MIRELO_SEEN_FLAGS; ++i) out[SEEN_AT + i] = low_byte(marks[i]);
  for (std::size_t i = 0; i < MIRELO_FLAG_SLOTS; ++i) out[FLAGS_AT + i] = low_byte(flags[i]);
  out[MUSIC_AT] = low_byte(point.current_music);
  return out;
}

void decode_mirelo_bookmark(std::span<const std::uint8_t> bytes, ScenePoint& point, MireloSeenFlags& marks,
                            MireloFlags& flags) {
  const auto at = [&](std::size_t i) { return stored_byte(bytes, i); };
  read_scene_head(bytes, point);
  for (std::size_t i = 0; i < MIRELO_SEEN_FLAGS; ++i) marks[i] = at(SEEN_AT + i);
  for (std::size_t i = 0; i < MIRELO_FLAG_SLOTS; ++i) flags[i] = at(FLAGS_AT + i);
  point.current_music = at(MUSIC_AT);
}

void decode_mirelo_bookmark_hook(std::span<const std::uint8_t> bytes, ScenePoint& point, GamePart& scratch) {
  if (scratch.holds<MireloGameState>()) {
    MireloGameState& game = scratch.get<MireloGameState>();
    decode_mirelo_bookmark(bytes, point, game.seen_flag, game.savepoint_flags);
    return;
  }
  // With another part in scratch the marks and flags go into locals and are dropped, while the
  // point is still filled in.
  MireloSeenFlags marks{};
  MireloFlags flags{};
  decode_mirelo_bookmark(bytes, point, marks, flags);
}

void mirelo_reset_bookmark_state(EngineState& state) {
  MireloGameState& game = mirelo_game(state);
  state.save_point = mirelo_fresh_save_point();
  game.seen_flag.fill(0);
  // Slot 1 outlives a reset, so its value is set aside before the fill wipes all the slots.
  const std::int32_t kept = game.savepoint_flags[1];
  game.savepoint_flags.fill(0);
  game.savepoint_flags[1] = kept;
}

void load_mirelo_bookmark(EngineState& state) {
  MireloGameState& game = mirelo_game(state);
  const auto bytes = read_save_file(save_file_path(state, mirelo_bookmark_name(game.siori_no)), MIRELO_BOOKMARK_SIZE);
  if (!bytes) {
    mirelo_reset_bookmark_state(state);
    return;
  }
  decode_mirelo_bookmark(*bytes, state.save_point, game.seen_flag, game.savepoint_flags);
}

void save_mirelo_bookmark(EngineState& state) {
  const MireloGameState& game = mirelo_game(state);
  const std::vector<std::uint8_t> bytes = encode_mirelo_bookmark(state.save_point, game.seen_flag, game.savepoint_flags);
  const std::filesystem::path path = save_file_path(state, mirelo_bookmark_name(game.siori_no));
  if (const auto error = write_save_file(path, bytes)) log_fmt(1, "MireloSave: {}", *error);
}

}  // namespace kovra
