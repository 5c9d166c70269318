/*
 * Sets the music and sound fields that frame_tick carries forward and sends the matching orders to
 * the host. The two wait functions run frames themselves until the fade or the sound is over, and
 * hand a code that ends the flow straight back to the caller.
 */
#include "core/engine/music_control.h"

#include "core/engine/frame_tick.h"
#include "core/engine/resources.h"

namespace kovra {

namespace {

// Some games' scenario music loops from the start (a profile setting); the others turn the loop on
// in their own play-music command after the call.
bool music_loops_by_default(const EngineState& state) { return state.profile->music_loops; }

void start_track(EngineState& state, std::uint32_t track, std::int32_t volume, bool fade_in) {
  state.track_volume = volume;
  // Set before the track starts, so a fade in does not begin at the old level.
  state.services().set_track_volume(volume);
  if (track != state.music_track) state.services().play_track(track);
  // Only the direction is stored; the fade itself starts once music_fade_running is set. From 0 it
  // then takes three frames: 85, 170, 255.
  state.music_fade_running = false;
  state.music_fade_in = fade_in;
  state.music_track = track;
}

}  // namespace

void play_music(EngineState& state, std::uint32_t track) {
  start_track(state, track, 255, false);
  state.music_loop = music_loops_by_default(state);
}

void play_music_fade_in(EngineState& state, std::uint32_t track) {
  start_track(state, track, 0, true);
  state.music_loop = true;
}

FlowCode wait_music_fade(EngineState& state) {
  if (state.music_track == 0) return FLOW_GO_ON;
  // Otherwise music_step would restart a track that ends during the fade.
  state.music_loop = false;
  while (state.music_track != 0 && state.music_fade_running) {
    const FlowCode flow = frame_tick(state, true);
    if (!flow.goes_on()) return flow;
  }
  return FLOW_GO_ON;
}

void play_sound(EngineState& state, std::string_view name) {
  state.services().stop_pcm();
  state.sound_repeat_forever = false;
  state.sound_repeat_count = 0;
  auto bytes = read_data_entry(state, name);
  if (bytes) state.services().load_pcm(std::move(*bytes));
}

FlowCode wait_sound(EngineState& state) {
  // Drops an earlier click, so only one made during the wait ends it.
  state.click = false;
  while (state.services().pcm_playing() && !state.click) {
    const FlowCode flow = frame_tick(state, true);
    if (!flow.goes_on()) return flow;
  }
  // Without this, sound_step could start the sound again after the wait.
  state.sound_repeat_forever = false;
  state.sound_repeat_count = 0;
  return FLOW_GO_ON;
}

}  // namespace kovra
