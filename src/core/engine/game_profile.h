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

/// The scenario file name of scenario `scn` ("scn007.dat", "007.scn", "0007.SCN"); a number with
/// more digits is written in full. The one formatter for loading, snapshots and documents.
std::string scenario_file_name(const GameProfile& profile, std::int32_t scn);

}  // namespace kovra
