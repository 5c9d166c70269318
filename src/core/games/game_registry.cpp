#include "core/games/game_registry.h"

#include "core/games/dravoli_hooks.h"
#include "core/games/mirelo/mirelo_hooks.h"
#include "core/games/palvane_hooks.h"

namespace kovra {
namespace {

constexpr GameHooks PALVANE_HOOKS{
    .new_game_part = palvane_game_state_new,
    .prepare = palvane_load_startup_resources,
    .logo = palvane_logo,
    .opening_and_title = palvane_opening_and_title,
    .title = palvane_title,
    .run_block = palvane_run_block,
    .load_background = palvane_load_background,
    .redraw_layers = palvane_draw_sprites,
    .host_command = palvane_host_command,
    .ingame_menu = palvane_ingame_menu,
    .show_backlog_page = palvane_show_backlog_page,
    .state_digest = palvane_state_digest,
    .decode_bookmark = decode_palvane_bookmark,
};

}  // namespace

const GameHooks& game_hooks(GameKind kind) {
  switch (kind) {
    case GameKind::DRAVOLI:
      return dravoli_game_hooks();
    case GameKind::PALVANE:
      return PALVANE_HOOKS;
    case GameKind::MIRELO:
      break;
  }
  return mirelo_game_hooks();
}

}  // namespace kovra
