#pragma once
// The scenario targets' common part: one engine state per process over a small archive, and per
// input a scenario file put into the game's scenario archive, loaded at a block and run for a
// bounded number of interpreter steps under a host that ends every input after a few frames.
// Input: the block number, a click mask (bit k: a click in the batch after frame k), then the
// scenario file.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/engine/engine_state.h"
#include "core/engine/resources.h"
#include "fuzz_support.h"
#include "support/engine_state_builder.h"
#include "support/idle_host.h"
#include "support/vuskpack_writer.h"

namespace kovra::fuzz {

/// Interpreter steps per input; frames per input.
inline constexpr int SCENARIO_STEPS = 200;
inline constexpr std::uint64_t SCENARIO_FRAMES = 8;
/// The inputs' own bounds on what runs between two frames, far below the engine's: script opcodes
/// (inside one interpreter step, through message text) and characters and commands of message text.
inline constexpr std::uint64_t SCENARIO_FRAMELESS_STEPS = 10000;
inline constexpr std::uint64_t SCENARIO_FRAMELESS_TEXT = 100000;

/// Grants every step, hands out the clicks of the input's mask and asks the engine to stop after
/// SCENARIO_FRAMES frames, so that no wait, menu or timeline outlasts an input.
class BudgetHost final : public test::IdleHost {
 public:
  void start_input(std::uint8_t clicks) {
    frames = 0;
    clicks_ = clicks;
  }
  bool present_frame(const FrameReport& report) override {
    IdleHost::present_frame(report);
    return frames > SCENARIO_FRAMES;
  }
  int wait_for_step(std::vector<EngineInput>& inputs) override {
    if ((clicks_ >> ((frames - 1) % 8) & 1) != 0) inputs.push_back(EngineInput::of(EngineInput::Kind::CLICK));
    return 0;
  }

 private:
  std::uint8_t clicks_ = 0;
};

/// One game's scenario runs as the fuzz target drives them: its profile and hooks, the start of a
/// run from the save point, one interpreter step, and how the live game part is set back to the
/// one every input starts from.
struct ScenarioGame {
  const GameProfile* profile;
  const GameHooks* hooks;
  FlowCode (*start_run)(EngineState&);
  ScriptStep (*run_step)(EngineState&);
  void (*reset_part)(GamePart& live, const GamePart& fresh);
};

/// Copy-assigns the game state, so that its pictures keep their storage from input to input.
template <typename T>
void copy_game_part(GamePart& live, const GamePart& fresh) {
  live.get<T>() = fresh.get<T>();
}

/// The files every run of a game has besides the input's scenario: what its start-up preparation
/// needs, with the glyphs as the builder gives them.
struct ScenarioData {
  std::vector<test::PackFile> main_archive;
  std::string game_root;
};

/// The engine state of a game, built once per process over a save root of its own (scripts write
/// bookmarks), and the run of one input on it.
class ScenarioHarness {
 public:
  ScenarioHarness(const ScenarioGame& game, const ScenarioData& data) : game_(game) {
    EngineStartup startup = test::quick_startup();
    startup.game_root = data.game_root;
    startup.save_root = scratch_dir("kovra-fuzz-save").string();
    test::EngineStateBuilder builder(*game.profile);
    builder.hooks(*game.hooks).startup(startup).glyphs(std::vector<std::uint8_t>(72 * 64, 0x5A));
    builder.font_codes({0x0000, 0xA4A2, 0xA4A4, 0xA4A6, 0xA1A3});
    if (!data.main_archive.empty()) builder.archive(data.main_archive);
    state_ = builder.build(host_);
    state_->max_steps_without_frame = SCENARIO_FRAMELESS_STEPS;
    state_->max_text_without_frame = SCENARIO_FRAMELESS_TEXT;
    fresh_ = game.hooks->new_game_part();
  }

  ScenarioHarness(const ScenarioHarness&) = delete;
  ScenarioHarness& operator=(const ScenarioHarness&) = delete;

  EngineState& state() { return *state_; }
  /// Every input starts from this game part (a new one as the game builds it, by default).
  void set_fresh_part(GamePart part) { fresh_ = std::move(part); }

  void run(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const std::uint8_t block = in.u8();
    host_.start_input(in.u8());
    const auto file = in.rest();
    EngineState& state = *state_;

    // The input's scenario file is scenario 1 of the game's scenario archive; the state forgets
    // the file loaded before and what it counted toward the frameless bounds, and the game part,
    // the menu and the overlays start afresh.
    VuskPack pack = test::memory_vuskpack(
        {{scenario_file_name(*game_.profile, 1), std::vector<std::uint8_t>(file.begin(), file.end())}});
    if (game_.profile->second_archive.empty()) {
      state.main_archive = std::move(pack);
    } else {
      state.second_archive = std::move(pack);
    }
    state.scn = -1;
    state.steps_without_frame = 0;
    state.text_without_frame = 0;
    game_.reset_part(state.game, fresh_);
    state.menu_slot.reset();
    state.overlays.clear();
    ScenePoint start;
    start.scn = 1;
    start.blk = block;
    state.save_point = start;

    try {
      if (!game_.start_run(state).goes_on()) return;
      for (int i = 0; i < SCENARIO_STEPS; ++i) {
        if (game_.run_step(state).end) return;
      }
    } catch (const EngineFault&) {
      // A fault ends the game the way run_engine ends it; anything else is a find.
    }
  }

 private:
  ScenarioGame game_;
  BudgetHost host_;
  std::unique_ptr<EngineState> state_;
  GamePart fresh_;
};

}  // namespace kovra::fuzz
