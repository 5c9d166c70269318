/*
 * Converts save data between the engine state and files of fixed layout. Bookmark loads and saves
 * work on the save point and its own copy of the variables, never on the live ones; the system
 * file alone reads and writes live variables. Loading goes from read_save_file through the
 * decoder, and an unreadable file falls back to reset_palvane_savepoint. Saving goes through the
 * encoder to palvane_write_file, with the system file written ahead of each bookmark.
 */
#include "core/games/palvane/palvane_bookmark.h"

#include <fmt/format.h>

#include <chrono>
#include <optional>
#include <system_error>

#include "core/engine/bookmark_bytes.h"
#include "core/engine/resources.h"
#include "core/log/log.h"

namespace kovra {
namespace {

// The high byte comes first: 0x01 0x2C gives 300. A stored pair is at least 0, so -1 can only mean
// that the field is not wholly there.
std::int32_t be16_field(std::span<const std::uint8_t> bytes, std::size_t at) {
  return at + 1 < bytes.size() ? bytes[at] << 8 | bytes[at + 1] : -1;
}

// Keeps the low 16 bits, high byte first: 300 becomes 1 and 44, and 65537 is stored as 1. Both
// bytes must already exist in out.
void put16(std::vector<std::uint8_t>& out, std::size_t at, std::int64_t v) {
  out[at] = static_cast<std::uint8_t>(v >> 8);
  out[at + 1] = static_cast<std::uint8_t>(v);
}

// Seconds since 1970 of a file time; a time before 1970 counts as none.
std::int64_t unix_seconds(std::filesystem::file_time_type time) {
  // The file clock's own epoch depends on the platform, so the time is moved to the system clock
  // before seconds are counted.
  const auto system = std::chrono::file_clock::to_sys(time);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
  return seconds < 0 ? 0 : seconds;
}

}  // namespace

std::filesystem::path palvane_slot_path(const EngineState& state, std::int32_t n) {
  return save_file_path(state, fmt::format("palvane{}.dat", n));
}

// The positions here and in encode_palvane_bookmark must change together. The scene offset fills
// bytes 4 to 7, the three characters start at 10, 12 and 14, and the variables run from 18 to the
// end.
void decode_palvane_bookmark(std::span<const std::uint8_t> bytes, ScenePoint& point, PalvaneVars& vars) {
  point.scn = be16_field(bytes, 0);
  point.blk = be16_field(bytes, 2);
  point.scn_offset = read_scene_offset(bytes, 4);
  point.bg_no = be16_field(bytes, 8);
  for (std::size_t s = 0; s < 3; ++s) point.character_no[s] = be16_field(bytes, 10 + 2 * s);
  point.bg_type = stored_bg_type(stored_byte(bytes, 16));
  point.current_music = stored_byte(bytes, 17);
  for (std::size_t k = 0; k < PALVANE_VAR_COUNT; ++k) vars[k] = stored_byte(bytes, 18 + k);
}

std::vector<std::uint8_t> encode_palvane_bookmark(const ScenePoint& point, const PalvaneVars& vars) {
  std::vector<std::uint8_t> out(PALVANE_BOOKMARK_SIZE, 0);
  put16(out, 0, point.scn);
  put16(out, 2, point.blk);
  write_scene_offset(out, 4, point.scn_offset);
  put16(out, 8, point.bg_no);
  for (std::size_t s = 0; s < 3; ++s) put16(out, 10 + 2 * s, point.character_no[s]);
  out[16] = point.bg_type;
  out[17] = static_cast<std::uint8_t>(point.current_music);
  // One byte for each variable: a value of 256 would come back as 0.
  for (std::size_t k = 0; k < PALVANE_VAR_COUNT; ++k) out[18 + k] = static_cast<std::uint8_t>(vars[k]);
  return out;
}

void reset_palvane_savepoint(EngineState& state) {
  PalvaneGameState& game = palvane_game(state);
  state.save_point = palvane_fresh_save_point();
  // Clears everything first, since the two starting values below would be lost if the fill came
  // after them. The live variables are left alone.
  game.savepoint_vars.fill(0);
  game.savepoint_vars[STORY_DAY_VAR] = NEW_GAME_STORY_DAY;
  game.savepoint_vars[WEEKDAY_VAR] = NEW_GAME_WEEKDAY;
}

void load_palvane_system_file(EngineState& state) {
  PalvaneGameState& game = palvane_game(state);
  const std::optional<std::vector<std::uint8_t>> bytes =
      read_save_file(palvane_slot_path(state, PALVANE_SYSTEM_SLOT), PALVANE_SYSTEM_FILE_SIZE);
  if (!bytes) {
    // Only a failed read touches the save point; after a good one it stays as it was.
    reset_palvane_savepoint(state);
    game.seen.fill(0);
    return;
  }
  game.vars[SYSTEM_VARS[0]] = stored_byte(*bytes, 0);
  game.vars[SYSTEM_VARS[1]] = stored_byte(*bytes, 1);
  for (std::size_t k = 0; k < PALVANE_SEEN_WORDS; ++k) {
    game.seen[k] = static_cast<std::uint32_t>(stored_byte(*bytes, 2 + k));
  }
}

bool palvane_write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  // The result holds a message on failure and is empty on success.
  const auto error = write_save_file(path, bytes);
  if (!error) return true;
  log_fmt(1, "PalvaneSave: {}", *error);
  return false;
}

