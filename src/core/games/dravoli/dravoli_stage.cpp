/*
 * Prepares the layers of a scene in memory. Loading a picture fills the engine's background,
 * records its type and number, switches the colour effects off and empties the sprite layer, so
 * sprites have to be loaded after the picture they stand on. dravoli_redraw_layers then lays the
 * sprites over the canvas and recolours the canvas palette according to two words in the game's
 * variables. The sprite layer holds colour numbers only, so sprites take their colours from the
 * palette of the picture beneath.
 */
#include "core/games/dravoli/dravoli_stage.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/encoding/text_codec.h"
#include "core/engine/resources.h"
#include "core/engine/text_output.h"
#include "core/games/dravoli/dravoli_state.h"
#include "core/log/log.h"

namespace kovra {
namespace {

// Each cast keeps the low byte of the shifted value: 0x223355 gives r 0x22, g 0x33, b 0x55.
constexpr Rgb rgb(std::uint32_t v) {
  return Rgb{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// Tested before the number is split; otherwise 254 would mean picture 4 with preset 5.
constexpr std::int32_t WHITE_BACKGROUND = 254;
constexpr std::uint8_t WHITE_INDEX = 4;
// Background 123 is picture 23 with preset 2 (123 / 50 = 2, remainder 23).
constexpr std::int32_t BACKGROUNDS_PER_PRESET = 50;
// These background pictures carry their own palette.
constexpr std::array<std::int32_t, 9> OWN_PALETTE = {33, 34, 38, 39, 40, 41, 42, 43, 49};
// Left edge of each slot. Slot 2 spans columns 160 to 479 and so overlaps the inner halves of
// slots 0 and 1.
constexpr std::array<std::int32_t, 3> SLOT_X = {0, 320, 160};
constexpr std::int32_t SLOT_WIDTH = 320;
// Entry 15 is kept out of the colour effects; the inversion reaches it.
constexpr std::int32_t EFFECT_ENTRIES = 15;
constexpr std::int32_t REVERSE_ENTRIES = 16;
constexpr std::int32_t GLYPH_ADVANCE = 24;

void apply_preset(IndexedImage& image, std::size_t preset) {
  image.palette_count = 16;
  std::copy(DRAVOLI_PALETTE_PRESETS[preset].begin(), DRAVOLI_PALETTE_PRESETS[preset].end(), image.palette.begin());
}

void colour_effects_off(EngineState& state) {
  DravoliVars& vars = dravoli_game(state).vars;
  vars[CHANGE_PALETTE_VAR] = 0;
  vars[REVERSE_PALETTE_VAR] = 0;
}

// The pattern must hold one integer field: "V{:02}.QKG" with 7 gives V07.QKG. Type and number are
// recorded before the load, so they change even when the picture is missing. No preset is applied.
void load_picture(EngineState& state, std::string_view pattern, std::int32_t n, std::uint8_t type) {
  colour_effects_off(state);
  state.bg_type = type;
  state.bg_no = n;
  load_image_into(state, fmt::format(fmt::runtime(pattern), n), state.background);
  dravoli_clear_sprite_layer(state);
}

// The colour an entry gets from effect `effect`; false for an effect this game does not know.
bool effect_colour(std::int32_t effect, Rgb& c) {
  // The weights add up to 256, so the shift by 8 keeps the result within 0..255: white stays 255
  // and pure red becomes 76 * 255 >> 8 = 75. It is taken before the switch because the cases
  // overwrite c.
  const auto lum = static_cast<std::uint8_t>((76 * c.r + 150 * c.g + 30 * c.b) >> 8);
  switch (effect) {
    case 0:
      return true;
    case 1:
      c = {lum, lum, lum};
      return true;
    case 2:
      c = {lum, 0, 0};
      return true;
    case 3:
      c = {0, lum, 0};
      return true;
    case 4:
      c = {0, 0, lum};
      return true;
    case 5:
      c = {static_cast<std::uint8_t>(255 - c.r), static_cast<std::uint8_t>(255 - c.g),
           static_cast<std::uint8_t>(255 - c.b)};
      return true;
    default:
      return false;
  }
}

}  // namespace

// Entry 4 is white in all six, which the plain white background relies on through preset 0.
// Presets 4 and 5 hold the same colours.
const std::array<DravoliPalette, 6> DRAVOLI_PALETTE_PRESETS = {{
    {rgb(0x000000), rgb(0x334433), rgb(0x779988), rgb(0xDDFFCC), rgb(0xFFFFFF), rgb(0x223355), rgb(0x6666BB),
     rgb(0xBBCCFF), rgb(0xFFEE77), rgb(0xFF3344), rgb(0x553322), rgb(0x996655), rgb(0xEE9977), rgb(0xFFBBAA),
     rgb(0xFFDDCC), rgb(0x88AA99)},
    {rgb(0x000000), rgb(0x663322), rgb(0xBB7733), rgb(0xFFCC55), rgb(0xFFFFFF), rgb(0x223355), rgb(0x6666BB),
     rgb(0xBBCCFF), rgb(0xFFEE77), rgb(0xFF3344), rgb(0x553322), rgb(0x996655), rgb(0xEE9977), rgb(0xFFBBAA),
     rgb(0xFFDDCC), rgb(0x88AA99)},
    {rgb(0x000000), rgb(0x332255), rgb(0x444488), rgb(0x6666CC), rgb(0xFFFFFF), rgb(0x223355), rgb(0x6666BB),
     rgb(0xBBCCFF), rgb(0xFFEEAA), rgb(0xDD3377), rgb(0x333355), rgb(0x776688), rgb(0xBB99AA), rgb(0xDDBBFF),
     rgb(0xFFDDFF), rgb(0x6666AA)},
    {rgb(0x000000), rgb(0x334422), rgb(0x778855), rgb(0xEEDD88), rgb(0xFFFFFF), rgb(0x223355), rgb(0x6666BB),
     rgb(0xBBCCFF), rgb(0xFFEE77), rgb(0xFF3344), rgb(0x553322), rgb(0x996655), rgb(0xEE9977), rgb(0xFFBBAA),
     rgb(0xFFDDCC), rgb(0x88AA99)},
    {rgb(0xFF0000), rgb(0xFF0000), rgb(0xFF0000), rgb(0xFF0000), rgb(0xFFFFFF), rgb(0x223355), rgb(0x6666BB),
     rgb(0xBBCCFF), rgb(0xFFEE77), rgb(0xFF3344), rgb(0x553322), rgb(0x996655), rgb(0xEE9977), rgb(0xFFBBAA),
     rgb(0xFFDDCC), rgb(0x88AA99)},
    {rgb(0xFF0000), rgb(0xFF0000), rgb(0xFF0000), rgb(0xFF0000), rgb(0xFFFFFF), rgb(0x223355), rgb(0x6666BB),
     rgb(0xBBCCFF), rgb(0xFFEE77), rgb(0xFF3344), rgb(0x553322), rgb(0x996655), rgb(0xEE9977), rgb(0xFFBBAA),
     rgb(0xFFDDCC), rgb(0x88AA99)},
}};

void dravoli_load_background(EngineState& state, std::int32_t n) {
  colour_effects_off(state);
  state.bg_type = 2;
  state.bg_no = n;
  IndexedImage& bg = state.background;
  if (n == WHITE_BACKGROUND) {
    std::fill(bg.pixels.begin(), bg.pixels.end(), WHITE_INDEX);
    apply_preset(bg, 0);
  } else {
    // The two parts are independent: 150 is the fill byte under preset 3, while 83 is picture 33,
    // which keeps its own palette because OWN_PALETTE is matched against the remainder.
    const std::int32_t e = n % BACKGROUNDS_PER_PRESET;
    const std::int32_t p = n / BACKGROUNDS_PER_PRESET;
    if (e != 0) {
      load_image_into(state, fmt::format("S{:02}.QKG", e), bg);
    } else {
      std::fill(bg.pixels.begin(), bg.pixels.end(), bg.fill);
      bg.palette_count = 0;
      bg.transparent = -1;
    }
    if (std::find(OWN_PALETTE.begin(), OWN_PALETTE.end(), e) == OWN_PALETTE.end()) {
      // Only a log line: numbers 200 to 299 still get preset 4 or 5. From 300 on there is no
      // preset and the palette stays as the branch above left it.
      if (n >= 200) log_fmt(1, "UNKNOWN pal: {}", p);
      if (p >= 0 && p < static_cast<std::int32_t>(DRAVOLI_PALETTE_PRESETS.size())) {
        apply_preset(bg, static_cast<std::size_t>(p));
      }
    }
  }
  dravoli_clear_sprite_layer(state);
}

void dravoli_load_vis(EngineState& state, std::int32_t n) { load_picture(state, "V{:02}.QKG", n, 0); }

void dravoli_load_hvs(EngineState& state, std::int32_t n) { load_picture(state, "H{:02}.QKG", n, 1); }

// Draws over what the layer already holds. Transparent pixels are skipped, so an earlier sprite in
// the slot shows through unless it was cleared first. The file number is hexadecimal: 26 loads
// C1a.QKG.
void dravoli_load_sprite(EngineState& state, std::int32_t n, std::int32_t slot) {
  if (n == DRAVOLI_NO_CHARACTER || slot < 0 || slot > 2) return;
  const auto slot_index = static_cast<std::size_t>(slot);
  state.character_no[slot_index] = n;
  const auto sprite = load_image(state, fmt::format("C{:02x}.QKG", n));
  if (!sprite) return;
  IndexedImage& layer = dravoli_game(state).sprite_layer;
  // The sprite's own offset is added to the slot's edge: slot 1 with x0 = 20 starts at column 340.
  // Pixels are clipped to the layer, not to the slot's band, and 64-bit sums keep large offsets
  // from overflowing.
  const std::int64_t left = std::int64_t{SLOT_X[slot_index]} + sprite->x0;
  for (std::int64_t v = 0; v < sprite->height; ++v) {
    const std::int64_t y = std::int64_t{sprite->y0} + v;
    if (y < 0 || y >= layer.height) continue;
    for (std::int64_t u = 0; u < sprite->width; ++u) {
      const std::int64_t x = left + u;
      const std::uint8_t index = sprite->pixels[static_cast<std::size_t>(v * sprite->width + u)];
      if (x < 0 || x >= layer.width || index == sprite->transparent) continue;
      layer.pixels[static_cast<std::size_t>(y * layer.width + x)] = index;
    }
  }
}

// Clears by columns, so clearing slot 2 also removes what slots 0 and 1 drew in columns 160 to
// 479; their character numbers stay.
void dravoli_clear_sprite(EngineState& state, std::int32_t slot) {
  if (slot < 0) return;
  if (slot >= 3) {
    dravoli_clear_sprite_layer(state);
    return;
  }
  IndexedImage& layer = dravoli_game(state).sprite_layer;
  const auto slot_index = static_cast<std::size_t>(slot);
  const std::int32_t from = std::max(SLOT_X[slot_index], 0);
  const std::int32_t to = std::min(SLOT_X[slot_index] + SLOT_WIDTH, layer.width);
  const auto empty = static_cast<std::uint8_t>(layer.transparent);
  const std::int32_t rows = std::min(layer.height, DRAVOLI_SCREEN_HEIGHT);
  for (std::int32_t y = 0; y < rows && from < to; ++y) {
    auto row = layer.pixels.begin() + static_cast<std::ptrdiff_t>(y) * layer.width;
    std::fill(row + from, row + to, empty);
  }
  state.character_no[slot_index] = DRAVOLI_NO_CHARACTER;
}

// Changes the canvas palette in place, so the canvas needs fresh picture colours before each call;
// a second call on the same palette would undo an inversion.
void dravoli_redraw_layers(EngineState& state) {
  const DravoliGameState& game = dravoli_game(state);
  image_blit_keyed(game.sprite_layer, state.canvas, 0, 0);
  const std::int32_t effect = game.vars[CHANGE_PALETTE_VAR];
  for (std::int32_t i = 0; i < EFFECT_ENTRIES; ++i) {
    Rgb& c = state.canvas.palette[static_cast<std::size_t>(i)];
    if (!effect_colour(effect, c)) log_message(1, "unknown color effect...");
  }
  // Runs after the effect and works on its result: white under effect 2 is (255, 0, 0) and comes
  // out as (0, 255, 255).
  if (game.vars[REVERSE_PALETTE_VAR] != 0) {
    for (std::int32_t i = 0; i < REVERSE_ENTRIES; ++i) {
      Rgb& c = state.canvas.palette[static_cast<std::size_t>(i)];
      c = {static_cast<std::uint8_t>(255 - c.r), static_cast<std::uint8_t>(255 - c.g),
           static_cast<std::uint8_t>(255 - c.b)};
    }
  }
}

void dravoli_draw_euc_text(EngineState& state, std::int32_t x, std::int32_t y, std::string_view text,
                           std::uint8_t colour) {
  const std::string euc = encode_euc_jp(text);
  std::int64_t at = x;
  for_each_euc_pair(as_bytes(euc), [&](std::uint8_t b0, std::uint8_t b1) {
    const std::uint16_t g = glyph_for_code(state.font_map, b0, b1);
    if (g != 0) {
      image_draw_glyph_strips(state.canvas, clip_to_i32(at), y, colour, glyph_bytes(state.glyphs, g));
    }
    // Advances even when no glyph was found, so a missing character leaves a 24-pixel gap and the
    // rest stays aligned: from x = 100 the characters start at 100, 124 and 148.
    at += GLYPH_ADVANCE;
  });
}

}  // namespace kovra
