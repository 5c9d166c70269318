#pragma once
// How mirelo plugs into the engine: its profile and its hook table. The game's one public header.

#include "core/engine/engine_state.h"
#include "core/engine/game_profile.h"

namespace kovra {

inline constexpr GameProfile MIRELO_PROFILE{
    .kind = GameKind::MIRELO,
    .name = "mirelo",
    .screen_width = 640,
    .screen_height = 400,
    .font_table = "mrqfont.tbl",
    .main_archive = "KEB_DATA.PAK",
    .second_archive = "",
    .scenario_pattern = "scn{:03}.dat",
    .background_index = 15,
    .start_palette_count = 16,
    .start_palette = {{{0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00},
                       {0xFF, 0xFF, 0xFF}, {0x33, 0x44, 0x44}, {0x22, 0x77, 0x77}, {0xAA, 0xBB, 0xFF},
                       {0x77, 0x88, 0xEE}, {0xFF, 0xFF, 0xAA}, {0xEE, 0x00, 0x33}, {0x66, 0x33, 0x33},
                       {0xBB, 0x77, 0x55}, {0xFF, 0xBB, 0xBB}, {0xFF, 0xDD, 0xDD}, {0xFF, 0xFF, 0xFF}}},
    .shadow_colour = 0,
    .text_colour = 16,
    .link_colour = 17,
    .glyph_layout = GlyphLayout::STRIPS,
    .line_end_cursor = 102,
    .page_end_cursor = 103,
    .commands = COMMANDS_WITH_SAVE,
    .bookmark_size = 232,
    .system_file_size = 0,
    .music_loops = false,
    .preparation_can_end = false,
};

/// A static table; every hook set.
const GameHooks& mirelo_game_hooks();

}  // namespace kovra
