/*
 * Runs two weather effects, rain streaks and drifting petals, whose update step changes particle
 * state in the game part and whose draw step composes a fresh picture from it. Drawing puts the
 * background down first, then one weather layer, the sprites and the other layer, and writes the
 * weather colours last because the background copy replaces palette and count. Counts held in the
 * game state are clamped to the slot arrays before they drive a loop. Positions and kinds come
 * from the engine's shared random generator, so the number and order of draws affect what follows.
 */
#include "core/games/palvane/palvane_weather.h"

#include <algorithm>

#include "core/games/palvane/palvane_stage.h"
#include "core/games/palvane/palvane_state.h"

namespace kovra {
namespace {

// The weather owns the eight palette entries 224..231, so the count after writing them is 224 + 8
// = 232.
constexpr std::int32_t WEATHER_PALETTE_FIRST = 224;
constexpr std::int32_t WEATHER_PALETTE_COUNT = 232;
constexpr std::int32_t RAIN_LIFE = 10;
constexpr std::int32_t STREAK_STEPS = 32;
// Eight 16x16 frames of one byte per pixel take 8 * 256 = 2048 bytes; the 8x8 frames start right
// after them.
constexpr std::size_t LARGE_PETAL_FRAMES_BYTES = 2048;

constexpr std::array<Rgb, 8> PETAL_COLOURS = {Rgb{224, 151, 175}, Rgb{224, 152, 191}, Rgb{224, 167, 192},
                                              Rgb{239, 176, 207}, Rgb{239, 191, 223}, Rgb{240, 200, 224},
                                              Rgb{240, 216, 240}, Rgb{255, 231, 255}};

std::int32_t draw(EngineState& state) { return static_cast<std::int32_t>(state.rng.next31()); }

// Clearing the lowest bit makes both coordinates even, so a remainder of 37 becomes 36. The drop's
// life is left alone, and callers must set it.
void place_drop(EngineState& state, RainDrop& drop) {
  drop.x = (draw(state) % PALVANE_SCREEN_WIDTH) & ~1;
  drop.y = (draw(state) % PALVANE_SCREEN_HEIGHT) & ~1;
  drop.layer = draw(state) % 2 == 0 ? 1 : 0;
}

// Takes four draws whichever edge is chosen, so a spawn advances the random sequence by a fixed
// amount. An odd b2 enters from the top, an even one from the left, just outside the screen by the
// petal's size. With b1 = 4, b2 = 1 and b3 = 610 the petal is kind 1, s is 16, and it starts at
// (-6, -16).
void spawn_petal(EngineState& state, Petal& petal) {
  const std::int32_t b1 = draw(state);
  const std::int32_t b2 = draw(state);
  const std::int32_t b3 = draw(state);
  const std::int32_t b4 = draw(state);
  petal.kind = b1 % 3 == 0 ? 2 : 1;
  const std::int32_t s = petal.kind == 2 ? 8 : 16;
  if (b2 % 2 == 1) {
    petal.x = b3 % 600 - s;
    petal.y = -s;
  } else {
    petal.x = -s;
    petal.y = b3 % 440 - s;
  }
  petal.frame = b4 % 8;
}

// Turns a signed count into a loop bound that cannot leave the array: -3 gives 0, and 60 with a
// limit of 50 gives 50.
std::size_t counted(std::int32_t n, std::size_t limit) {
  return std::min(static_cast<std::size_t>(std::max(n, 0)), limit);
}

void write_weather_palette(IndexedImage& canvas, const std::array<Rgb, 8>& colours) {
  for (std::size_t k = 0; k < colours.size(); ++k) canvas.palette[WEATHER_PALETTE_FIRST + k] = colours[k];
  canvas.palette_count = WEATHER_PALETTE_COUNT;
}

// The ramp runs from (143, 199, 255) at k = 0 to (255, 255, 255) at k = 7, the largest k for which
// the sums still fit a byte.
std::array<Rgb, 8> rain_colours() {
  std::array<Rgb, 8> colours{};
  for (std::size_t k = 0; k < colours.size(); ++k) {
    colours[k] = Rgb{static_cast<std::uint8_t>(143 + 16 * k), static_cast<std::uint8_t>(199 + 8 * k), 255};
  }
  return colours;
}

// One petal frame of size s; data byte 0 is transparent, b draws as index b - 33.
void draw_petal(const PalvaneGameState& game, IndexedImage& canvas, const Petal& petal) {
  if (!game.exe_bytes) return;
  const std::int32_t s = petal.kind == 2 ? 8 : 16;
  // Drops a petal with no visible row or column at the left or top; partly visible ones are
  // clipped per pixel below.
  if (petal.x < -(s - 1) || petal.y < -(s - 1)) return;
  const std::vector<std::uint8_t>& exe = *game.exe_bytes;
  // Kind 2 frames are 64 bytes each behind the 2048-byte block: frame 3 starts at 2048 + 192 =
  // 2240 past the sprite offset. The mask keeps the frame number in 0..7.
  const std::uint64_t frame_base =
      game.petal_sprite_offset + (petal.kind == 2
                                      ? LARGE_PETAL_FRAMES_BYTES + 64u * static_cast<std::uint32_t>(petal.frame & 7)
                                      : 256u * static_cast<std::uint32_t>(petal.frame & 7));
  for (std::int32_t v = 0; v < s; ++v) {
    const std::int32_t y = petal.y + v;
    if (y < 0 || y >= canvas.height) continue;
    for (std::int32_t u = 0; u < s; ++u) {
      const std::int32_t x = petal.x + u;
      if (x < 0 || x >= canvas.width) continue;
      const std::uint64_t at = frame_base + static_cast<std::uint64_t>(v * s + u);
      // A frame reaching past the end of the bytes loses just the pixels that are not there.
      if (at >= exe.size() || exe[at] == 0) continue;
      // The cast wraps modulo 256, so byte 1 becomes index 224 and byte 8 becomes 231, the entries
      // holding the petal colours.
      canvas
          .pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas.width) + static_cast<std::size_t>(x)] =
          static_cast<std::uint8_t>(exe[at] - 33);
    }
  }
}

