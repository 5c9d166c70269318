#pragma once
// Shared set-up of the first game's tests: scenario files written with real opcodes and message
// bytes, an archive in memory, the game's own hook table and a FakeHost.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/engine_state.h"
#include "core/games/mirelo/mirelo_hooks.h"
#include "core/games/mirelo/mirelo_state.h"
#include "support/engine_state_builder.h"
#include "support/fake_host.h"
#include "support/log_capture.h"
#include "support/scenario_writer.h"

namespace kovra::test {

using Bytes8 = std::vector<std::uint8_t>;

inline Bytes8 ascii(std::string_view text) { return Bytes8(text.begin(), text.end()); }
/// The two message bytes of glyph number g.
inline Bytes8 glyph(std::uint32_t g) {
  return {static_cast<std::uint8_t>(0x80 | (g >> 8)), static_cast<std::uint8_t>(g & 0xFF)};
}
inline Bytes8 glyphs(std::uint32_t first, int count) {
  Bytes8 out;
  for (int i = 0; i < count; ++i) out = cat({out, glyph(first + static_cast<std::uint32_t>(i))});
  return out;
}

/// The scenario file "scnNNN.dat" with the given blocks (block 0 first) and messages.
inline PackFile scenario_file(int scn, const std::vector<Bytes8>& blocks, const std::vector<Bytes8>& messages) {
  char name[16];
  std::snprintf(name, sizeof name, "scn%03d.dat", scn);
  return PackFile{name, write_scenario(build_script_section(blocks), message_section(messages))};
}

// Font table entries: 0 none, 1 "は", 2 "い", 3 "↑", 4 "↓".
inline const std::vector<std::uint16_t> MIRELO_FONT = {0x0000, 0xA4CF, 0xA4A4, 0xA2AC, 0xA2AD};

class MireloTest : public ::testing::Test {
 protected:
  /// A state over an archive of `files`, transitions off unless the startup says otherwise.
  EngineState& build(const std::vector<PackFile>& files, EngineStartup startup = quick_startup()) {
    EngineStateBuilder builder(MIRELO_PROFILE);
    builder.hooks(mirelo_game_hooks()).startup(std::move(startup)).font_codes(MIRELO_FONT);
    builder.glyphs(Bytes8(300 * 72, 0));
    if (!files.empty()) builder.archive(files);
    state_ = builder.build(host);
    return *state_;
  }
  MireloGameState& game() { return mirelo_game(*state_); }

  FakeHost host;
  LogCapture logs;
  std::unique_ptr<EngineState> state_;
};

inline EngineInput press(EngineInput::Kind kind) { return EngineInput::of(kind); }

}  // namespace kovra::test
