#include "core/effect/game_loop.h"

#include <exception>

#include "core/effect/transitions.h"
#include "core/engine/compose.h"
#include "core/engine/snapshot.h"
#include "core/engine/text_output.h"
#include "core/log/log.h"

namespace kovra {
namespace {

// The transition that clears the screen after a finished run.
constexpr std::uint8_t RUN_END_TRANSITION = 4;

enum class Stage { RUN, TITLE, END };

// Step A: an abort code steers the sequence.
Stage after_abort(EngineState& state, FlowCode code) {
  state.wait_kind = WaitKind::SCRIPT;
  state.in_click_wait = false;
  if (code == FLOW_NEW_RUN) return Stage::RUN;
  if (code == FLOW_TITLE) return Stage::TITLE;
  return Stage::END;
}

Stage finish_run(EngineState& state) {
  ++state.run_counter;
  HostServices& host = state.services();
  host.stop_track();
  state.music_track = 0;
  host.stop_pcm();
  state.sound_repeat_forever = false;
  state.sound_repeat_count = 0;
  make_page_current(state, 0);
  clear_text_page(state);
  if (state.skip) {
    image_clear_canvas(state.canvas);
    compose_frame(state);
  } else {
    const FlowCode r = transition_out(state, RUN_END_TRANSITION);
    if (!r.goes_on()) return after_abort(state, r);
  }
  state.frame_effect.reset();
  state.wave_phase = 0;
  return Stage::TITLE;
}

Stage scenario_run(EngineState& state) {
  state.backlog_position = 0;
  state.fade_level = 16;
  const FlowCode r = state.hooks->run_block(state);
  if (r.goes_on()) return finish_run(state);
  return after_abort(state, r);
}

Stage title(EngineState& state) {
  state.fade_level = 16;
  const FlowCode r = state.hooks->title(state);
  if (r.goes_on()) return Stage::RUN;
  return after_abort(state, r);
}

Stage intro(EngineState& state) {
  if (state.start_scn >= 0) {
    state.save_point = direct_start_point(state.start_scn);
    return Stage::RUN;
  }
  FlowCode r = state.hooks->logo(state);
  if (!r.goes_on()) return after_abort(state, r);
  r = state.hooks->opening_and_title(state);
  if (!r.goes_on()) return after_abort(state, r);
  return Stage::RUN;
}

// Only a game whose profile says so can fail its preparation (a resource it cannot do without); the
// other games' results carry nothing.
bool preparation_ends_game(const EngineState& state, FlowCode prepared) {
  return state.profile->preparation_can_end && !prepared.goes_on();
}

// Steps 2 to E, up to the final snapshot.
void play_game(EngineState& state) {
  HostServices& host = state.services();
  host.game_started();
  host.loop_started();
  const FlowCode prepared = state.hooks->prepare(state);
  Stage stage = preparation_ends_game(state, prepared) ? Stage::END : intro(state);
  while (stage != Stage::END) {
    stage = stage == Stage::RUN ? scenario_run(state) : title(state);
  }
  host.loop_ended();
  host.game_ended();
}

std::string current_fault_message() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown fault";
  }
}

// The handler sees the game exactly once; a fault while describing the game, or inside the handler
// itself, is dropped so that the outcome still reaches the runtime.
void hand_over_final_snapshot(const EngineState& state, bool faulted, const FaultHandler& fault_handler) {
  std::optional<StateSnapshot> snapshot;
  try {
    snapshot = build_state_snapshot(state);
  } catch (...) {
    log_fmt(1, "final snapshot failed: {}", current_fault_message());
    return;
  }
  if (!fault_handler) return;
  try {
    fault_handler(std::move(*snapshot), faulted);
  } catch (...) {
    log_fmt(1, "fault handler failed: {}", current_fault_message());
  }
}

}  // namespace

ScenePoint direct_start_point(std::int32_t scn) {
  ScenePoint point;
  point.character_no = {255, 255, 255};
  point.scn = scn;
  point.blk = 1;
  point.bg_type = 2;
  return point;
}

EngineOutcome run_engine(const GameProfile& profile, const GameHooks& hooks, const EngineStartup& startup,
                         HostServices& host, std::shared_ptr<StepProgress> progress,
                         const FaultHandler& fault_handler) {
  std::unique_ptr<EngineState> state;
  try {
    auto started = engine_start(profile, hooks, startup, host, std::move(progress));
    if (!started) return Err{started.error()};
    state = std::move(started.value());
  } catch (...) {
    // No thread may unwind into the host; a start-up fault ends the game like any other fault.
    return EngineFinished{current_fault_message()};
  }

  std::optional<std::string> fault;
  try {
    play_game(*state);
  } catch (const EngineStopped&) {
    // The host stopped a script that ran without frames: the game ends as at any other stop.
  } catch (...) {
    fault = current_fault_message();
  }
  hand_over_final_snapshot(*state, fault.has_value(), fault_handler);
  return EngineFinished{std::move(fault)};
}

}  // namespace kovra
