#pragma once
// The engine's side of music and sound: which CD-audio track plays, at what volume, whether it
// fades or loops, and which sound effect is loaded and how often it repeats. frame_tick carries
// fades, loops and repeats forward; these operations set them up. None fails: a track without a
// music file simply reports itself stopped, a missing sound leaves none loaded.

#include <cstdint>
#include <string_view>

#include "core/engine/engine_state.h"

namespace kovra {

/// Plays `track` at full volume (not restarted when it is the current track) and stops a running
/// fade. The track loops in a game whose music loops by default; otherwise the caller turns the
/// loop on when it wants it.
void play_music(EngineState& state, std::uint32_t track);

/// Plays `track` silently (not restarted when current), looping, ready for a fade in.
void play_music_fade_in(EngineState& state, std::uint32_t track);

/// Turns the loop off and runs frames while a fade runs; 255 at once with no music.
FlowCode wait_music_fade(EngineState& state);

/// Stops and drops the previous sound, clears the repeats and loads the data entry `name` as the
/// new sound effect without starting it; a missing entry is logged and leaves none loaded.
void play_sound(EngineState& state, std::string_view name);

/// Runs frames while the sound plays and no click came, then clears the repeats (the sound
/// itself plays on to its end). The click flag stays as it was.
FlowCode wait_sound(EngineState& state);

}  // namespace kovra
