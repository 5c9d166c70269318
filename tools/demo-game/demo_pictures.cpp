/*
 * Draws the demo's pictures as palette indices and packs them as QKG or QK2 bytes. The three scene
 * palettes give each index the same role, so one landscape routine serves every time of day and
 * the palette sets the mood. The caller has to pack a painting with the palette it was drawn for,
 * since a Painting carries none.
 */
#include "demo_pictures.h"

#include <stdexcept>

namespace kovra::demo {
namespace {

// Indices into the palettes below. The landscape also counts on 1 to 6 being the sky from top to
// bottom, 7 the sun or moon, and 8 and 9 the farther hills.
constexpr std::uint8_t LETTERS = 11;
constexpr std::uint8_t SHADOW = 12;
constexpr std::uint8_t ACCENT = 13;
constexpr std::uint8_t WHITE = 15;
constexpr std::uint8_t GROUND = 10;

// Each channel runs from 0 to 15, in this palette and the three after it; to_qk2 widens them to
// bytes.
const Palette16 DAY = {{{0, 0, 0},    {2, 4, 9},   {3, 6, 11}, {5, 8, 12},  {7, 10, 13},  {9, 12, 14},
                        {12, 14, 15}, {15, 14, 9}, {5, 9, 6},  {3, 7, 3},   {1, 4, 2},    {15, 15, 15},
                        {3, 2, 6},    {15, 10, 4}, {10, 10, 12}, {15, 15, 15}}};
const Palette16 MORNING = {{{0, 0, 0},   {6, 4, 9},    {9, 5, 9},   {12, 7, 9},  {14, 9, 8}, {15, 11, 8},
                            {15, 13, 10}, {15, 15, 11}, {6, 5, 8},   {4, 4, 6},   {2, 2, 4},  {15, 15, 15},
                            {5, 2, 4},    {15, 12, 3},  {10, 9, 11}, {15, 15, 15}}};
const Palette16 NIGHT = {{{0, 0, 0},    {1, 0, 3},   {2, 1, 5},  {3, 2, 6},   {4, 2, 7},   {5, 3, 8},
                          {6, 4, 9},    {15, 15, 12}, {3, 3, 6}, {2, 2, 4},   {1, 1, 2},   {15, 13, 6},
                          {6, 1, 2},    {15, 15, 15}, {10, 8, 14}, {15, 15, 15}}};
const Palette16 LOGO = {{{0, 0, 0},   {2, 4, 10},  {4, 7, 13}, {13, 4, 4}, {15, 11, 3}, {2, 2, 8},
                         {3, 2, 9},   {4, 2, 10},  {5, 3, 11}, {6, 3, 12}, {7, 4, 12}, {8, 4, 13},
                         {9, 5, 13},  {10, 6, 14}, {10, 10, 10}, {15, 15, 15}}};

// Where the sun or moon stands and how big it is.
struct Light {
  int x, y, r;
};

// Positions are in pixels and do not scale with the picture; Painting clips what falls outside.
// Night leaves the switch and takes the last return, so every path gives a value.
Light light_of(Scene scene) {
  switch (scene) {
    case Scene::day:
      return {590, 215, 28};
    case Scene::morning:
      return {180, 250, 48};
    case Scene::night:
      break;
  }
  return {120, 80, 26};
}

}  // namespace

// Refers to a constant that lives as long as the program, so a caller may keep the reference.
const Palette16& scene_palette(Scene scene) {
  switch (scene) {
    case Scene::day:
      return DAY;
    case Scene::morning:
      return MORNING;
    case Scene::night:
      break;
  }
  return NIGHT;
}

const Palette16& logo_palette() { return LOGO; }

Painting landscape(Scene scene, int width, int height) {
  Painting p(width, height, GROUND);
  // For a height of 480 the horizon is row 360 and each sky band is 60 rows. The three ridges then
  // swing around rows 300, 360 and 408, by 30, 24 and 12 rows.
  const int horizon = height * 3 / 4;
  p.sky(0, horizon, 1, 6);
  if (scene == Scene::night) p.stars(0x5EED, 160, horizon, ACCENT);
  const Light light = light_of(scene);
  p.disc(light.x, light.y, light.r, 7);
  // A smaller disc in a sky colour covers the moon's upper right and leaves a crescent: radius 26
  // gives a disc of radius 20, moved 13 right and 8 up.
  if (scene == Scene::night) p.disc(light.x + light.r / 2, light.y - light.r / 3, light.r * 4 / 5, 1);
  p.hills(horizon - height / 8, height / 16, width / 2, 40, 8);
  p.hills(horizon, height / 20, width / 3, 0, 9);
  p.hills(horizon + height / 10, height / 40, width, width / 5, GROUND);
  return p;
}

Painting title_layer(std::string_view word, int width, int height) {
  Painting p(width, height, 0);
  p.title(0, word, 14, LETTERS, SHADOW);
  // The word is 7 * 14 = 98 rows high, so DEMO starts at row 118 and its shadow ends at row 147. A
  // layer under 148 rows would cut it.
  p.title(7 * 14 + 20, "DEMO", 4, ACCENT, SHADOW);
  return p;
}

Painting prompt_layer(bool shown, int width, int height) {
  // The hidden prompt is a plain block of the ground colour; the shown one has index 0 around its
  // letters.
  Painting p(width, height, shown ? 0 : GROUND);
  if (shown) p.title(0, "CLICK", 3, WHITE, SHADOW);
  return p;
}

Painting logo_mark() {
  Painting p(480, 112, WHITE);
  p.disc(56, 56, 44, 1);
  p.disc(56, 56, 32, 2);
  p.disc(56, 56, 16, 4);
  p.rect(52, 12, 8, 88, 3);
  // Letters are 50 pixels wide and start every 66, from column 124 to 388. Their 70 rows from row
  // 21 sit in the middle of the 112, and their colours are 5, 7, 9, 11 and 13.
  constexpr std::string_view WORD = "KOVRA";
  for (std::size_t i = 0; i < WORD.size(); ++i) {
    // Each letter in its own colour, so the shimmer of the logo runs across the word.
    p.text(124 + static_cast<int>(i) * 66, 21, WORD.substr(i, 1), 10, static_cast<std::uint8_t>(5 + 2 * i));
  }
  return p;
}

std::vector<std::uint8_t> to_qkg(const Painting& painting, int left, int top, const Palette16& palette,
                                 std::uint8_t transparent) {
  if (painting.width() % 8 != 0 || painting.width() <= 0 || painting.height() <= 0) {
    throw std::invalid_argument("a QKG picture is a positive multiple of 8 pixels wide");
  }
  test::QkgPicture q;
  // Horizontal places count in units of 8 pixels, so a left that is no multiple of 8 is rounded
  // down. The last column and row are inclusive: 480 x 112 at (80, 144) gives units 10 to 69 and
  // rows 144 to 255.
  q.left_units = static_cast<std::uint16_t>(left / 8);
  q.top = static_cast<std::uint16_t>(top);
  q.last_column = static_cast<std::uint16_t>(left / 8 + painting.width() / 8 - 1);
  q.last_row = static_cast<std::uint16_t>(top + painting.height() - 1);
  q.layout = test::QkgLayout::rows;
  q.transparent = transparent;
  q.palette = palette;
  q.pixels = painting.pixels();
  return test::write_qkg(q);
}

std::vector<std::uint8_t> to_qk2(const Painting& painting, int x0, int y0, const Palette16& palette,
                                 std::uint8_t transparent) {
  test::Qk2Picture q;
  q.x0 = static_cast<std::uint16_t>(x0);
  q.y0 = static_cast<std::uint16_t>(y0);
  q.width = static_cast<std::uint16_t>(painting.width());
  q.height = static_cast<std::uint16_t>(painting.height());
  q.transparent = transparent;
  for (const test::RgbBytes& c : palette) {
    // Multiplying by 17 maps 0..15 evenly onto 0..255: 9 becomes 153 and 15 becomes 255.
    q.palette.push_back({static_cast<std::uint8_t>(c[0] * 17), static_cast<std::uint8_t>(c[1] * 17),
                         static_cast<std::uint8_t>(c[2] * 17)});
  }
  q.pixels = painting.pixels();
  return test::write_qk2(q);
}

}  // namespace kovra::demo
