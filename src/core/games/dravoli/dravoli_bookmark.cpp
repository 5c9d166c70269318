/*
 * Packs the save point and the game's variables into a fixed-size record and unpacks them again.
 * Saving encodes both from the engine state and writes the file; loading reads that file back into
 * the same two places, or resets the bookmark state when the read fails. The game state's siori_no
 * picks the file in both directions. Encoder and decoder share one set of offsets, so a change to
 * the layout has to be made in both.
 */
#include "core/games/dravoli/dravoli_bookmark.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "core/engine/bookmark_bytes.h"
#include "core/engine/resources.h"
#include "core/log/log.h"

namespace kovra {
namespace {

// Each block starts where the one before it ends, so resizing one moves all later ones and makes
// existing files unreadable.
constexpr std::size_t MARKS_AT = SCENE_HEAD_SIZE;
constexpr std::size_t SAVEPOINT_FLAGS_AT = MARKS_AT + READ_MARK_COUNT;  // 189
constexpr std::size_t ENDINGS_AT = SAVEPOINT_FLAGS_AT + FLAG_COUNT;     // 217
// Ending flags, flags and save-point flags 0..22, stored again after the first copy.
constexpr std::size_t ENDINGS_WORDS = 68;
constexpr std::size_t MUSIC_AT = ENDINGS_AT + ENDINGS_WORDS;  // 285
// Ties the layout to the file size: 217 + 68 = 285, plus one byte of music, is 286.
static_assert(MUSIC_AT + 1 == DRAVOLI_BOOKMARK_SIZE);


}  // namespace

std::vector<std::uint8_t> encode_dravoli_bookmark(const ScenePoint& point, const DravoliVars& vars) {
  std::vector<std::uint8_t> out(DRAVOLI_BOOKMARK_SIZE, 0);
  write_scene_head(out, point);
  for (std::size_t i = 0; i < READ_MARK_COUNT; ++i) out[MARKS_AT + i] = low_byte(vars[i]);
  for (std::size_t i = 0; i < FLAG_COUNT; ++i) out[SAVEPOINT_FLAGS_AT + i] = low_byte(vars[SAVEPOINT_FLAGS + i]);
  // One unbroken run of words that overlaps the save-point flags written above. A word of 300 is
  // stored as 44 and comes back as 44.
  for (std::size_t i = 0; i < ENDINGS_WORDS; ++i) out[ENDINGS_AT + i] = low_byte(vars[ENDING_FLAG_BASE + i]);
  out[MUSIC_AT] = low_byte(point.current_music);
  return out;
}

void decode_dravoli_bookmark(std::span<const std::uint8_t> bytes, ScenePoint& point, DravoliVars& vars) {
  const auto at = [&](std::size_t i) { return stored_byte(bytes, i); };
  read_scene_head(bytes, point);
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
  // Another game's state in the scratch part is not touched, but the save point is still filled in
  // for the caller.
  DravoliVars vars{};
  decode_dravoli_bookmark(bytes, point, vars);
}

std::filesystem::path dravoli_bookmark_path(const EngineState& state, std::int32_t n) {
  return save_file_path(state, fmt::format("dravoli{}.dat", n));
}

void load_dravoli_bookmark(EngineState& state) {
  DravoliGameState& game = dravoli_game(state);
  const auto bytes = read_save_file(dravoli_bookmark_path(state, game.siori_no), DRAVOLI_BOOKMARK_SIZE);
  // Returns before decoding, so a failed read never mixes stored and reset values.
  if (!bytes) {
    dravoli_clear_bookmark_state(state);
    return;
  }
  decode_dravoli_bookmark(*bytes, state.save_point, game.vars);
}

void save_dravoli_bookmark(EngineState& state) {
  const DravoliGameState& game = dravoli_game(state);
  // The record takes the stored save point, not the script position reached since.
  const std::vector<std::uint8_t> bytes = encode_dravoli_bookmark(state.save_point, game.vars);
  const std::filesystem::path path = dravoli_bookmark_path(state, game.siori_no);
  // The same message the first game's bookmarks use.
  if (const auto error = write_save_file(path, bytes)) log_fmt(1, "MireloSave: {}", *error);
}

}  // namespace kovra