void save_palvane_system_file(EngineState& state) {
  const PalvaneGameState& game = palvane_game(state);
  std::vector<std::uint8_t> bytes(PALVANE_SYSTEM_FILE_SIZE, 0);
  bytes[0] = static_cast<std::uint8_t>(game.vars[SYSTEM_VARS[0]]);
  bytes[1] = static_cast<std::uint8_t>(game.vars[SYSTEM_VARS[1]]);
  // Each word of seen flags gets a single byte, so just its bits 0 to 7 reach the file.
  for (std::size_t k = 0; k < PALVANE_SEEN_WORDS; ++k) bytes[2 + k] = static_cast<std::uint8_t>(game.seen[k]);
  palvane_write_file(palvane_slot_path(state, PALVANE_SYSTEM_SLOT), bytes);
}

void load_palvane_bookmark(EngineState& state, std::int32_t n) {
  const std::optional<std::vector<std::uint8_t>> bytes =
      read_save_file(palvane_slot_path(state, n - 1), PALVANE_BOOKMARK_SIZE);
  if (!bytes) {
    reset_palvane_savepoint(state);
    return;
  }
  decode_palvane_bookmark(*bytes, state.save_point, palvane_game(state).savepoint_vars);
}

void save_palvane_bookmark(EngineState& state, std::int32_t n) {
  // The result is not checked, so a failed system file does not keep the bookmark from being
  // written.
  save_palvane_system_file(state);
  const std::vector<std::uint8_t> bytes = encode_palvane_bookmark(state.save_point, palvane_game(state).savepoint_vars);
  palvane_write_file(palvane_slot_path(state, n - 1), bytes);
}

void palvane_read_bookmark_times(EngineState& state) {
  PalvaneGameState& game = palvane_game(state);
  for (std::int32_t n = 1; n <= static_cast<std::int32_t>(PALVANE_BOOKMARKS); ++n) {
    const std::filesystem::path path = palvane_slot_path(state, n - 1);
    std::error_code ec;
    // This overload reports through ec instead of throwing, which lets an empty slot pass as an
    // ordinary case.
    const std::filesystem::file_time_type time = std::filesystem::last_write_time(path, ec);
    std::int64_t seconds = 0;
    if (!ec) {
      seconds = unix_seconds(time);
    } else if (ec != std::errc::no_such_file_or_directory) {
      log_fmt(1, "{}: {}", path.string(), ec.message());
    }
    // Stored on every path, so a slot whose file has gone or cannot be read drops its earlier time
    // and shows 0.
    game.bookmark_times[static_cast<std::size_t>(n - 1)] = seconds;
  }
}

}  // namespace kovra
