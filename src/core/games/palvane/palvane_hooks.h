#pragma once
// How palvane plugs into the engine: its profile and its hook table. The game's one public header.

#include "core/engine/engine_state.h"
#include "core/engine/game_profile.h"

namespace kovra {

inline constexpr GameProfile PALVANE_PROFILE{
    .kind = GameKind::PALVANE,
    .name = "palvane",
    .screen_width = 640,
    .screen_height = 480,
    .font_table = "yvfont.tbl",
    .main_archive = "GOSR3DAT.PAK",
    .second_archive = "GOSR3SCN.PAK",
    // Four lower-case hexadecimal digits.
    .scenario_pattern = "{:04x}.SCN",
    .background_index = 0,
    .start_palette_count = 0,
    .start_palette = {},
    .shadow_colour = 232,
    .text_colour = 234,
    .link_colour = 233,
    .glyph_layout = GlyphLayout::ROWS,
    .line_end_cursor = 250,
    .page_end_cursor = 253,
    .commands = COMMANDS_WITHOUT_SAVE,
    .bookmark_size = 274,
    .system_file_size = 341,
    .music_loops = true,
    .preparation_can_end = true,
};

/// A static table; every hook set.
const GameHooks& palvane_game_hooks();

}  // namespace kovra
