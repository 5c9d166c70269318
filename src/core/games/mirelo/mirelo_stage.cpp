/*
 * Loads pictures and sprites into the game's layers and draws text into the canvas. The three
 * picture loaders record type and number, replace the background and then empty the sprite layer,
 * so sprites have to be loaded after the picture they stand on. Sprites collect in a layer of
 * their own, which mirelo_redraw_layers lays over the canvas. The recorded background and
 * character numbers are what a saved scene is rebuilt from, so they hold the script's numbers even
 * where another file is drawn.
 */
#include "core/games/mirelo/mirelo_stage.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>

#include "core/encoding/text_codec.h"
#include "core/engine/resources.h"
#include "core/engine/text_output.h"
#include "core/games/mirelo/mirelo_hooks.h"
#include "core/games/mirelo/mirelo_state.h"

namespace kovra {
namespace {

// The entry {32, 31, 5} means that background 32 reads KEB_S31.QKG and takes colour set 5. The set
// numbers index BACKGROUND_COLOURS and have to stay within 0 to 8.
struct BackgroundSubstitute {
  std::uint32_t background;
  std::uint32_t file;
  std::uint8_t colour_set;
};

// Backgrounds drawn from another background's file with palette entries 0-3 replaced.
constexpr std::array<BackgroundSubstitute, 23> BACKGROUND_TABLE = {{
    {4, 2, 8},   {5, 2, 4},   {6, 3, 8},   {32, 31, 5}, {33, 31, 7}, {35, 34, 5},
    {36, 34, 7}, {38, 11, 1}, {41, 15, 1}, {42, 15, 0}, {43, 10, 1}, {44, 10, 4},
    {45, 30, 1}, {46, 30, 3}, {47, 22, 1}, {48, 22, 4}, {49, 12, 1}, {50, 12, 4},
    {51, 24, 1}, {52, 24, 2}, {53, 12, 6}, {54, 18, 1}, {55, 19, 1},
}};

constexpr std::array<std::array<Rgb, 4>, 9> BACKGROUND_COLOURS = {{
    {{{0, 0, 0}, {102, 85, 34}, {136, 136, 68}, {187, 204, 136}}},
    {{{0, 0, 0}, {119, 68, 51}, {204, 136, 68}, {238, 204, 85}}},
    {{{0, 0, 0}, {34, 68, 102}, {85, 136, 187}, {187, 204, 255}}},
    {{{0, 0, 0}, {0, 34, 51}, {0, 68, 85}, {0, 136, 153}}},
    {{{0, 0, 0}, {51, 51, 85}, {48, 80, 136}, {119, 136, 187}}},
    {{{0, 0, 0}, {187, 0, 0}, {255, 85, 0}, {255, 119, 0}}},
    {{{0, 0, 0}, {0, 0, 17}, {0, 0, 68}, {17, 34, 102}}},
    {{{0, 0, 0}, {34, 34, 119}, {68, 85, 187}, {119, 119, 255}}},
    {{{0, 0, 0}, {119, 51, 51}, {170, 102, 51}, {255, 187, 102}}},
}};

// Event picture 21 is file 2 shown in these colours.
constexpr std::int32_t ALTERNATIVE_VIS = 21;
constexpr std::int32_t ALTERNATIVE_VIS_FILE = 2;
constexpr std::array<Rgb, 16> ALTERNATIVE_VIS_PALETTE = {{
    {0, 0, 0},       {102, 68, 153},  {170, 102, 170}, {204, 170, 238},
    {255, 255, 255}, {255, 221, 238}, {17, 0, 17},     {238, 187, 136},
    {17, 0, 51},     {102, 136, 187}, {119, 102, 204}, {170, 153, 255},
    {221, 221, 255}, {17, 0, 85},     {255, 204, 221}, {255, 0, 0},
}};

// The sprite that means "no change" in the scripts (hexadecimal pair 99).
constexpr std::int32_t SPRITE_NONE = 153;

struct SpritePosition {
  std::size_t slot;
  std::int32_t x_offset;
};

// Left is slot 0 at column 0, right is slot 1 at 320 and centre is slot 2 at 160. Any other
// position value counts as left.
SpritePosition sprite_position(std::int32_t position) {
  switch (position) {
    case 'r':
    case 'R':
      return {1, 320};
    case 'c':
    case 'C':
      return {2, 160};
    default:
      return {0, 0};
  }
}

void set_palette(IndexedImage& image, const std::array<Rgb, 16>& colours) {
  image.palette_count = 16;
  std::copy(colours.begin(), colours.end(), image.palette.begin());
}

// Every picture load starts from an empty background, so a missing file leaves nothing behind.
void load_into_background(EngineState& state, std::string_view name) {
  state.background = IndexedImage{};
  load_image_into(state, name, state.background);
}

// Columns [from, to) of every layer row (at most 400) set to the layer's transparent index.
void clear_band(IndexedImage& layer, std::int32_t from, std::int32_t to) {
  // Rows and columns are both limited to the layer's real size, so a layer smaller than the
  // screen, or an empty one, isn't written past its end.
  const std::int32_t rows = std::min(layer.height, MIRELO_SCREEN_HEIGHT);
  const std::int32_t end = std::min(layer.width, to);
  // The caller relies on the layer's transparent index having been set by
  // mirelo_clear_sprite_layer. Pixels with that index are left out by the keyed blit.
  const auto empty = static_cast<std::uint8_t>(layer.transparent);
  for (std::int32_t y = 0; y < rows; ++y) {
    for (std::int32_t x = from; x < end; ++x) {
      layer.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(layer.width) +
                   static_cast<std::size_t>(x)] = empty;
    }
  }
}

std::optional<BackgroundSubstitute> substitute_for(std::uint32_t n) {
  for (const BackgroundSubstitute& entry : BACKGROUND_TABLE) {
    if (entry.background == n) return entry;
  }
  return std::nullopt;
}

}  // namespace

