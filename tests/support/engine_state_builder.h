#pragma once
// An engine state built in memory, without a game directory: the font table from codes, the glyph
// set from bytes and the archives from files, each optional.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/engine/engine_state.h"
#include "support/vuskpack_writer.h"

namespace kovra::test {

/// The files followed by filler entries "FILLnn.DAT" up to 12 entries: an archive needs a few
/// records before its key can be found from the directory.
std::vector<PackFile> padded_archive_files(std::vector<PackFile> files);

/// An archive of padded_archive_files(files) in memory, stored with a fixed key. Throws
/// std::runtime_error when the reader refuses it.
VuskPack memory_vuskpack(const std::vector<PackFile>& files);

/// A start-up with transitions and background effects off, so every transition takes one frame.
inline EngineStartup quick_startup() {
  EngineStartup startup;
  startup.transitions = false;
  startup.background_effects = false;
  return startup;
}

class EngineStateBuilder {
 public:
  explicit EngineStateBuilder(const GameProfile& profile);

  /// Default: FakeGame::hooks().
  EngineStateBuilder& hooks(const GameHooks& hooks);
  EngineStateBuilder& startup(EngineStartup startup);
  /// Font table entry j is codes[j] (two bytes, high first); the font map is built from it.
  EngineStateBuilder& font_codes(const std::vector<std::uint16_t>& codes);
  EngineStateBuilder& glyphs(std::vector<std::uint8_t> glyph_set);
  EngineStateBuilder& archive(const std::vector<PackFile>& files);
  EngineStateBuilder& second_archive(const std::vector<PackFile>& files);

  /// A new state with the engine's start values around the given pieces; host must outlive it.
  std::unique_ptr<EngineState> build(HostServices& host) const;

 private:
  const GameProfile* profile_;
  const GameHooks* hooks_;
  EngineStartup startup_;
  std::vector<std::uint8_t> font_table_;
  std::vector<std::uint8_t> glyphs_;
  std::vector<PackFile> archive_;
  std::optional<std::vector<PackFile>> second_archive_;
};

}  // namespace kovra::test