void put_background(EngineState& state) { image_put_on_canvas(state.background, state.canvas, state.canvas.fill); }

}  // namespace

void palvane_rain_init(EngineState& state) {
  PalvaneGameState& game = palvane_game(state);
  game.rain_count = static_cast<std::int32_t>(PALVANE_RAIN_DROPS);
  for (RainDrop& drop : game.rain_drops) {
    place_drop(state, drop);
    // Staggered lives keep the drops from all jumping in the same update.
    drop.life = draw(state) % 10;
  }
}

// A drop does not fall; it stays put until its life runs out and then reappears elsewhere. After a
// reset to 10, the tenth following update moves it again.
std::int32_t palvane_rain_update(EngineState& state) {
  PalvaneGameState& game = palvane_game(state);
  for (std::size_t i = 0; i < counted(game.rain_count, PALVANE_RAIN_DROPS); ++i) {
    RainDrop& drop = game.rain_drops[i];
    drop.life -= 1;
    if (drop.life <= 0) {
      place_drop(state, drop);
      drop.life = RAIN_LIFE;
    }
  }
  return 0;
}

void palvane_draw_rain_streak(IndexedImage& image, std::int32_t x, std::int32_t y) {
  // Shortens the streak at the right and bottom of a 640x480 area: x = 620 leaves 20 steps, and y
  // = 450 then cuts them to 15. A start beyond either edge gives no positive n, so the loop does
  // not run.
  std::int64_t n = x > 608 ? 640 - static_cast<std::int64_t>(x) : STREAK_STEPS;
  if (static_cast<std::int64_t>(y) + 2 * n > 480) n = (480 - static_cast<std::int64_t>(y)) / 2;
  auto plot = [&](std::int64_t px, std::int64_t py, std::uint8_t colour) {
    if (px < 0 || py < 0 || px >= image.width || py >= image.height) return;
    image.pixels[static_cast<std::size_t>(py) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(px)] =
        colour;
  };
  for (std::int64_t j = 0; j < n; ++j) {
    // The shade changes every 8 steps, so a full 32-step streak uses indices 224..227.
    const auto colour = static_cast<std::uint8_t>(WEATHER_PALETTE_FIRST + j / 8);
    plot(x + j, y + 2 * j, colour);
    plot(x + j, y + 2 * j + 1, colour);
  }
}

