#pragma once
// The third game's own part of the engine state, the variable numbers its scripts give a fixed
// role, and the start-up preparation that loads what the game needs for its whole life.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/effect/timeline.h"
#include "core/engine/engine_state.h"
#include "core/games/palvane/palvane_hooks.h"
#include "util/result.h"

namespace kovra {

inline constexpr std::size_t PALVANE_VAR_COUNT = 256;
inline constexpr std::size_t PALVANE_SEEN_WORDS = 339;
/// Scenario numbers that have a seen flag.
inline constexpr std::int32_t PALVANE_SEEN_LIMIT = 2712;
inline constexpr std::size_t PALVANE_PETALS = 50;
inline constexpr std::size_t PALVANE_RAIN_DROPS = 50;
inline constexpr std::size_t PALVANE_BOOKMARKS = 5;
inline constexpr std::int32_t PALVANE_SCREEN_WIDTH = PALVANE_PROFILE.screen_width;
inline constexpr std::int32_t PALVANE_SCREEN_HEIGHT = PALVANE_PROFILE.screen_height;
inline constexpr std::int32_t PALVANE_NO_CHARACTER = 255;

// Script variables with a fixed role.
inline constexpr std::size_t ALT_PICTURE_VAR = 1;
inline constexpr std::array<std::size_t, 2> SYSTEM_VARS = {80, 81};
inline constexpr std::size_t STORY_DAY_VAR = 171;
inline constexpr std::size_t WEEKDAY_VAR = 173;
inline constexpr std::size_t TIME_SLOT_VAR = 174;
inline constexpr std::size_t OPTION_TEXT_VARS = 177;   ///< 12 message numbers, 0 = empty
inline constexpr std::size_t OPTION_VALUE_VARS = 189;  ///< 12 values paired with them
inline constexpr std::size_t JUMP_A_VARS = 240;        ///< scenario high, low, block
inline constexpr std::size_t JUMP_B_VARS = 244;
/// A new game starts on story day 3, a Monday.
inline constexpr std::int32_t NEW_GAME_STORY_DAY = 3;
inline constexpr std::int32_t NEW_GAME_WEEKDAY = 1;

/// The 14 bytes that sit 17 bytes into the petal sprite data of the game executable.
inline constexpr std::array<std::uint8_t, 14> PETAL_SIGNATURE = {0, 0, 4, 6, 6, 6, 4, 2, 0, 0, 0, 0, 0, 0};
inline constexpr std::string_view PALVANE_EXE_NAME = "gosr3.exe";

struct Petal {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t frame = 0;  ///< 0..7
  std::uint8_t kind = 0;   ///< 0 empty slot, 1 16x16 sprite, 2 8x8 sprite
};

struct RainDrop {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t layer = 0;  ///< 1 behind the characters, 0 in front
  std::int32_t life = 0;   ///< frames until the drop moves
};

using PalvaneVars = std::array<std::int32_t, PALVANE_VAR_COUNT>;

struct PalvaneGameState {
  /// "CHR_PAL.DAT" whole: 720-byte records of five 48-colour variants.
  std::vector<std::uint8_t> character_palettes;
  ImageStepList time_of_day_frames;
  std::vector<std::optional<IndexedImage>> calendar_sources;
  std::vector<IndexedImage> calendar_layers;
  ImageStepList calendar_steps;
  std::array<std::optional<IndexedImage>, 3> character_images;
  std::optional<IndexedImage> overlay_image;
  std::optional<IndexedImage> title_pan_image;
  std::optional<IndexedImage> title_light_image;
  std::optional<std::vector<std::uint8_t>> exe_bytes;
  std::array<Petal, PALVANE_PETALS> petals{};
  PalvaneVars vars{};
  PalvaneVars savepoint_vars{};
  PalvaneVars selectpoint_vars{};
  /// Drawn character slots in drawing order; -1 none.
  std::array<std::int32_t, 2> drawn_slots{-1, -1};
  /// Modification times of the bookmark files in Unix seconds; 0 none.
  std::array<std::int64_t, PALVANE_BOOKMARKS> bookmark_times{};
  std::uint64_t petal_sprite_offset = 0;
  std::array<RainDrop, PALVANE_RAIN_DROPS> rain_drops{};
  /// Scenario s is seen when bit s mod 8 of word s / 8 is set.
  std::array<std::uint32_t, PALVANE_SEEN_WORDS> seen{};
  std::int32_t petal_max = 0;
  std::int32_t petal_live = 0;
  std::int32_t overlay_level = 16;
  std::int32_t calendar_day = 0;
  std::int32_t rain_count = 0;
  /// Set when a jump ran inside message text: the opcode that showed the text leaves the command
  /// stream where the jump put it.
  bool text_jumped = false;
  std::int32_t text_depth = 0;  ///< message texts running inside one another (a choice in text)
};

/// A new game part: the step lists without images, story day 3 and weekday 1 in the save-point
/// variables, no drawn slots, overlay level 16, everything else empty or zero.
GamePart palvane_game_state_new();

/// The palvane part of a state; raises EngineFault when the state holds another game's part.
PalvaneGameState& palvane_game(EngineState& state);
const PalvaneGameState& palvane_game(const EngineState& state);

/// The start position of a new game: scenario 0, block 1, no picture, characters or music.
ScenePoint palvane_fresh_save_point();

/// The live scene as a scene point, its offset measured from the block start.
ScenePoint palvane_live_scene(const EngineState& state);

/// Sets (seen true) the seen flag of scenario scn; numbers outside 0..2711 have none.
void palvane_mark_seen(PalvaneGameState& game, std::int32_t scn);
bool palvane_is_seen(const PalvaneGameState& game, std::int32_t scn);

/// Why the petal sprites were not found in the executable.
enum class PetalSearchError : std::uint8_t { NO_SECTION_NAME, NO_SIGNATURE };

/// Offset of the petal sprite data in the executable's bytes, or why there is none.
Result<std::uint64_t, PetalSearchError> palvane_find_petal_sprites(std::span<const std::uint8_t> exe);

/// The executable's bytes: game_root/gosr3.exe, else gosr3.exe in the working directory, else the
/// first entry of game_root named "gosr3.exe" or "gosr3.ex" ignoring ASCII case. None when no
/// attempt could read a file (nothing logged here).
std::optional<std::vector<std::uint8_t>> palvane_read_executable(const std::filesystem::path& game_root);

/// Loads the calendar images, the petal sprites and "CHR_PAL.DAT" and sets the start-up save point,
/// menu colours and fill indices. 255 when everything was loaded; 2 (logged, menu closed) when the
/// game cannot run.
FlowCode palvane_load_startup_resources_from(EngineState& state, const std::filesystem::path& game_root);
/// The same from the game directory the engine was started on (the start-up preparation hook).
FlowCode palvane_load_startup_resources(EngineState& state);

/// The state digest for the host: the 256 variables, six named values and the seen flags.
StateDigest palvane_state_digest_of(const PalvaneGameState& game);

}  // namespace kovra
