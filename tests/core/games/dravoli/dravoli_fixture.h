#pragma once
// Shared set-up of the second game's tests: scenario files written with real opcodes and message
// bytes, pictures in an archive in memory, the game's own hook table and a FakeHost.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/engine_state.h"
#include "core/games/dravoli/dravoli_hooks.h"
#include "core/games/dravoli/dravoli_state.h"
#include "support/engine_state_builder.h"
#include "support/fake_host.h"
#include "support/log_capture.h"
#include "support/picture_writer.h"
#include "support/scenario_writer.h"

namespace kovra::test {

using Bytes8 = std::vector<std::uint8_t>;
using Kind = EngineInput::Kind;

/// The two message bytes of glyph number g (lead byte 0x00..0x20).
inline Bytes8 glyph(std::uint32_t g) {
  return {static_cast<std::uint8_t>(g >> 8), static_cast<std::uint8_t>(g & 0xFF)};
}

/// The scenario file "NNN.scn" with the given blocks (block 0 first) and messages.
inline PackFile scenario_file(int scn, const std::vector<Bytes8>& blocks, const std::vector<Bytes8>& messages) {
  char name[16];
  std::snprintf(name, sizeof name, "%03d.scn", scn);
  return PackFile{name, write_scenario(build_script_section(blocks), message_section(messages))};
}

/// A QKG picture of w x h (w a multiple of 8) at (8 * left_units, top), every pixel `index`,
/// colour i = (i, i, i) in 4-bit channels, transparent index `transparent`.
inline PackFile qkg_file(std::string name, int w, int h, std::uint8_t index, std::uint8_t transparent = 0,
                         std::uint16_t left_units = 0, std::uint16_t top = 0) {
  QkgPicture p;
  p.left_units = left_units;
  p.top = top;
  p.last_column = static_cast<std::uint16_t>(left_units + w / 8 - 1);
  p.last_row = static_cast<std::uint16_t>(top + h - 1);
  p.transparent = transparent;
  for (std::uint8_t i = 0; i < 16; ++i) p.palette[i] = {i, i, i};
  p.pixels.assign(static_cast<std::size_t>(w * h), index);
  return PackFile{std::move(name), write_qkg(p)};
}

// Font table entries: 0 none, 1 "あ", 2 "↑", 3 "↓", then the first characters of menu labels
// ("ゲ", "し", "初", "文", "よ"), so that menus are drawn and recorded as overlays.
inline const std::vector<std::uint16_t> DRAVOLI_FONT = {0x0000, 0xA4A2, 0xA2AC, 0xA2AD, 0xA5B2,
                                                        0xA4B7, 0xBDE9, 0xCAB8, 0xA4E8};

class DravoliTest : public ::testing::Test {
 protected:
  /// A state over an archive of `files`, transitions off unless the startup says otherwise.
  EngineState& build(const std::vector<PackFile>& files, EngineStartup startup = quick_startup()) {
    EngineStateBuilder builder(DRAVOLI_PROFILE);
    builder.hooks(dravoli_game_hooks()).startup(std::move(startup)).font_codes(DRAVOLI_FONT);
    builder.glyphs(Bytes8(10 * 72, 0xFF));
    if (!files.empty()) builder.archive(files);
    state_ = builder.build(host);
    return *state_;
  }
  DravoliGameState& game() { return dravoli_game(*state_); }
  DravoliVars& vars() { return dravoli_game(*state_).vars; }

  FakeHost host;
  LogCapture logs;
  std::unique_ptr<EngineState> state_;
};

inline EngineInput press(Kind kind) { return EngineInput::of(kind); }

}  // namespace kovra::test
