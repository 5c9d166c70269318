#pragma once
// The first game's stage: the background image (scene backgrounds and two series of event
// pictures) and the sprite layer with its three character positions. These operations only
// prepare the two images and the live scene numbers; a later show puts them on screen. None fails:
// a missing picture is logged and recorded by the loader and the stage goes on without it.

#include <cstdint>
#include <string_view>

#include "core/engine/engine_state.h"

namespace kovra {

/// Scene background n (kind 2). 0 is a blank background with the built-in palette; some numbers
/// reuse another file with four colours replaced. Empties the sprite layer.
void mirelo_load_background(EngineState& state, std::uint32_t n);

/// Event picture n (kind 0) from "VIS{:02}.QKG"; empties the sprite layer.
void mirelo_load_vis(EngineState& state, std::int32_t n);

/// Picture n of the second event series (kind 1) from "HVS{:02}.QKG"; empties the sprite layer.
void mirelo_load_hvs(EngineState& state, std::int32_t n);

/// Sprite n ("KEB_C{:02x}.QKG") keyed into the layer at position 'l', 'r' or 'c' (either case;
/// anything else is left); records n as that position's character even when the file is missing.
/// Sprite 153 does nothing at all.
void mirelo_load_sprite(EngineState& state, std::int32_t n, std::int32_t position);

/// Empties one position's band of the layer ('l', 'r', 'c' in either case) and forgets its
/// character; any other value empties the whole layer.
void mirelo_clear_sprite_area(EngineState& state, std::uint32_t position);

/// Every layer pixel the empty index 15, no characters.
void mirelo_clear_sprite_layer(EngineState& state);

/// One line of two-byte characters drawn into the canvas at (x, y) in palette index `colour`,
/// 24 pixels a character.
void mirelo_draw_euc_text(EngineState& state, std::int32_t x, std::int32_t y, std::string_view text,
                          std::uint8_t colour);

/// The layer redraw: the sprite layer blitted onto the canvas, its empty index left out.
void mirelo_redraw_layers(EngineState& state);

}  // namespace kovra