// Resets the character slots along with the pixels, so the state doesn't list sprites that are no
// longer in the layer.
void mirelo_clear_sprite_layer(EngineState& state) {
  IndexedImage& layer = mirelo_game(state).sprite_layer;
  layer.transparent = MIRELO_SPRITE_EMPTY;
  layer.palette_count = 15;
  std::fill(layer.pixels.begin(), layer.pixels.end(), MIRELO_SPRITE_EMPTY);
  state.character_no = {MIRELO_NO_CHARACTER, MIRELO_NO_CHARACTER, MIRELO_NO_CHARACTER};
}

void mirelo_load_background(EngineState& state, std::uint32_t n) {
  state.bg_type = 2;
  state.bg_no = static_cast<std::int32_t>(n);
  if (n == 0) {
    IndexedImage& bg = state.background;
    // Only existing pixels are overwritten, so the blank picture keeps the size of the background
    // before it. Palette and transparency are reset too, since the previous picture's values would
    // otherwise remain.
    std::fill(bg.pixels.begin(), bg.pixels.end(), bg.fill);
    bg.transparent = -1;
    set_palette(bg, MIRELO_PROFILE.start_palette);
  } else {
    const auto substitute = substitute_for(n);
    load_into_background(state, fmt::format("KEB_S{:02}.QKG", substitute ? substitute->file : n));
    if (substitute) {
      const auto& colours = BACKGROUND_COLOURS[substitute->colour_set];
      // Has to follow the load, which brings the file's own palette. Only entries 0 to 3 are
      // replaced, and the rest keep the file's colours.
      std::copy(colours.begin(), colours.end(), state.background.palette.begin());
    }
  }
  mirelo_clear_sprite_layer(state);
}

void mirelo_load_vis(EngineState& state, std::int32_t n) {
  state.bg_type = 0;
  state.bg_no = n;
  // Number 21 is recorded as 21 although VIS02.QKG is read, so restoring a saved scene comes
  // through this branch again and gets the same colours.
  if (n == ALTERNATIVE_VIS) {
    load_into_background(state, fmt::format("VIS{:02}.QKG", ALTERNATIVE_VIS_FILE));
    set_palette(state.background, ALTERNATIVE_VIS_PALETTE);
  } else {
    load_into_background(state, fmt::format("VIS{:02}.QKG", n));
  }
  mirelo_clear_sprite_layer(state);
}

