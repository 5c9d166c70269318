#pragma once
// Rain and cherry petals: frame effects whose update moves 50 drops or petals and whose draw
// rebuilds the canvas from the background with the characters between the two weather layers.

#include <cstdint>

#include "core/engine/engine_state.h"

namespace kovra {

std::int32_t palvane_rain_update(EngineState& state);
void palvane_rain_draw(EngineState& state, std::int32_t value);
std::int32_t palvane_sakura_update(EngineState& state);
void palvane_sakura_draw(EngineState& state, std::int32_t value);

inline constexpr FrameEffect PALVANE_RAIN_EFFECT{"rain", palvane_rain_update, palvane_rain_draw};
inline constexpr FrameEffect PALVANE_SAKURA_EFFECT{"sakura", palvane_sakura_update, palvane_sakura_draw};

/// 50 drops in use, each placed at random with a random life 0..9.
void palvane_rain_init(EngineState& state);

/// One streak of a drop at (x, y): 32 pixels wide and 64 rows tall at most, clipped.
void palvane_draw_rain_streak(IndexedImage& image, std::int32_t x, std::int32_t y);

/// n petals (1..50) placed anywhere on the screen at once; petal_max and petal_live become n.
void palvane_sakura_scatter(EngineState& state, std::int32_t n);

/// The petals as the active effect from phase 0.
void palvane_start_petals(EngineState& state);

/// Keeps at most `count` petals live and empties the slots from petal_max up to `count` when fewer
/// were kept alive; petal_max becomes `count`.
void palvane_keep_petals(EngineState& state, std::int32_t count);

}  // namespace kovra