void palvane_rain_draw(EngineState& state, std::int32_t) {
  PalvaneGameState& game = palvane_game(state);
  const auto drops = game.rain_drops;
  const std::size_t count = counted(game.rain_count, PALVANE_RAIN_DROPS);
  put_background(state);
  for (std::size_t i = 0; i < count; ++i) {
    // Layer 1 goes down before the sprites and so appears behind them; layer 0 follows in front.
    if (drops[i].layer == 1) palvane_draw_rain_streak(state.canvas, drops[i].x, drops[i].y);
  }
  palvane_draw_sprites(state);
  for (std::size_t i = 0; i < count; ++i) {
    if (drops[i].layer == 0) palvane_draw_rain_streak(state.canvas, drops[i].x, drops[i].y);
  }
  write_weather_palette(state.canvas, rain_colours());
}

std::int32_t palvane_sakura_update(EngineState& state) {
  PalvaneGameState& game = palvane_game(state);
  // Adds at most one petal per update, so the petals build up gradually to petal_max.
  if (game.petal_live < game.petal_max) {
    Petal fresh;
    spawn_petal(state, fresh);
    // The bound keeps the index within the 50 slots; the live count may still rise to a larger
    // petal_max, which the clamp in the loops absorbs.
    if (game.petal_live <= 49) game.petals[static_cast<std::size_t>(std::max(game.petal_live, 0))] = fresh;
    game.petal_live += 1;
  }
  for (std::size_t i = 0; i < counted(game.petal_live, PALVANE_PETALS); ++i) {
    Petal& petal = game.petals[i];
    if (petal.kind == 0) continue;
    // The 16-pixel kind moves faster than the 8-pixel one and is drawn in front of the sprites,
    // which gives depth. A petal spawned above moves in this same update, so it is already partly
    // on screen when first drawn.
    petal.x += petal.kind == 1 ? 10 : 4;
    petal.y += petal.kind == 1 ? 4 : 2;
    petal.frame = (petal.frame + 1) % 8;
    // A petal leaving at the right or bottom is reborn in its own slot, so the live count does not
    // change.
    if (petal.x > 639 || petal.y > 479) spawn_petal(state, petal);
  }
  return 0;
}

void palvane_sakura_draw(EngineState& state, std::int32_t) {
  PalvaneGameState& game = palvane_game(state);
  const auto petals = game.petals;
  const std::size_t count = counted(game.petal_live, PALVANE_PETALS);
  put_background(state);
  for (std::size_t i = 0; i < count; ++i) {
    if (petals[i].kind == 2) draw_petal(game, state.canvas, petals[i]);
  }
  palvane_draw_sprites(state);
  for (std::size_t i = 0; i < count; ++i) {
    if (petals[i].kind == 1) draw_petal(game, state.canvas, petals[i]);
  }
  write_weather_palette(state.canvas, PETAL_COLOURS);
}

void palvane_sakura_scatter(EngineState& state, std::int32_t n) {
  PalvaneGameState& game = palvane_game(state);
  game.petal_max = n;
  game.petal_live = n;
  for (std::size_t k = 0; k < counted(n, PALVANE_PETALS); ++k) {
    Petal& petal = game.petals[k];
    petal.kind = draw(state) % 3 == 0 ? 2 : 1;
    // This result is discarded, but the draw still advances the random sequence, making five draws
    // per petal.
    draw(state);
    petal.x = draw(state) % PALVANE_SCREEN_WIDTH;
    petal.y = draw(state) % PALVANE_SCREEN_HEIGHT;
    petal.frame = draw(state) % 8;
  }
}

// Only selects the effect; how many petals there are and where they lie stays as
// palvane_sakura_scatter or palvane_keep_petals left it.
void palvane_start_petals(EngineState& state) {
  state.frame_effect = PALVANE_SAKURA_EFFECT;
  state.wave_phase = 0;
}

void palvane_keep_petals(EngineState& state, std::int32_t count) {
  PalvaneGameState& game = palvane_game(state);
  if (game.petal_live > count) game.petal_live = count;
  // Must read the old petal_max before it is replaced below. Going from 10 to 20 resets slots
  // 10..19, and later updates add petals one at a time.
  for (std::int32_t k = std::max(game.petal_max, 0); k < count && k < static_cast<std::int32_t>(PALVANE_PETALS); ++k) {
    game.petals[static_cast<std::size_t>(k)] = Petal{};
  }
  game.petal_max = count;
}

}  // namespace kovra
