#include "core/engine/frame_tick.h"

#include <algorithm>
#include <array>

#include "core/engine/compose.h"
#include "core/engine/snapshot.h"
#include "core/log/log.h"
#include "core/text/text_page_export.h"

namespace kovra {
namespace {

constexpr std::int32_t FADE_STEP = 85;

void music_step(EngineState& state, HostServices& host) {
  if (state.music_track == 0) return;
  if (state.music_fade_running) {
    const bool fading_in = state.music_fade_in;
    const std::int32_t v = state.track_volume + (fading_in ? FADE_STEP : -FADE_STEP);
    if (fading_in && v >= 255) {
      state.music_fade_running = false;
      state.music_fade_in = false;
    } else if (!fading_in && v <= 0) {
      state.music_fade_running = false;
      state.music_fade_in = true;
    }
    state.track_volume = std::clamp(v, 0, 255);
    host.set_track_volume(state.track_volume);
    if (v <= 0) {
      host.halt_track();
      state.music_track = 0;
      return;
    }
  }
  if (state.music_loop && host.track_stopped()) host.play_track(state.music_track);
}

void sound_step(EngineState& state, HostServices& host) {
  if (state.sound_repeat_count == 0 && !state.sound_repeat_forever) return;
  if (host.pcm_playing() || !(state.sound_repeat_forever || state.sound_repeat_count >= 2)) return;
  if (state.sound_repeat_forever) {
    state.sound_repeat_count = 0;
  } else {
    --state.sound_repeat_count;
  }
  host.play_pcm();
}

void effect_step(EngineState& state, bool redraw) {
  if (!state.frame_effect || !state.background_effects) return;
  // Copied before the call: the update may remove or replace the effect.
  const auto update = state.frame_effect->update;
  const std::int32_t value = update != nullptr ? update(state) : 0;
  if (state.frame_effect) {
    const auto draw = state.frame_effect->draw;
    if (draw != nullptr) draw(state, value);
  } else {
    image_put_on_canvas(state.background, state.canvas, state.canvas.fill);
    state.hooks->redraw_layers(state);
  }
  if (redraw) compose_frame(state);
}

// Applies one input; returns the code of a host command that ended the frame, else 255.
FlowCode apply_input(EngineState& state, const EngineInput& input, bool& leave) {
  using Kind = EngineInput::Kind;
  switch (input.kind) {
    case Kind::POINTER:
      state.pointer_x = input.x;
      state.pointer_y = input.y;
      state.pointer_moved = true;
      break;
    case Kind::CLICK:
      state.click = true;
      state.skip = false;
      state.force_skip = false;
      break;
    case Kind::CANCEL:
      state.cancel = true;
      state.skip = false;
      state.force_skip = false;
      break;
    case Kind::TOGGLE_WINDOW:
      state.window_hidden = !state.window_hidden;
      break;
    case Kind::SKIP_TO_CHOICE:
      if (state.read_before) state.skip = true;
      break;
    case Kind::FORCE_SKIP:
      state.force_skip = true;
      state.skip = true;
      log_message(1, "force skip");
      break;
    case Kind::UP:
      state.up = true;
      break;
    case Kind::DOWN:
      state.down = true;
      break;
    case Kind::CHOICE:
      state.choice_number = input.n;
      break;
    case Kind::COMMAND:
      return state.hooks->host_command(state, input.text);
    case Kind::LEAVE:
      leave = true;
      break;
  }
  return FLOW_GO_ON;
}

}  // namespace

std::size_t build_command_list(const EngineState& state, std::span<CommandEntry, MAX_COMMANDS> out) {
  const auto ids = state.profile->commands;
  const std::size_t n = std::min(ids.size(), out.size());
  // "before" is offered exactly when the game's "before" command (save point = select point) would
  // take the player back to an earlier choice: a select point was taken (it is no longer the start
  // value) and the save point has moved on from it. The other commands are published disabled.
  const bool before_enabled =
      state.select_point != ScenePoint{} && state.save_point != state.select_point;
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = CommandEntry{ids[i], static_cast<std::uint8_t>(ids[i] == "before" && before_enabled)};
  }
  return n;
}

FrameReport build_frame_report(const EngineState& state, std::span<const CommandEntry> commands) {
  const TextPage& page = state.page();
  WaitRecord wait;
  wait.backlog_length = state.backlog.size();
  wait.non_empty_cells = text_page_glyph_count(page);
  wait.wait_counter = state.wait_counter;
  wait.run_counter = state.run_counter;
  wait.ending_counter = state.ending_counter;
  wait.scn = state.scn;
  wait.blk = state.blk;
  wait.music_track = state.music_track;
  wait.choice_count = state.choice_count;
  wait.wait_kind = state.wait_kind;
  wait.skip = state.skip;
  wait.window_hidden = state.window_hidden;
  wait.text_shown = state.text_shown;
  wait.in_click_wait = state.in_click_wait;
  wait.in_ending = state.in_ending;
  return FrameReport{commands, state.overlays, page, state.font_table, state.display, wait, state.page_revision};
}

int present_to_host(EngineState& state, std::span<const CommandEntry> commands,
                    std::vector<EngineInput>& inputs) {
  HostServices& host = state.services();
  const bool stop = host.present_frame(build_frame_report(state, commands));
  // The host has taken what changed in the shown frame.
  state.display.shown_changed.clear();
  if (stop) return 1;
  for (;;) {
    if (host.snapshot_requested()) host.submit_snapshot(build_state_snapshot(state));
    const int r = host.wait_for_step(inputs);
    if (r == 1) continue;
    return r == 0 ? 0 : 1;
  }
}

FlowCode frame_tick(EngineState& state, bool redraw) {
  HostServices& host = state.services();
  music_step(state, host);
  sound_step(state, host);
  effect_step(state, redraw);

  std::array<CommandEntry, MAX_COMMANDS> commands{};
  const std::size_t count = build_command_list(state, commands);

  // The batch is moved out before it is applied: a host command may run frames of its own, which
  // use the state's list again. Its buffer comes back afterwards, so steady frames allocate nothing.
  std::vector<EngineInput> inputs = std::move(state.input_batch);
  inputs.clear();
  bool leave = present_to_host(state, std::span(commands.data(), count), inputs) == 1;
  state.steps_without_frame = 0;
  state.text_without_frame = 0;

  FlowCode result = FLOW_GO_ON;
  for (const EngineInput& input : inputs) {
    result = apply_input(state, input, leave);
    if (!result.goes_on()) break;
  }
  inputs.clear();
  state.input_batch = std::move(inputs);
  if (!result.goes_on()) return result;
  if (leave) {
    state.menu_slot.reset();
    state.overlays.clear();
    return FLOW_STOP;
  }
  return FLOW_GO_ON;
}

}  // namespace kovra
