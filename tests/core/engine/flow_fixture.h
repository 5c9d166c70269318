#pragma once
// Shared set-up of the wait, backlog and timeline tests: a FakeHost, the FakeGame with its
// right-click menu and backlog page replaced by the test's, and an engine state built in memory
// with a glyph set whose wait-cursor glyphs are solid squares.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/engine/engine_state.h"
#include "support/engine_state_builder.h"
#include "support/fake_game.h"
#include "support/fake_host.h"

namespace kovra::test {

class FlowFixture : public ::testing::Test {
 protected:
  FlowFixture() { live_ = this; }
  ~FlowFixture() override { live_ = nullptr; }

  /// Builds the state for a game profile; the archive holds `files`.
  EngineState& build(const GameProfile& profile, EngineStartup startup = {},
                     const std::vector<PackFile>& files = {}) {
    hooks_ = FakeGame::hooks();
    hooks_.ingame_menu = [] { return live_->next_menu(); };
    hooks_.show_backlog_page = [](EngineState& s, std::int32_t entry) { return live_->backlog_page(s, entry); };
    EngineStateBuilder builder(profile);
    builder.hooks(hooks_).startup(std::move(startup)).glyphs(solid_glyph_set(profile));
    if (!files.empty()) builder.archive(files);
    state_ = builder.build(host);
    // The waits run as if scenario 0, block 0 were playing: leaving the backlog reloads that block,
    // which needs no file once it counts as loaded.
    state_->scenario_loaded = true;
    // Distinct colours for the text and its shadow, so a drawn glyph shows on the black canvas.
    state_->canvas.palette_count = 256;
    for (int i = 1; i < 256; ++i) {
      state_->canvas.palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i), 0x40, 0x80};
    }
    return *state_;
  }

  /// Glyph numbers 1..255: the game's two wait-cursor glyphs solid, every other glyph empty.
  static std::vector<std::uint8_t> solid_glyph_set(const GameProfile& profile) {
    std::vector<std::uint8_t> set(255 * 72, 0);
    for (std::uint32_t g : {profile.line_end_cursor, profile.page_end_cursor}) {
      std::fill_n(set.begin() + static_cast<std::ptrdiff_t>((g - 1) * 72), 72, std::uint8_t{0xFF});
    }
    return set;
  }

  std::shared_ptr<Menu> next_menu() {
    calls.push_back("ingame_menu");
    return make_menu ? make_menu() : std::make_shared<Menu>();
  }

  FlowCode backlog_page(EngineState& s, std::int32_t entry) {
    calls.push_back("backlog_page:" + std::to_string(entry));
    return on_backlog_page ? on_backlog_page(s, entry) : FLOW_GO_ON;
  }

  /// Display colour of a palette index as compose_frame loads it (full brightness).
  std::uint32_t colour(std::uint8_t index) const {
    const Rgb c = state_->canvas.palette[index];
    return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
  }

  FakeHost host;
  FakeGame game;
  std::unique_ptr<EngineState> state_;
  std::vector<std::string> calls;
  std::function<std::shared_ptr<Menu>()> make_menu;
  std::function<FlowCode(EngineState&, std::int32_t)> on_backlog_page;

 private:
  static inline FlowFixture* live_ = nullptr;
  GameHooks hooks_{};
};

inline EngineInput key(EngineInput::Kind kind) { return EngineInput::of(kind); }

}  // namespace kovra::test
