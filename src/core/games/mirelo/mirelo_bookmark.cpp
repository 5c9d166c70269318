#include "core/games/mirelo/mirelo_bookmark.h"

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/engine/resources.h"
#include "core/log/log.h"

namespace kovra {
namespace {

constexpr std::size_t SEEN_AT = 12;
constexpr std::size_t FLAGS_AT = SEEN_AT + MIRELO_SEEN_FLAGS;  // 217
constexpr std::size_t MUSIC_AT = FLAGS_AT + MIRELO_FLAG_SLOTS;  // 231
static_assert(MUSIC_AT + 1 == MIRELO_BOOKMARK_SIZE);

std::uint8_t low_byte(std::int64_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

// Byte i of the file, or -1 when the file is shorter.
std::int32_t byte_or_missing(std::span<const std::uint8_t> bytes, std::size_t i) {
  return i < bytes.size() ? std::int32_t{bytes[i]} : -1;
}

}  // namespace

std::string mirelo_bookmark_name(std::int32_t slot) { return fmt::format("mirelo{}.dat", slot); }

std::vector<std::uint8_t> encode_mirelo_bookmark(const ScenePoint& point, const MireloSeenFlags& marks,
                                                 const MireloFlags& flags) {
  std::vector<std::uint8_t> out(MIRELO_BOOKMARK_SIZE, 0);
  const auto offset = static_cast<std::uint32_t>(point.scn_offset);
  out[0] = low_byte(point.scn);
  out[1] = low_byte(point.blk);
  out[2] = static_cast<std::uint8_t>(offset >> 24);
  out[3] = static_cast<std::uint8_t>(offset >> 16);
  out[4] = static_cast<std::uint8_t>(offset >> 8);
  out[5] = static_cast<std::uint8_t>(offset);
  out[6] = point.bg_type;
  out[7] = low_byte(point.bg_no);
  out[8] = 0;  // reserved
  for (std::size_t i = 0; i < 3; ++i) out[9 + i] = low_byte(point.character_no[i]);
  for (std::size_t i = 0; i < MIRELO_SEEN_FLAGS; ++i) out[SEEN_AT + i] = low_byte(marks[i]);
  for (std::size_t i = 0; i < MIRELO_FLAG_SLOTS; ++i) out[FLAGS_AT + i] = low_byte(flags[i]);
  out[MUSIC_AT] = low_byte(point.current_music);
  return out;
}

void decode_mirelo_bookmark(std::span<const std::uint8_t> bytes, ScenePoint& point, MireloSeenFlags& marks,
                            MireloFlags& flags) {
  const auto at = [&](std::size_t i) { return byte_or_missing(bytes, i); };
  point.scn = at(0);
  point.blk = at(1);
  // Missing bytes count as -1 inside the sum too, so a short file gives a defined offset.
  const std::uint32_t offset = static_cast<std::uint32_t>(at(2)) * 16777216u +
                               static_cast<std::uint32_t>(at(3)) * 65536u +
                               static_cast<std::uint32_t>(at(4)) * 256u + static_cast<std::uint32_t>(at(5));
  point.scn_offset = static_cast<std::int32_t>(offset);
  const std::int32_t type = at(6);
  point.bg_type = type == 0 ? 0 : (type == 1 ? 1 : 2);
  point.bg_no = at(7);
  for (std::size_t i = 0; i < 3; ++i) point.character_no[i] = at(9 + i);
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
  MireloSeenFlags marks{};
  MireloFlags flags{};
  decode_mirelo_bookmark(bytes, point, marks, flags);
}

void mirelo_reset_bookmark_state(EngineState& state) {
  MireloGameState& game = mirelo_game(state);
  state.save_point = mirelo_fresh_save_point();
  game.seen_flag.fill(0);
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
