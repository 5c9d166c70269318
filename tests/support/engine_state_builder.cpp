/*
 * Gathers the pieces of an engine state through chained setters that only store them, then
 * assembles a new state in build. Since build is const and rewrites the archives from the stored
 * files each time, one builder can make several states. The profile and the hooks are held by
 * pointer, so both must outlive the last build.
 */
#include "support/engine_state_builder.h"

#include <stdexcept>

#include "core/engine/startup.h"
#include "support/fake_game.h"
#include "support/font_writer.h"

namespace kovra::test {

std::vector<PackFile> padded_archive_files(std::vector<PackFile> files) {
  // Filler n holds 16 + n bytes of value n, so two given files gain FILL0.DAT to FILL9.DAT; a list
  // of 12 or more passes unchanged.
  for (std::uint8_t n = 0; files.size() < 12; ++n) {
    files.push_back({"FILL" + std::to_string(n) + ".DAT", std::vector<std::uint8_t>(16u + n, n)});
  }
  return files;
}

VuskPack memory_vuskpack(const std::vector<PackFile>& files) {
  auto pack = vuskpack_open(FileData(build_vuskpack(padded_archive_files(files), random_vusk_key(11))));
  if (!pack) throw std::runtime_error("memory archive refused: " + pack.error().message);
  return std::move(*pack);
}

EngineStateBuilder::EngineStateBuilder(const GameProfile& profile)
    : profile_(&profile), hooks_(&FakeGame::hooks()) {}

EngineStateBuilder& EngineStateBuilder::hooks(const GameHooks& hooks) {
  hooks_ = &hooks;
  return *this;
}

EngineStateBuilder& EngineStateBuilder::startup(EngineStartup startup) {
  startup_ = std::move(startup);
  return *this;
}

EngineStateBuilder& EngineStateBuilder::font_codes(const std::vector<std::uint16_t>& codes) {
  font_table_ = write_font_table(codes);
  return *this;
}

EngineStateBuilder& EngineStateBuilder::glyphs(std::vector<std::uint8_t> glyph_set) {
  glyphs_ = std::move(glyph_set);
  return *this;
}

EngineStateBuilder& EngineStateBuilder::archive(const std::vector<PackFile>& files) {
  archive_ = files;
  return *this;
}

EngineStateBuilder& EngineStateBuilder::second_archive(const std::vector<PackFile>& files) {
  second_archive_ = files;
  return *this;
}

std::unique_ptr<EngineState> EngineStateBuilder::build(HostServices& host) const {
  auto state = engine_state_new(*profile_, *hooks_, startup_, host, nullptr, hooks_->new_game_part());
  state->font_table = font_table_;
  state->font_map = build_font_map(font_table_);
  state->glyphs = glyphs_;
  // An empty main list means no main archive, while a second archive given as an empty list is
  // still written, with 12 fillers.
  if (!archive_.empty()) state->main_archive = memory_vuskpack(archive_);
  if (second_archive_) state->second_archive = memory_vuskpack(*second_archive_);
  return state;
}

}  // namespace kovra::test
