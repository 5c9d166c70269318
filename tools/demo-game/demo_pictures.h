#pragma once
// The demo's pictures: three landscapes (day, morning, night), title lettering, a click prompt and
// a maker mark, painted in 16 colours and written as QKG or QK2 files.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "demo_paint.h"
#include "support/picture_writer.h"

namespace kovra::demo {

enum class Scene { day, morning, night };

using Palette16 = std::array<test::RgbBytes, 16>;  ///< channels 0..15

/// Landscape colours 1..10, lettering 11..13 (letters, shadow, accent), white 15; 0 is black and
/// never drawn on layers, where it is the transparent index.
const Palette16& scene_palette(Scene scene);
/// The maker mark's colours: white 15 behind it, emblem 1..4, lettering 5..13.
const Palette16& logo_palette();

/// A full landscape of the scene.
Painting landscape(Scene scene, int width, int height);
/// word in large letters over a transparent (0) layer, centred, with "DEMO" below it.
Painting title_layer(std::string_view word, int width, int height);
/// "CLICK" on a transparent layer, or, when shown is false, the same area in the ground colour of
/// the landscapes, which takes the prompt away again.
Painting prompt_layer(bool shown, int width, int height);
/// The maker mark on white (15): an emblem and the word "KOVRA", 480 x 112.
Painting logo_mark();

/// A QKG file of the painting placed at (left, top); left is rounded down to a multiple of 8 and
/// the width must be one. transparent 255 means none.
std::vector<std::uint8_t> to_qkg(const Painting& painting, int left, int top, const Palette16& palette,
                                 std::uint8_t transparent);
/// A QK2 file of the painting at (x0, y0) with the palette's 16 colours, each channel scaled from
/// 0..15 to 0..255.
std::vector<std::uint8_t> to_qk2(const Painting& painting, int x0, int y0, const Palette16& palette,
                                 std::uint8_t transparent);

}  // namespace kovra::demo
