/*
 * Loads what a game needs and builds its engine state from it. engine_start gathers everything
 * that can fail in local variables, in the order font table, main archive, second archive, glyph
 * set, and returns the first failure. Only then does it call engine_state_new and move the loaded
 * data in, so a failed start leaves no half-filled state behind. engine_state_new also works
 * alone, for a state without game data.
 */
#include "core/engine/startup.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "core/log/log.h"

namespace kovra {
namespace {

// The error text stays empty because the message for this kind uses only the name.
StartupError archive_not_found(std::string name) {
  return {StartupError::Kind::ARCHIVE_NOT_FOUND, std::move(name), {}};
}

IndexedImage start_background(const GameProfile& profile) {
  IndexedImage image = image_new(profile.screen_width, profile.screen_height);
  std::fill(image.pixels.begin(), image.pixels.end(), profile.background_index);
  image.palette_count = profile.start_palette_count;
  // At most 16 colours are copied, whatever count the profile gives: with a count of 20, entries 0
  // to 15 are set here.
  for (int i = 0; i < profile.start_palette_count && i < 16; ++i) image.palette[i] = profile.start_palette[i];
  return image;
}

// Needs state.profile to be set already, since both pictures take their size from it. The host and
// the progress record are not touched.
void set_start_values(EngineState& state, const EngineStartup& startup) {
  const GameProfile& profile = *state.profile;
  state.background = start_background(profile);
  state.canvas = image_new(profile.screen_width, profile.screen_height);
  state.game_root = startup.game_root;
  state.save_root = startup.save_root;
  state.rng = EngineRng(startup.seed);
  state.start_scn = startup.start_scn;
  // The cap is applied while the value is still unsigned. A level of 4000000000 becomes 16, where
  // casting first would make it negative and let it slip under the cap.
  state.dim_level = static_cast<std::int32_t>(std::min<std::uint32_t>(startup.dim_level, 16));
  state.auto_mode = startup.auto_mode;
  state.all_text_read = startup.all_text_read;
  state.click_finishes_page = startup.click_finishes_page;
  state.transitions = startup.transitions;
  state.background_effects = startup.background_effects;
}

}  // namespace

std::string startup_error_text(const StartupError& error) {
  switch (error.kind) {
    case StartupError::Kind::ARCHIVE_NOT_FOUND:
      return fmt::format("Can't open package {}.", error.name);
    case StartupError::Kind::GLYPH_FILE_MISSING:
      return "Can't open KNJ_ALL.KNJ.";
    case StartupError::Kind::FILE_ERROR:
      // Leaves the switch for the shared return below, which also gives the function a result for
      // a kind value outside the enum's names.
      break;
  }
  return fmt::format("{}: {}", error.name, error.error);
}

std::unique_ptr<EngineState> engine_state_new(const GameProfile& profile, const GameHooks& hooks,
                                              const EngineStartup& startup, HostServices& host,
                                              std::shared_ptr<StepProgress> progress, GamePart game) {
  auto state = std::make_unique<EngineState>();
  // Profile and hooks are kept as plain pointers, so like the host they must outlive the state.
  state->profile = &profile;
  state->hooks = &hooks;
  state->game = std::move(game);
  state->display = display_new(profile.screen_width, profile.screen_height);
  // Must follow the profile assignment above, which it reads through the state.
  set_start_values(*state, startup);
  state->host = &host;
  // A caller without a shared record still gets one, so every reader may rely on it.
  state->progress = progress ? std::move(progress) : std::make_shared<StepProgress>();
  return state;
}

Result<std::unique_ptr<EngineState>, StartupError> engine_start(const GameProfile& profile,
                                                               const GameHooks& hooks,
                                                               const EngineStartup& startup,
                                                               HostServices& host,
                                                               std::shared_ptr<StepProgress> progress) {
  GamePart game = hooks.new_game_part();

  const std::filesystem::path root = startup.game_root;
  auto table = load_font_table(profile.font_table, root);
  if (!table) {
    // The loader's message is "{path}: {system text}"; keep the two apart for the runtime.
    std::string path = (root / profile.font_table).string();
    std::string text = table.error().message;
    // startup_error_text puts the path in front again, so leaving it in the text would show it
    // twice. With path "g/a.tbl", the message "g/a.tbl: not found" is cut to "not found"; a
    // message that starts otherwise is kept whole.
    const std::string prefix = path + ": ";
    if (text.starts_with(prefix)) text.erase(0, prefix.size());
    return Err{StartupError{StartupError::Kind::FILE_ERROR, std::move(path), std::move(text)}};
  }
  FontMap font_map = build_font_map(*table);
  // Glyph 0 never draws: a map of nothing else leaves every text blank.
  if (std::all_of(font_map.begin(), font_map.end(), [](std::uint16_t g) { return g == 0; })) {
    // This is only logged and not returned as an error: start-up goes on, and the game runs with
    // blank text.
    log_fmt(1, "{}: no entry of the font table can be read ({} bytes); no text will be drawn", profile.font_table,
            table->size());
  }

  auto main_archive = open_data_file(root, profile.main_archive);
  if (!main_archive) return Err{archive_not_found(main_archive.error().name)};
  std::optional<VuskPack> second_archive;
  // An empty name in the profile means the game has just one archive. The optional then stays
  // empty, which is how the snapshot tells the two cases apart.
  if (!profile.second_archive.empty()) {
    auto second = open_data_file(root, profile.second_archive);
    if (!second) return Err{archive_not_found(second.error().name)};
    second_archive = std::move(*second);
  }
  // The glyph set is read out of the main archive, so this has to come after the archive is opened
  // and before it is moved into the state.
  auto glyphs = read_glyph_set(*main_archive);
  if (!glyphs) return Err{StartupError{StartupError::Kind::GLYPH_FILE_MISSING, {}, {}}};

  // From here on no step returns an error. The progress pointer and the game part are handed over,
  // so the local ones must not be used again.
  auto state = engine_state_new(profile, hooks, startup, host, std::move(progress), std::move(game));
  state->font_table = std::move(*table);
  // The map was built from the table before the table was moved away in the line above.
  state->font_map = font_map;
  state->main_archive = std::move(*main_archive);
  state->second_archive = std::move(second_archive);
  state->glyphs = std::move(*glyphs);
  return state;
}

}  // namespace kovra
