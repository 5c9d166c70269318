/*
 * Builds each tune in memory as interleaved stereo samples, then writes it as one WAV file. Every
 * tone is made and faded on its own before it is appended, because the fade works on the ends of
 * the buffer it is given.
 */
#include "demo_music.h"

#include <vector>

#include <fmt/format.h>

#include "demo_common.h"
#include "support/audio/audio_writers.h"

namespace kovra::demo {

namespace {

constexpr std::uint32_t RATE = 22050;
constexpr std::size_t NOTE_FRAMES = RATE / 2;  // half a second a tone
constexpr std::size_t FADE_FRAMES = RATE / 100;
constexpr double AMPLITUDE = 8000.0;
constexpr int ROUNDS = 6;

// Rises and falls over a few milliseconds at both ends, so that the tones join without clicks.
void fade_ends(std::vector<std::int16_t>& stereo) {
  const std::size_t frames = stereo.size() / 2;
  for (std::size_t i = 0; i < FADE_FRAMES && i < frames; ++i) {
    const double gain = static_cast<double>(i) / FADE_FRAMES;
    // Left and right samples of frame i and of its mirror at the end. Frame 0 gets gain 0, frame
    // 110 of the 220 gets 0.5.
    for (std::size_t at : {2 * i, 2 * i + 1, 2 * (frames - 1 - i), 2 * (frames - 1 - i) + 1}) {
      stereo[at] = static_cast<std::int16_t>(stereo[at] * gain);
    }
  }
}

}  // namespace

void write_demo_music(const std::filesystem::path& dir, std::span<const DemoTrack> tracks) {
  for (const DemoTrack& track : tracks) {
    std::vector<std::int16_t> tune;
    for (int round = 0; round < ROUNDS; ++round) {
      // A base of 294 Hz gives 294, 367.5 and 441 Hz; six rounds of three half-second tones last
      // nine seconds.
      for (const double ratio : {1.0, 1.25, 1.5}) {
        const double hz = track.base_hz * ratio;
        std::vector<std::int16_t> note = test::stereo_tone(RATE, NOTE_FRAMES, hz, hz, AMPLITUDE);
        fade_ends(note);
        tune.insert(tune.end(), note.begin(), note.end());
      }
    }
    write_bytes(dir / fmt::format("track{:02}.wav", track.number), test::make_wav(RATE, 2, tune));
  }
}

}  // namespace kovra::demo
