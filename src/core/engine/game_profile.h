#pragma once
// Everything in which the three games differ as data: screen, archives, colours, glyph layout,
// cursor glyphs, command list and file names. The engine reads these and never names a game.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/image/indexed_image.h"

namespace kovra {

/// One-byte game selector; every per-game table is chosen by it.
enum class GameKind : std::uint8_t { MIRELO = 0, DRAVOLI = 1, PALVANE = 2 };

/// How the game's font stores a 24x24 glyph.
enum class GlyphLayout : std::uint8_t {
  STRIPS,  ///< three 8-pixel-wide strips of 24 bytes each
  ROWS,    ///< 24 rows of 3 bytes
};

struct GameProfile {
  GameKind kind;
  std::string_view name;  ///< "mirelo", "dravoli", "palvane"
  std::int32_t screen_width;
  std::int32_t screen_height;
  std::string_view font_table;      ///< built-in font-table name, also looked up on disk
  std::string_view main_archive;    ///< also holds "KNJ_ALL.KNJ"
  std::string_view second_archive;  ///< scenario archive; empty when the game has none
  /// fmt pattern of a scenario file name, filled with the scenario number.
  std::string_view scenario_pattern;
  // Background at start-up: every pixel `background_index`, the first `start_palette_count`
  // colours from `start_palette`, the rest black.
  std::uint8_t background_index;
  std::int32_t start_palette_count;
  std::array<Rgb, 16> start_palette;
  // Display palette indices of the text.
  std::uint8_t shadow_colour;
  std::uint8_t text_colour;
  std::uint8_t link_colour;
  GlyphLayout glyph_layout;
  std::uint32_t line_end_cursor;  ///< wait cursor glyph at a line end
  std::uint32_t page_end_cursor;  ///< wait cursor glyph at a page end
  std::span<const std::string_view> commands;  ///< host command ids published every frame
  std::uint64_t bookmark_size;     ///< full size of a bookmark file
  std::uint64_t system_file_size;  ///< full size of the shared system file (slot 99); 0 none
  bool music_loops;          ///< scenario music loops from the start of play_music
  bool preparation_can_end;  ///< a start-up preparation result other than 255 ends the game
};

inline constexpr std::array<std::string_view, 6> COMMANDS_WITH_SAVE = {"select", "image", "save",
                                                                       "load",   "before", "title"};
inline constexpr std::array<std::string_view, 4> COMMANDS_WITHOUT_SAVE = {"select", "image",
                                                                          "before", "title"};

inline constexpr GameProfile MIRELO_PROFILE{
    .kind = GameKind::MIRELO,
    .name = "mirelo",
    .screen_width = 640,
    .screen_height = 400,
    .font_table = "mrqfont.tbl",
    .main_archive = "KEB_DATA.PAK",
    .second_archive = "",
    .scenario_pattern = "scn{:03}.dat",
    .background_index = 15,
    .start_palette_count = 16,
    .start_palette = {{{0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00},
                       {0xFF, 0xFF, 0xFF}, {0x33, 0x44, 0x44}, {0x22, 0x77, 0x77}, {0xAA, 0xBB, 0xFF},
                       {0x77, 0x88, 0xEE}, {0xFF, 0xFF, 0xAA}, {0xEE, 0x00, 0x33}, {0x66, 0x33, 0x33},
                       {0xBB, 0x77, 0x55}, {0xFF, 0xBB, 0xBB}, {0xFF, 0xDD, 0xDD}, {0xFF, 0xFF, 0xFF}}},
    .shadow_colour = 0,
    .text_colour = 16,
    .link_colour = 17,
    .glyph_layout = GlyphLayout::STRIPS,
    .line_end_cursor = 102,
    .page_end_cursor = 103,
    .commands = COMMANDS_WITH_SAVE,
    .bookmark_size = 232,
    .system_file_size = 0,
    .music_loops = false,
    .preparation_can_end = false,
};

inline constexpr GameProfile DRAVOLI_PROFILE{
    .kind = GameKind::DRAVOLI,
    .name = "dravoli",
    .screen_width = 640,
    .screen_height = 400,
    .font_table = "dvkfont.tbl",
    .main_archive = "KEB2DATA.PAK",
    .second_archive = "",
    .scenario_pattern = "{:03}.scn",
    .background_index = 0,
    .start_palette_count = 16,
    .start_palette = {{{0x00, 0x00, 0x00}, {0x33, 0x44, 0x33}, {0x77, 0x99, 0x88}, {0xDD, 0xFF, 0xCC},
                       {0xFF, 0xFF, 0xFF}, {0x22, 0x33, 0x55}, {0x66, 0x66, 0xBB}, {0xBB, 0xCC, 0xFF},
                       {0xFF, 0xEE, 0x77}, {0xFF, 0x33, 0x44}, {0x55, 0x33, 0x22}, {0x99, 0x66, 0x55},
                       {0xEE, 0x99, 0x77}, {0xFF, 0xBB, 0xAA}, {0xFF, 0xDD, 0xCC}, {0x88, 0xAA, 0x99}}},
    .shadow_colour = 0,
    .text_colour = 16,
    .link_colour = 17,
    .glyph_layout = GlyphLayout::STRIPS,
    .line_end_cursor = 223,
    .page_end_cursor = 226,
    .commands = COMMANDS_WITH_SAVE,
    .bookmark_size = 286,
    .system_file_size = 0,
    .music_loops = false,
    .preparation_can_end = false,
};

inline constexpr GameProfile PALVANE_PROFILE{
    .kind = GameKind::PALVANE,
    .name = "palvane",
    .screen_width = 640,
    .screen_height = 480,
    .font_table = "yvfont.tbl",
    .main_archive = "GOSR3DAT.PAK",
    .second_archive = "GOSR3SCN.PAK",
    // Four lower-case hexadecimal digits.
    .scenario_pattern = "{:04x}.SCN",
    .background_index = 0,
    .start_palette_count = 0,
    .start_palette = {},
    .shadow_colour = 232,
    .text_colour = 234,
    .link_colour = 233,
    .glyph_layout = GlyphLayout::ROWS,
    .line_end_cursor = 250,
    .page_end_cursor = 253,
    .commands = COMMANDS_WITHOUT_SAVE,
    .bookmark_size = 274,
    .system_file_size = 341,
    .music_loops = true,
    .preparation_can_end = true,
};

/// The profile of a game; an out-of-range kind reads as mirelo's (callers map host ids first).
constexpr const GameProfile& game_profile(GameKind kind) {
  switch (kind) {
    case GameKind::DRAVOLI:
      return DRAVOLI_PROFILE;
    case GameKind::PALVANE:
      return PALVANE_PROFILE;
    case GameKind::MIRELO:
      break;
  }
  return MIRELO_PROFILE;
}

/// The scenario file name of scenario `scn` ("scn007.dat", "007.scn", "0007.SCN"); a number with
/// more digits is written in full. The one formatter for loading, snapshots and documents.
std::string scenario_file_name(const GameProfile& profile, std::int32_t scn);

}  // namespace kovra
