#include "core/games/dravoli/dravoli_bookmark.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "core/engine/resources.h"
#include "core/log/log.h"

namespace kovra {
namespace {

constexpr std::size_t MARKS_AT = 12;
constexpr std::size_t SAVEPOINT_FLAGS_AT = MARKS_AT + READ_MARK_COUNT;  // 189
constexpr std::size_t ENDINGS_AT = SAVEPOINT_FLAGS_AT + FLAG_COUNT;     // 217
// Ending flags, flags and save-point flags 0..22, stored again after the first copy.
constexpr std::size_t ENDINGS_WORDS = 68;
constexpr std::size_t MUSIC_AT = ENDINGS_AT + ENDINGS_WORDS;  // 285
static_assert(MUSIC_AT + 1 == DRAVOLI_BOOKMARK_SIZE);

std::uint8_t low_byte(std::int64_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

}  // namespace

std::vector<std::uint8_t> encode_dravoli_bookmark(const ScenePoint& point, const DravoliVars& vars) {
  std::vector<std::uint8_t> out(DRAVOLI_BOOKMARK_SIZE, 0);
  const auto offset = static_cast<std::uint32_t>(point.scn_offset);
  out[0] = low_byte(point.scn);
  out[1] = low_byte(point.blk);
  out[2] = static_cast<std::uint8_t>(offset >> 24);
  out[3] = static_cast<std::uint8_t>(offset >> 16);
  out[4] = static_cast<std::uint8_t>(offset >> 8);
  out[5] = static_cast<std::uint8_t>(offset);
  out[6] = point.bg_type;
  out[7] = low_byte(point.bg_no);
  for (std::size_t i = 0; i < 3; ++i) out[9 + i] = low_byte(point.character_no[i]);
  for (std::size_t i = 0; i < READ_MARK_COUNT; ++i) out[MARKS_AT + i] = low_byte(vars[i]);
  for (std::size_t i = 0; i < FLAG_COUNT; ++i) out[SAVEPOINT_FLAGS_AT + i] = low_byte(vars[SAVEPOINT_FLAGS + i]);
  for (std::size_t i = 0; i < ENDINGS_WORDS; ++i) out[ENDINGS_AT + i] = low_byte(vars[ENDING_FLAG_BASE + i]);
  out[MUSIC_AT] = low_byte(point.current_music);
  return out;
}

void decode_dravoli_bookmark(std::span<const std::uint8_t> bytes, ScenePoint& point, DravoliVars& vars) {
  const auto at = [&](std::size_t i) { return i < bytes.size() ? std::int32_t{bytes[i]} : -1; };
  point.scn = at(0);
  point.blk = at(1);
  // Wrapping 32-bit sum, so a missing byte contributes -1 at its place.
  const std::uint32_t offset = static_cast<std::uint32_t>(at(2)) * 16777216u + static_cast<std::uint32_t>(at(3)) * 65536u +
                               static_cast<std::uint32_t>(at(4)) * 256u + static_cast<std::uint32_t>(at(5));
  point.scn_offset = static_cast<std::int32_t>(offset);
  const std::int32_t type = at(6);
  point.bg_type = type == 0 ? 0 : (type == 1 ? 1 : 2);
  point.bg_no = at(7);
  for (std::size_t i = 0; i < 3; ++i) point.character_no[i] = at(9 + i);
  for (std::size_t i = 0; i < READ_MARK_COUNT; ++i) vars[i] = at(MARKS_AT + i);
  for (std::size_t i = 0; i < FLAG_COUNT; ++i) vars[SAVEPOINT_FLAGS + i] = at(SAVEPOINT_FLAGS_AT + i);
  // Written after the save-point flags: the second copy of save-point flags 0..22 wins.
  for (std::size_t i = 0; i < ENDINGS_WORDS; ++i) vars[ENDING_FLAG_BASE + i] = at(ENDINGS_AT + i);
  point.current_music = at(MUSIC_AT);
}

void decode_dravoli_bookmark_hook(std::span<const std::uint8_t> bytes, ScenePoint& point, GamePart& scratch) {
  if (scratch.holds<DravoliGameState>()) {
    decode_dravoli_bookmark(bytes, point, scratch.get<DravoliGameState>().vars);
    return;
  }
  DravoliVars vars{};
  decode_dravoli_bookmark(bytes, point, vars);
}

std::filesystem::path dravoli_bookmark_path(const EngineState& state, std::int32_t n) {
  return save_file_path(state, fmt::format("dravoli{}.dat", n));
}

void load_dravoli_bookmark(EngineState& state) {
  DravoliGameState& game = dravoli_game(state);
  const auto bytes = read_save_file(dravoli_bookmark_path(state, game.siori_no), DRAVOLI_BOOKMARK_SIZE);
  if (!bytes) {
    dravoli_clear_bookmark_state(state);
    return;
  }
  decode_dravoli_bookmark(*bytes, state.save_point, game.vars);
}

void save_dravoli_bookmark(EngineState& state) {
  const DravoliGameState& game = dravoli_game(state);
  const std::vector<std::uint8_t> bytes = encode_dravoli_bookmark(state.save_point, game.vars);
  const std::filesystem::path path = dravoli_bookmark_path(state, game.siori_no);
  // The same message the first game's bookmarks use.
  if (const auto error = write_save_file(path, bytes)) log_fmt(1, "MireloSave: {}", *error);
}

}  // namespace kovra
