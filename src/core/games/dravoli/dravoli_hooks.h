#pragma once
// How dravoli plugs into the engine: its profile and its hook table. The game's one public header.

#include "core/engine/engine_state.h"
#include "core/engine/game_profile.h"

namespace kovra {

inline constexpr GameProfile DRAVOLI_PROFILE{
    .kind = GameKind::DRAVOLI,
    .name = "dravoli",
    .screen_width = 640,
    .screen_height = 400,
    .font_table = "dvkfont.tbl",
    .main_archive = "KEB2DATA.PAK",
    .second_archive = "",
    .scenario_pattern = "{:03}.scn",
    .background_index = 0,
    .start_palette_count = 16,
    .start_palette = {{{0x00, 0x00, 0x00}, {0x33, 0x44, 0x33}, {0x77, 0x99, 0x88}, {0xDD, 0xFF, 0xCC},
                       {0xFF, 0xFF, 0xFF}, {0x22, 0x33, 0x55}, {0x66, 0x66, 0xBB}, {0xBB, 0xCC, 0xFF},
                       {0xFF, 0xEE, 0x77}, {0xFF, 0x33, 0x44}, {0x55, 0x33, 0x22}, {0x99, 0x66, 0x55},
                       {0xEE, 0x99, 0x77}, {0xFF, 0xBB, 0xAA}, {0xFF, 0xDD, 0xCC}, {0x88, 0xAA, 0x99}}},
    .shadow_colour = 0,
    .text_colour = 16,
    .link_colour = 17,
    .glyph_layout = GlyphLayout::STRIPS,
    .line_end_cursor = 223,
    .page_end_cursor = 226,
    .commands = COMMANDS_WITH_SAVE,
    .bookmark_size = 286,
    .system_file_size = 0,
    .music_loops = false,
    .preparation_can_end = false,
};

/// A static table; every hook set.
const GameHooks& dravoli_game_hooks();

}  // namespace kovra
