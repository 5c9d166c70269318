#pragma once
// The demo games' music: each track a short tune of three tones, written as a loose WAV file that
// the engine's track search finds by its number.

#include <cstdint>
#include <filesystem>
#include <span>

namespace kovra::demo {

/// One track: its number and the lowest of its three tones; the others are 5/4 and 3/2 of it.
struct DemoTrack {
  std::uint32_t number;
  double base_hz;
};

/// Writes "trackNN.wav" into dir for each track; throws std::runtime_error when it cannot.
void write_demo_music(const std::filesystem::path& dir, std::span<const DemoTrack> tracks);

}  // namespace kovra::demo
