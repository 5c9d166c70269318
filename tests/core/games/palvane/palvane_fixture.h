#pragma once
// Shared set-up of the third game's tests: scenario files with real opcodes and message bytes in
// the scenario archive, the game's own hook table and a FakeHost.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/encoding/text_codec.h"
#include "core/engine/engine_state.h"
#include "core/games/game_registry.h"
#include "core/games/palvane/palvane_hooks.h"
#include "core/games/palvane/palvane_state.h"
#include "support/engine_state_builder.h"
#include "support/fake_host.h"
#include "support/log_capture.h"
#include "support/picture_writer.h"
#include "support/scenario_writer.h"

namespace kovra::test {

using Bytes8 = std::vector<std::uint8_t>;


/// The two message bytes of glyph g (below 0x2000).
inline Bytes8 glyph(std::uint32_t g) {
  return {static_cast<std::uint8_t>(g >> 8), static_cast<std::uint8_t>(g & 0xFF)};
}
inline Bytes8 glyphs(std::uint32_t first, int count) {
  Bytes8 out;
  for (int i = 0; i < count; ++i) out = cat({out, glyph(first + static_cast<std::uint32_t>(i))});
  return out;
}

/// The scenario file "{:04x}.SCN" with the given blocks (block 0 first) and messages.
inline PackFile scenario_file(int scn, const std::vector<Bytes8>& blocks, const std::vector<Bytes8>& messages) {
  return PackFile{fmt::format("{:04x}.SCN", scn),
                  write_scenario(build_script_section(blocks), message_section(messages))};
}

/// A small QK2 picture of one colour per index.
inline PackFile picture_file(std::string name, std::uint16_t w, std::uint16_t h, std::uint8_t index = 1,
                             std::uint16_t x0 = 0, std::uint16_t y0 = 0) {
  Qk2Picture p;
  p.x0 = x0;
  p.y0 = y0;
  p.width = w;
  p.height = h;
  p.transparent = 0;
  p.palette = {{0, 0, 0}, {10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
  p.pixels.assign(static_cast<std::size_t>(w) * h, index);
  return PackFile{std::move(name), write_qk2(p)};
}

/// Two-byte EUC-JP code of a single character.
inline std::uint16_t euc_code(std::string_view utf8) {
  const std::string euc = encode_euc_jp(utf8);
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(euc[0]) << 8 | static_cast<std::uint8_t>(euc[1]));
}

// Font table: 1..2 the surname's characters, 3 "▲", 4 "▼", 5 "あ", 6 "月".
inline std::vector<std::uint16_t> palvane_font() {
  return {0x0000, euc_code("春"), euc_code("野"), euc_code("▲"), euc_code("▼"), euc_code("あ"), euc_code("月")};
}

class PalvaneTest : public ::testing::Test {
 protected:
  // The tests of one program share a working directory: start without save files.
  void SetUp() override {
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("palvane", 0) == 0 && name.ends_with(".dat")) std::filesystem::remove(entry.path());
    }
  }
  /// A state over a main archive of `files` and a scenario archive of `scenarios`; transitions
  /// and background effects off unless the startup says otherwise.
  EngineState& build(const std::vector<PackFile>& scenarios, const std::vector<PackFile>& files = {},
                     EngineStartup startup = quick_startup()) {
    EngineStateBuilder builder(PALVANE_PROFILE);
    builder.hooks(game_hooks(GameKind::PALVANE)).startup(std::move(startup)).font_codes(palvane_font());
    builder.glyphs(Bytes8(300 * 72, 0));
    std::vector<PackFile> main = files;
    main.push_back(PackFile{"DUMMY.DAT", {1}});
    builder.archive(main);
    std::vector<PackFile> scn = scenarios;
    scn.push_back(PackFile{"DUMMY.DAT", {1}});
    builder.second_archive(scn);
    state_ = builder.build(host);
    return *state_;
  }
  PalvaneGameState& game() { return palvane_game(*state_); }

  FakeHost host;
  LogCapture logs;
  std::unique_ptr<EngineState> state_;
};

inline EngineInput press(EngineInput::Kind kind) { return EngineInput::of(kind); }

/// TZ set to `value` for the object's lifetime; the previous value (or its absence) comes back.
class ScopedTz {
 public:
  explicit ScopedTz(const std::string& value) {
    const char* saved = std::getenv("TZ");
    if (saved != nullptr) kept_ = saved;
    ::setenv("TZ", value.c_str(), 1);
    ::tzset();
  }
  ~ScopedTz() {
    if (kept_) {
      ::setenv("TZ", kept_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  ScopedTz(const ScopedTz&) = delete;
  ScopedTz& operator=(const ScopedTz&) = delete;

 private:
  std::optional<std::string> kept_;
};

}  // namespace kovra::test
