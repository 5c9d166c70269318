#pragma once
// The second game's scene layers: backgrounds with their palette presets, V and H pictures, the
// three sprite slots, the layer redraw with the colour effects, and text drawn straight into the
// canvas. Nothing here shows anything; a later show with a transition brings it to the screen. A
// missing picture is logged by the engine's loaders and leaves its target as it was.

#include <array>
#include <cstdint>
#include <string_view>

#include "core/engine/engine_state.h"

namespace kovra {

using DravoliPalette = std::array<Rgb, 16>;
/// Colours 0..15 of a background, chosen by background number / 50.
extern const std::array<DravoliPalette, 6> DRAVOLI_PALETTE_PRESETS;

/// Background n ("S{:02}.QKG" with n mod 50; 254 plain white; a multiple of 50 the fill byte) with
/// its preset; live scene type 2, colour effects off, sprite layer cleared.
void dravoli_load_background(EngineState& state, std::int32_t n);
/// V picture "V{:02}.QKG" with its own palette; live scene type 0, effects off, sprites cleared.
void dravoli_load_vis(EngineState& state, std::int32_t n);
/// H picture "H{:02}.QKG" with its own palette; live scene type 1, effects off, sprites cleared.
void dravoli_load_hvs(EngineState& state, std::int32_t n);
/// Sprite "C{:02x}.QKG" into slot 0..2 of the sprite layer (colour numbers copied unchanged);
/// the slot's character number becomes n even when the picture is missing. Nothing for n 255 or a
/// slot outside 0..2.
void dravoli_load_sprite(EngineState& state, std::int32_t n, std::int32_t slot);
/// Slot 0..2: its 320-column band becomes transparent and its character number 255; slot 3 or
/// more: the whole layer; a negative slot: nothing.
void dravoli_clear_sprite(EngineState& state, std::int32_t slot);
/// The layer-redraw hook: sprites onto the canvas, then the colour effect and the inversion on the
/// canvas palette.
void dravoli_redraw_layers(EngineState& state);
/// UTF-8 text as EUC-JP glyphs into the canvas at (x, y) in one colour, 24 pixels a character.
void dravoli_draw_euc_text(EngineState& state, std::int32_t x, std::int32_t y, std::string_view text,
                           std::uint8_t colour);

}  // namespace kovra
