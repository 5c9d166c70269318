#pragma once
// The second game's own part of the engine state: the sprite layer, the opening's frame slots, the
// preloaded claw and blood animations, the 281-word variable array and the bookmark number; and
// the rules by which the live flags travel to and from their save-point and select-point copies.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/effect/timeline.h"
#include "core/engine/engine_state.h"
#include "core/games/dravoli/dravoli_hooks.h"

namespace kovra {

inline constexpr std::size_t DRAVOLI_VAR_COUNT = 281;
/// Words 0..176: 1 + the highest message read in scenario s (0: nothing read).
inline constexpr std::size_t READ_MARK_COUNT = 177;
inline constexpr std::size_t ENDING_FLAG_BASE = 177;
inline constexpr std::size_t ENDING_FLAG_COUNT = 17;
/// Live scenario flags 0..27.
inline constexpr std::size_t FLAG_BASE = 194;
inline constexpr std::size_t FLAG_COUNT = 28;
inline constexpr std::size_t SAVEPOINT_FLAGS = 222;
inline constexpr std::size_t SELECTPOINT_FLAGS = 250;
inline constexpr std::size_t CHANGE_PALETTE_VAR = 278;
inline constexpr std::size_t REVERSE_PALETTE_VAR = 279;
/// Colour effect that replaces change_palette at the next scene shown with a transition.
inline constexpr std::size_t PENDING_PALETTE_VAR = 280;
/// The flag operand 's' of scenario data: flag 27.
inline constexpr std::uint8_t FLAG_S_OPERAND = 0x73;
inline constexpr std::size_t FLAG_S = FLAG_BASE + 27;
/// Flag operands 0..86 address words 194..280 directly.
inline constexpr std::uint8_t LAST_FLAG_OPERAND = 86;
inline constexpr std::int32_t DRAVOLI_NO_CHARACTER = 255;
inline constexpr std::int32_t DRAVOLI_SCREEN_WIDTH = DRAVOLI_PROFILE.screen_width;
inline constexpr std::int32_t DRAVOLI_SCREEN_HEIGHT = DRAVOLI_PROFILE.screen_height;
/// The sprite layer's empty index after a clear.
inline constexpr std::uint8_t DRAVOLI_SPRITE_EMPTY = 15;
// Display entries that text and menus are drawn in: plain text, and link text not highlighted.
inline constexpr std::size_t DRAVOLI_TEXT_ENTRY = 16;
inline constexpr std::size_t DRAVOLI_LINK_ENTRY = 17;
inline constexpr std::uint32_t DRAVOLI_TEXT_COLOUR = 0xFFFFFF;
inline constexpr std::uint32_t DRAVOLI_LINK_COLOUR = 0x7F7F7F;
inline constexpr std::size_t OPENING_FRAME_SLOTS = 6;

using DravoliVars = std::array<std::int32_t, DRAVOLI_VAR_COUNT>;

struct DravoliGameState {
  IndexedImage sprite_layer;
  std::array<std::optional<IndexedImage>, OPENING_FRAME_SLOTS> opening_frames;
  /// Shared with whoever plays them; replaced whole by dravoli_preload_effects.
  std::shared_ptr<ImageStepList> blood_steps = std::make_shared<ImageStepList>();
  std::shared_ptr<ImageStepList> claw_steps_a = std::make_shared<ImageStepList>();
  std::shared_ptr<ImageStepList> claw_steps_b = std::make_shared<ImageStepList>();
  DravoliVars vars{};
  std::int32_t siori_no = 0;
  std::int32_t opening_strip_frame = 0;
};

/// A new game part: a 640x400 sprite layer of index 0 with no transparent index, empty slots and
/// lists, every variable 0.
DravoliGameState dravoli_game_state_new();

/// The dravoli part of a state; raises EngineFault when the state holds another game's part.
DravoliGameState& dravoli_game(EngineState& state);
const DravoliGameState& dravoli_game(const EngineState& state);

/// The start hook: text colours, canvas fill bytes and the three effect lists with their pictures
/// loaded through the image cache (a missing picture is logged and its step stays empty). 255.
FlowCode dravoli_preload_effects(EngineState& state);

/// The word a flag operand addresses ('s' -> 221, 0..86 -> 194 + f), or none.
std::optional<std::size_t> dravoli_flag_word(std::uint8_t operand);
/// The flag's value; 0 for an operand that addresses nothing.
std::int32_t dravoli_read_flag(const DravoliVars& vars, std::uint8_t operand);
/// Sets the flag; nothing for an operand that addresses nothing.
void dravoli_write_flag(DravoliVars& vars, std::uint8_t operand, std::int32_t value);

/// Block 1 of scenario 0 from its start, nothing shown.
ScenePoint dravoli_fresh_save_point();
/// The live scene at the script position, its offset measured from the block base.
ScenePoint dravoli_live_scene(const EngineState& state);

/// Read marking of message m of the current scenario; sets or clears the read, skip and
/// show-at-once flags by the outcome.
void dravoli_mark_read(EngineState& state, std::int32_t m);

/// Every sprite pixel 15, transparent index 15, palette count 15, no live characters.
void dravoli_clear_sprite_layer(EngineState& state);

// The copy rules between the live flags and their copies.
/// Run start: live flags and the select point (with its flags) from the save point.
void dravoli_start_run_flags(EngineState& state);
/// The save point and its flags from the live scene; clears the refresh request.
void dravoli_refresh_save_point(EngineState& state);
/// The select point and its flags from the live scene.
void dravoli_capture_select_point(EngineState& state);
/// The save point and its flags from the select point; the live flags stay.
void dravoli_back_to_select_point(EngineState& state);
/// After an ending: save-point flags from the live ones, then the fresh save point with save-point
/// flags 0..9 cleared. The caller writes the bookmark.
void dravoli_ending_save_point(EngineState& state);
/// The fresh save point with save-point flags 0..9 cleared (start from the beginning).
void dravoli_restart_save_point(EngineState& state);
/// The fresh save point; words 0..249 and 278..280 cleared (a bookmark with no file, or one being
/// initialised). The select-point flags stay.
void dravoli_clear_bookmark_state(EngineState& state);

}  // namespace kovra
