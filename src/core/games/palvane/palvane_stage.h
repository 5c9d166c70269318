#pragma once
// What the palvane screen shows: the picture in the background image (scene, event or H picture),
// the three character slots, and the characters drawn onto the canvas with their own 48 colours.
// Missing pictures and sprites are logged by the loaders and leave the previous picture or an
// empty slot; nothing here fails.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/engine/engine_state.h"

namespace kovra {

inline constexpr std::int32_t PALVANE_WHITE_BACKGROUND = 254;
inline constexpr std::uint32_t PALVANE_ERASE_CHARACTER = 0xFFFF;

/// The file name of scene background n ("S25N.QK2"; "S30" without extension for n beyond 199).
std::string palvane_background_name(std::int32_t n);

/// Event picture n ("V{:02x}.QK2"); 0 clears the background image.
void palvane_load_vis(EngineState& state, std::int32_t n);
/// H picture n ("H{:02x}.QK2").
void palvane_load_hvs(EngineState& state, std::int32_t n);
/// Scene background n; 0 clears, 254 is all white. Also the engine's background-by-number hook.
void palvane_load_background(EngineState& state, std::int32_t n);

/// Loads character `code` ("C{:04x}.QK2") into slot 0..2; 0xFFFF erases the slot. A third drawn
/// character stays loaded but undrawn, with a warning on standard error.
void palvane_load_sprite(EngineState& state, std::uint32_t code, std::int32_t slot);

/// Empties slot 0..2, or all three for slot 3 or more; nothing for a negative slot.
void palvane_clear_sprite_area(EngineState& state, std::int32_t slot);

/// Drops the overlay and every character (live numbers 255, no drawn slots).
void palvane_drop_characters(EngineState& state);

/// Draws the drawn characters, or the overlay instead, onto the canvas above its palette count.
/// The engine's layer-redraw hook.
void palvane_draw_sprites(EngineState& state);

/// Draws a UTF-8 text as full-width glyphs into the canvas at (x, y) in `colour`.
void palvane_draw_euc_text(EngineState& state, std::int32_t x, std::int32_t y, std::string_view utf8,
                           std::uint8_t colour);

}  // namespace kovra
