/*
 * Loads scene pictures, character sprites and an overlay into the engine state and draws them, and
 * text, on the canvas. A picture loader records the picture's type and number, fills the
 * background and drops the characters and overlay, so sprites have to be loaded after it. Sprite
 * loading claims one of two places in `drawn_slots`, and the sprite draw walks those places,
 * appending each character's colours to the canvas palette. The background number also picks the
 * colour variant of the characters, which ties the two loads together at draw time.
 */
#include "core/games/palvane/palvane_stage.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

#include "core/encoding/text_codec.h"
#include "core/engine/resources.h"
#include "core/formats/font.h"
#include "core/games/palvane/palvane_state.h"

namespace kovra {
namespace {

// Left edge by slot number: slot 2 stands between slots 0 and 1.
constexpr std::array<std::int32_t, 3> SLOT_X = {0, 320, 160};
constexpr std::int64_t PALETTE_RECORD = 720;
// One variant is 48 colours of 3 bytes, and a 720-byte record holds five of them.
constexpr std::int64_t PALETTE_VARIANT = 144;
constexpr std::int32_t CHARACTER_COLOURS = 48;

void clear_background(EngineState& state) { image_clear_canvas(state.background); }

// Steps 1 to 3 of every picture load from a file.
void load_picture_file(EngineState& state, const std::string& name) {
  // Moving the request into `tint` and clearing it makes it count for one file load; the next load
  // is untinted unless asked again. Pictures made without a file leave both flags alone.
  state.tint = state.tint_request;
  state.tint_request = false;
  load_image_into(state, name, state.background);
  palvane_drop_characters(state);
}

bool alt_pictures(const EngineState& state) { return (palvane_game(state).vars[ALT_PICTURE_VAR] & 1) != 0; }

void copy_character_colours(IndexedImage& canvas, const std::vector<std::uint8_t>& palettes, std::int64_t g,
                            std::int32_t a) {
  // An offset equal to the table size passes here, but the loop then skips every colour. Colours
  // past either end are dropped one by one, leaving those canvas entries as they were.
  if (g < 0 || g > static_cast<std::int64_t>(palettes.size())) return;
  for (std::int32_t i = 0; i < CHARACTER_COLOURS; ++i) {
    const std::int64_t entry = static_cast<std::int64_t>(a) + i;
    const std::int64_t at = g + 3 * static_cast<std::int64_t>(i);
    if (entry < 0 || entry >= PALETTE_SIZE) continue;
    if (at + 2 >= static_cast<std::int64_t>(palettes.size())) continue;
    const auto u = static_cast<std::size_t>(at);
    canvas.palette[static_cast<std::size_t>(entry)] = Rgb{palettes[u], palettes[u + 1], palettes[u + 2]};
  }
}

void draw_overlay(IndexedImage& canvas, const IndexedImage& overlay, std::int32_t level, std::int32_t a) {
  const std::int32_t b = overlay.palette_count;
  for (std::int32_t i = 0; i < std::min(b, PALETTE_SIZE); ++i) {
    const std::int64_t entry = static_cast<std::int64_t>(a) + i;
    if (entry >= 0 && entry < PALETTE_SIZE) {
      canvas.palette[static_cast<std::size_t>(entry)] = overlay.palette[static_cast<std::size_t>(i)];
    }
  }
  // The overlay's colours went in from entry `a`, so the same offset goes to the blit.
  image_dissolve_blit(overlay, canvas, 0, 0, level, a);
  canvas.palette_count = a + std::max(b, 0);
}

}  // namespace

std::string palvane_background_name(std::int32_t n) {
  const std::int32_t d = n / 50;
  // Each letter covers fifty numbers: 123 gives d = 2 and "S23N.QK2". Division truncates toward
  // zero, so -49 still gives d = 0, while -50 would index before the letters; such numbers and
  // those from 200 up get the bare name.
  if (n >= -49 && d <= 3) return fmt::format("S{:02}{}.QK2", n % 50, "DENX"[d]);
  return fmt::format("S{:02}", n % 50);
}

void palvane_load_vis(EngineState& state, std::int32_t n) {
  state.bg_type = 0;
  state.bg_no = n;
  if (n == 0) {
    clear_background(state);
    palvane_drop_characters(state);
    return;
  }
  std::int32_t picture = n;
  // Only the file changes: `bg_no` keeps the number asked for.
  if ((picture == 0x11 || picture == 0x13) && alt_pictures(state)) picture = 0x12;
  load_picture_file(state, fmt::format("V{:02x}.QK2", picture));
}

void palvane_load_hvs(EngineState& state, std::int32_t n) {
  state.bg_type = 1;
  state.bg_no = n;
  load_picture_file(state, fmt::format("H{:02x}.QK2", n));
}

void palvane_load_background(EngineState& state, std::int32_t n) {
  state.bg_type = 2;
  state.bg_no = n;
  if (n == PALVANE_WHITE_BACKGROUND) {
    IndexedImage& bg = state.background;
    bg.palette_count = 1;
    bg.palette[0] = Rgb{255, 255, 255};
    std::fill(bg.pixels.begin(), bg.pixels.end(), std::uint8_t{0});
    palvane_drop_characters(state);
    return;
  }
  if (n == 0) {
    clear_background(state);
    palvane_drop_characters(state);
    return;
  }
  load_picture_file(state, palvane_background_name(n));
}

void palvane_drop_characters(EngineState& state) {
  PalvaneGameState& game = palvane_game(state);
  game.overlay_image.reset();
  for (auto& image : game.character_images) image.reset();
  state.character_no = {PALVANE_NO_CHARACTER, PALVANE_NO_CHARACTER, PALVANE_NO_CHARACTER};
  game.drawn_slots = {-1, -1};
}

void palvane_load_sprite(EngineState& state, std::uint32_t code, std::int32_t slot) {
  // Tested before the slot range, because an erase with slot 3 or above clears all three slots.
  if (code == PALVANE_ERASE_CHARACTER) {
    palvane_clear_sprite_area(state, slot);
    return;
  }
  PalvaneGameState& game = palvane_game(state);
  if (code < 256) {
    // Short codes move to record 1 of the colour table: 0x05 becomes 0x105, or 0x185 with the
    // alternative pictures on.
    code |= 0x100;
    if (alt_pictures(state)) code |= 0x80;
  }
  if (slot < 0 || slot >= 3) return;
  const auto s = static_cast<std::size_t>(slot);
  game.character_images[s] = load_image(state, fmt::format("C{:04x}.QK2", code));
  auto& drawn = game.drawn_slots;
  // A slot that already has a place keeps it, so reloading it changes neither draw order nor
  // palette order. A third slot still gets its image and number stored but is not drawn.
  if (drawn[0] != slot && drawn[1] != slot) {
    if (drawn[0] < 0) {
      drawn[0] = slot;
    } else if (drawn[1] < 0) {
      drawn[1] = slot;
    } else {
      // Only two characters fit the palette; the game itself warned on its console.
      std::fputs(fmt::format("warning: can't load 3 characters (scn {} blk {}, pos {}, colflag ({}, {}))\n", state.scn,
                             state.blk, slot, drawn[0], drawn[1])
                     .c_str(),
                 stderr);
    }
  }
  state.character_no[s] = static_cast<std::int32_t>(code);
}

void palvane_clear_sprite_area(EngineState& state, std::int32_t slot) {
  if (slot < 0) return;
  PalvaneGameState& game = palvane_game(state);
  auto clear_one = [&](std::int32_t s) {
    game.character_images[static_cast<std::size_t>(s)].reset();
    for (std::int32_t& d : game.drawn_slots) {
      // Frees the place for the next slot loaded.
      if (d == s) d = -1;
    }
    state.character_no[static_cast<std::size_t>(s)] = PALVANE_NO_CHARACTER;
  };
  if (slot < 3) {
    clear_one(slot);
    return;
  }
  for (std::int32_t s = 0; s < 3; ++s) clear_one(s);
  game.drawn_slots = {-1, -1};
}

void palvane_draw_sprites(EngineState& state) {
  PalvaneGameState& game = palvane_game(state);
  IndexedImage& canvas = state.canvas;
  // The first free palette entry. The background's colours must already be counted here, and a
  // second call without resetting the count appends after the first. With 150 colours, two
  // characters take 150 to 197 and 198 to 245.
  std::int32_t a = canvas.palette_count;
  if (game.overlay_image) {
    draw_overlay(canvas, *game.overlay_image, game.overlay_level, a);
    // An overlay replaces the characters for this draw; they stay loaded.
    return;
  }
  for (std::int32_t slot : game.drawn_slots) {
    if (slot < 0 || slot > 2) continue;
    const auto s = static_cast<std::size_t>(slot);
    if (!game.character_images[s]) continue;
    const std::int64_t code = state.character_no[s];
    // Code 0x185 over background 123 gives 1 * 720 + 2 * 144 = 1008.
    const std::int64_t g = (code >> 8) * PALETTE_RECORD + static_cast<std::int64_t>(state.bg_no / 50) * PALETTE_VARIANT;
    copy_character_colours(canvas, game.character_palettes, g, a);
    image_blit_offset(*game.character_images[s], canvas, SLOT_X[s], 0, a);
    a += CHARACTER_COLOURS;
    canvas.palette_count = a;
  }
}

void palvane_draw_euc_text(EngineState& state, std::int32_t x, std::int32_t y, std::string_view utf8,
                           std::uint8_t colour) {
  const std::string euc = encode_euc_jp(utf8);
  // Bytes are taken in pairs, so the text should encode to two-byte characters only; a single-byte
  // one would shift the pairing of all that follow.
  for (std::size_t i = 0; i < euc.size() && euc[i] != 0; i += 2) {
    const auto b0 = static_cast<std::uint8_t>(euc[i]);
    const auto b1 = i + 1 < euc.size() ? static_cast<std::uint8_t>(euc[i + 1]) : std::uint8_t{0};
    // Numbers the 94 by 94 grid from 0: bytes A1 A1 give 33 * 94 + 33 - 3135 = 0, and A4 A2 give
    // 283.
    std::int32_t index = (b0 & 0x7F) * 94 + (b1 & 0x7F) - 3135;
    if (index < 1) index = 0;
    const std::uint32_t glyph =
        static_cast<std::size_t>(index) < state.font_map.size() ? state.font_map[static_cast<std::size_t>(index)] : 0;
    // Glyph 0, whether from the map or from an index past its end, is drawn as glyph 1.
    image_draw_glyph_rows(state.canvas, x, y, colour, glyph_bytes(state.glyphs, std::max(glyph, 1u)));
    x += 24;
  }
}

}  // namespace kovra