void mirelo_load_hvs(EngineState& state, std::int32_t n) {
  state.bg_type = 1;
  state.bg_no = n;
  load_into_background(state, fmt::format("HVS{:02}.QKG", n));
  mirelo_clear_sprite_layer(state);
}

void mirelo_load_sprite(EngineState& state, std::int32_t n, std::int32_t position) {
  // Returns before the slot is written, so both the layer and the recorded character stay as they
  // are.
  if (n == SPRITE_NONE) return;
  const SpritePosition where = sprite_position(position);
  // The number is written in hexadecimal, so 10 becomes KEB_C0a.QKG. The sprite is laid over what
  // the layer already holds, without clearing its area first.
  if (const auto sprite = load_image(state, fmt::format("KEB_C{:02x}.QKG", n))) {
    // Sprite pixels are indices into the background's palette; the sprite's own palette is unused.
    image_blit_keyed(*sprite, mirelo_game(state).sprite_layer, where.x_offset, 0);
  }
  // Recorded even when the picture could not be loaded, so the slot follows the script and not the
  // file.
  state.character_no[where.slot] = n;
}

// With a width of 640, left clears columns 0-319, right 320-639 and centre 160-479. The centre
// band overlaps both halves, yet each case resets only its own slot. Any other position empties
// the whole layer and all three slots.
void mirelo_clear_sprite_area(EngineState& state, std::uint32_t position) {
  IndexedImage& layer = mirelo_game(state).sprite_layer;
  const std::int32_t width = state.profile->screen_width;
  switch (position) {
    case 'c':
    case 'C':
      clear_band(layer, width / 4, 3 * width / 4);
      state.character_no[2] = MIRELO_NO_CHARACTER;
      break;
    case 'l':
    case 'L':
      clear_band(layer, 0, width / 2);
      state.character_no[0] = MIRELO_NO_CHARACTER;
      break;
    case 'r':
    case 'R':
      clear_band(layer, width / 2, width);
      state.character_no[1] = MIRELO_NO_CHARACTER;
      break;
    default:
      mirelo_clear_sprite_layer(state);
      break;
  }
}

// Converts the text to EUC-JP and reads it two bytes at a time, which is why it has to consist of
// two-byte characters. A zero lead byte ends the text, and a missing second byte counts as 0.
void mirelo_draw_euc_text(EngineState& state, std::int32_t x, std::int32_t y, std::string_view text,
                          std::uint8_t colour) {
  const std::string euc = encode_euc_jp(text);
  const auto bytes = as_bytes(euc);
  // Kept in 64 bits so that a long text can't overflow the column; the value is clipped to 32 bits
  // only for drawing.
  std::int64_t at = x;
  for (std::size_t i = 0; i < bytes.size() && bytes[i] != 0; i += 2) {
    const std::uint8_t b0 = bytes[i];
    const std::uint8_t b1 = i + 1 < bytes.size() ? bytes[i + 1] : std::uint8_t{0};
    // Strips the high bits and numbers the cells in rows of 94. The first pair, A1 A1, gives 33 x
    // 94 + 33 - 3135 = 0, and B0 A1 gives 48 x 94 + 33 - 3135 = 1410, the start of the sixteenth
    // row.
    const std::int32_t index = (b0 & 0x7F) * 94 + (b1 & 0x7F) - 3135;
    const std::size_t cell = index < 0 ? 0 : static_cast<std::size_t>(index);
    const std::uint32_t g = cell < state.font_map.size() ? state.font_map[cell] : 0;
    // Glyph 0 means there is nothing to draw, also for a cell beyond the font map. The column
    // still moves on by 24, so a missing character leaves a gap.
    if (g != 0) {
      image_draw_glyph_strips(state.canvas, clip_to_i32(at), y,
                              colour, glyph_bytes(state.glyphs, g));
    }
    at += 24;
  }
}

// Pixels with the layer's transparent index leave the canvas as it is, so the background has to be
// on the canvas before this call.
void mirelo_redraw_layers(EngineState& state) {
  image_blit_keyed(mirelo_game(state).sprite_layer, state.canvas, 0, 0);
}

}  // namespace kovra
