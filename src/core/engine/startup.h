#pragma once
// Engine start-up: everything one running game needs before its first frame.

#include <memory>
#include <string>

#include "core/engine/engine_state.h"
#include "util/result.h"

namespace kovra {

/// Why start-up failed; the runtime turns it into the engine's error text.
struct StartupError {
  enum class Kind : std::uint8_t { ARCHIVE_NOT_FOUND, GLYPH_FILE_MISSING, FILE_ERROR };
  Kind kind = Kind::FILE_ERROR;
  std::string name;   ///< the archive's name, or the path of a file error
  std::string error;  ///< the system's error text of a file error
};

/// "Can't open package {}.", "Can't open KNJ_ALL.KNJ." or "{path}: {error}".
std::string startup_error_text(const StartupError& error);

/// A new state with every start value (display, background, canvas, points, flags, random
/// generator) around the given game part, without any game data: no font, archives or glyphs.
/// Keeps `host` (which must outlive the state) and `progress` (a fresh record when null).
std::unique_ptr<EngineState> engine_state_new(const GameProfile& profile, const GameHooks& hooks,
                                              const EngineStartup& startup, HostServices& host,
                                              std::shared_ptr<StepProgress> progress, GamePart game);

/// Builds the game part, loads the font table, opens the archives, reads the glyph set, creates the
/// display and every other field with its start value. Makes no host call; keeps `host` (which
/// must outlive the state) and `progress`. Returns the new state, owned by the caller, or the first
/// failure.
Result<std::unique_ptr<EngineState>, StartupError> engine_start(const GameProfile& profile,
                                                               const GameHooks& hooks,
                                                               const EngineStartup& startup,
                                                               HostServices& host,
                                                               std::shared_ptr<StepProgress> progress);

}  // namespace kovra
