#pragma once
// A game for engine tests. Its hook table forwards to the FakeGame object alive at the time (one at
// a time); every hook call is logged, and each behaviour can be replaced by the test.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/engine_state.h"

namespace kovra::test {

/// The fake game's part of the engine state.
struct FakeGamePart {
  std::vector<std::int32_t> registers;
  std::int32_t redraws = 0;
};

class FakeGame {
 public:
  FakeGame();
  ~FakeGame();
  FakeGame(const FakeGame&) = delete;
  FakeGame& operator=(const FakeGame&) = delete;

  /// The table that forwards to the live FakeGame.
  static const GameHooks& hooks();

  // Behaviours; by default the sequence hooks return 2 (end), prepare and host_command 255.
  std::function<FlowCode(EngineState&)> prepare;
  std::function<FlowCode(EngineState&)> logo;
  std::function<FlowCode(EngineState&)> opening_and_title;
  std::function<FlowCode(EngineState&)> title;
  std::function<FlowCode(EngineState&)> run_block;
  std::function<FlowCode(EngineState&, std::string_view)> host_command;
  std::function<void(EngineState&)> redraw_layers;
  std::function<void(std::span<const std::uint8_t>, ScenePoint&)> decode_bookmark;

  /// "prepare", "logo", "host_command:save", "redraw_layers", "state_digest", ... in call order.
  const std::vector<std::string>& calls() const { return calls_; }
  void log_call(std::string call) { calls_.push_back(std::move(call)); }

 private:
  std::vector<std::string> calls_;
};

}  // namespace kovra::test
