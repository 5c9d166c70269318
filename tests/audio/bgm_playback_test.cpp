// End to end: a tone written as each format the games use, played by track number through the
// player, pulled through the mixer and converted to 16-bit as the host receives it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/bgm_player.h"
#include "audio/bgm_stream.h"
#include "audio/codec_audio.h"
#include "audio/resampler.h"
#include "support/audio/audio_writers.h"
#include "support/audio/music_pack_writer.h"
#include "support/audio/player_probe.h"
#include "support/audio/tone_check.h"
#include "support/temp_game_dir.h"

namespace fs = std::filesystem;

namespace kovra {
namespace {

using test::EncodedFormat;
using test::tone_amplitude;

constexpr std::uint32_t FILE_RATE = 44100;
constexpr std::uint32_t OUTPUT_RATE = 48000;
constexpr double AMPLITUDE = 16384.0;  // half of full scale

double rms(const std::vector<std::int16_t>& pcm, int channel) {
  double sum = 0;
  for (std::size_t i = channel; i < pcm.size(); i += 2) sum += static_cast<double>(pcm[i]) * pcm[i];
  return std::sqrt(sum / static_cast<double>(pcm.size() / 2));
}

struct Format {
  const char* name;
  double tolerance;  // relative, for amplitudes and levels; the lossy codecs alone lose a few per cent
};

// Printed by its values, so that the test's name is the same in every build.
void PrintTo(const Format& f, std::ostream* os) { *os << f.name << " within " << f.tolerance; }

class PlaybackTest : public ::testing::TestWithParam<Format> {
 protected:
  // Writes one second of 440 Hz left / 660 Hz right as track 2 in the format under test and
  // returns the number of frames a plain decode loop of its library gives (lossy codecs may trim).
  std::size_t write_track(const fs::path& root) {
    const auto tone = test::stereo_tone(FILE_RATE, FILE_RATE, 440.0, 660.0, AMPLITUDE);
    const std::string name = GetParam().name;
    if (name == "wav") return test::bare_library_decode(dir_.write("track02.wav", test::make_wav(FILE_RATE, 2, tone)));
    const std::vector<std::pair<std::string, EncodedFormat>> encoded = {
        {"flac", EncodedFormat::Flac}, {"ogg", EncodedFormat::OggVorbis}, {"mp3", EncodedFormat::Mp3}};
    for (const auto& [ext, format] : encoded) {
      if (name != ext) continue;
      test::encode_audio_file(root / ("track02." + ext), format, FILE_RATE, 2, tone);
      return test::bare_library_decode(root / ("track02." + ext));
    }
    const fs::path ogg = dir_.make_dir("side") / "t.ogg";
    test::encode_audio_file(ogg, EncodedFormat::OggVorbis, FILE_RATE, 2, tone);
    std::vector<test::PackFile> files = {{"mus99.ogg", {9, 9, 9}}, {"MUS00.OGG", test::read_file_bytes(ogg)}};
    dir_.write("BGMFILE.PAK", test::build_music_pack(files));
    return test::bare_library_decode(ogg);
  }

  test::TempGameDir dir_;
};

TEST_P(PlaybackTest, ToneArrivesAtTheRightFrequenciesLevelAndLength) {
  const std::size_t decoded = write_track(dir_.path());
  if (std::string(GetParam().name) == "wav" || std::string(GetParam().name) == "flac") {
    EXPECT_EQ(decoded, FILE_RATE);  // lossless: every frame comes back
  }
  std::vector<std::string> lines;
  std::weak_ptr<BgmShared> shared;
  std::vector<std::int16_t> pcm;
  {
    BgmPlayer player(OUTPUT_RATE, {dir_.path()}, true, [&](std::string_view t) { lines.emplace_back(t); });
    player.play_track(2);
    pcm = test::pull_track(*player.shared());
    EXPECT_TRUE(player.track_stopped());
    shared = player.shared();
  }
  ASSERT_TRUE(test::wait_until([&] { return shared.expired(); }));
  EXPECT_TRUE(lines.empty());

  // The last decoded frame stays pending: the outputs are the j with j * 44100 / 48000 < D - 1,
  // for D = 44100 that is 47999 frames.
  const std::size_t expected_frames = ((decoded - 1) * OUTPUT_RATE + FILE_RATE - 1) / FILE_RATE;
  EXPECT_EQ(pcm.size() / 2, expected_frames);
  const double tol = GetParam().tolerance;
  const double full = AMPLITUDE * 32767.0 / 32768.0;
  EXPECT_NEAR(tone_amplitude(pcm, 0, 440.0, OUTPUT_RATE), full, full * tol);
  EXPECT_NEAR(tone_amplitude(pcm, 1, 660.0, OUTPUT_RATE), full, full * tol);
  EXPECT_LT(tone_amplitude(pcm, 0, 660.0, OUTPUT_RATE), full * 0.01);
  EXPECT_LT(tone_amplitude(pcm, 1, 440.0, OUTPUT_RATE), full * 0.01);
  EXPECT_NEAR(rms(pcm, 0), full / std::sqrt(2.0), full * tol);
  EXPECT_NEAR(rms(pcm, 1), full / std::sqrt(2.0), full * tol);
}

INSTANTIATE_TEST_SUITE_P(Formats, PlaybackTest,
                         ::testing::Values(Format{"wav", 0.005}, Format{"flac", 0.005}, Format{"ogg", 0.05},
                                           Format{"mp3", 0.05}, Format{"pack", 0.05}),
                         [](const auto& info) { return std::string(info.param.name); });

// At equal rates the samples pass through the decoder, the ring and the mixer unchanged.
TEST(Playback, WavAtTheOutputRateIsBitExact) {
  test::TempGameDir dir;
  std::vector<std::int16_t> samples;
  for (int i = 0; i < 2000; ++i) samples.push_back(static_cast<std::int16_t>(i * 37 - 30000));
  dir.write("03 Theme.wav", test::make_wav(8000, 2, samples));
  std::weak_ptr<BgmShared> shared;
  std::vector<std::int16_t> pcm;
  {
    BgmPlayer player(8000, {dir.path()}, false, [](std::string_view) {});
    player.play_track(3);
    pcm = test::pull_track(*player.shared(), 64);
    shared = player.shared();
  }
  ASSERT_TRUE(test::wait_until([&] { return shared.expired(); }));
  ASSERT_EQ(pcm.size(), samples.size() - 2);  // all but the last frame
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    ASSERT_EQ(pcm[i], test::to_pcm16(static_cast<float>(samples[i]) / 32768.0f)) << i;
  }
}

// The decoders hand out the file in units of their own (FLAC frames, blocks of WAV frames); the
// resampler carries its state from one to the next, so the ring holds what resampling the whole
// file at once gives.
TEST(Playback, DecodeUnitsResampleLikeOneWholePacket) {
  constexpr std::size_t FRAMES = 10000;  // a few units of either format
  const auto tone = test::stereo_tone(FILE_RATE, FRAMES, 440.0, 660.0, AMPLITUDE);
  std::vector<StereoFrame> whole;
  for (std::size_t i = 0; i < FRAMES; ++i) {
    whole.push_back({static_cast<float>(tone[2 * i]) / 32768.0f, static_cast<float>(tone[2 * i + 1]) / 32768.0f});
  }
  LinearResampler once;
  once.step = static_cast<double>(FILE_RATE) / OUTPUT_RATE;
  std::vector<float> expected;
  resample_frames(once, whole, expected);

  for (const char* ext : {"wav", "flac"}) {
    test::TempGameDir dir;
    const fs::path path = dir.path() / (std::string("t.") + ext);
    if (std::string(ext) == "wav") {
      dir.write("t.wav", test::make_wav(FILE_RATE, 2, tone));
    } else {
      test::encode_audio_file(path, EncodedFormat::Flac, FILE_RATE, 2, tone);
    }
    auto shared = std::make_shared<BgmShared>(OUTPUT_RATE);
    shared->music_lock.lock()->playing = true;
    run_bgm_stream(BgmStreamJob{LooseFile{path}, shared, 0, nullptr, OUTPUT_RATE, codec_audio_facility(), nullptr});
    auto music = shared->music_lock.lock();
    std::vector<float> ring(music->ring.size());
    music->ring.copy_front_scaled(ring.data(), ring.size(), 1.0f);
    ASSERT_EQ(ring.size(), expected.size()) << ext;
    for (std::size_t i = 0; i < ring.size(); ++i) ASSERT_NEAR(ring[i], expected[i], 1e-6) << ext << " " << i;
  }
}

}  // namespace
}  // namespace kovra

namespace kovra {
namespace {

// Damaged files through the real decoder: every cut of a short file, and garbage in the middle of
// one, end the stream in order (reported end, never a crash or a hang).
class DamagedFileTest : public ::testing::TestWithParam<const char*> {
 protected:
  // A tenth of a second: it fits the one-second ring, so the stream never waits for a mixer.
  static constexpr std::uint32_t SHORT_RATE = 22050;

  std::vector<std::uint8_t> short_file() {
    const auto tone = test::stereo_tone(SHORT_RATE, SHORT_RATE / 10, 440.0, 660.0, AMPLITUDE);
    const std::string ext = GetParam();
    if (ext == "wav") return test::make_wav(SHORT_RATE, 2, tone);
    const auto format = ext == "flac" ? EncodedFormat::Flac : ext == "ogg" ? EncodedFormat::OggVorbis : EncodedFormat::Mp3;
    const fs::path path = dir_.path() / ("whole." + ext);
    test::encode_audio_file(path, format, SHORT_RATE, 2, tone);
    return test::read_file_bytes(path);
  }

  // Runs the decode thread's body on this thread; returns whether the end was reported.
  bool play(const std::vector<std::uint8_t>& bytes, std::vector<std::string>& lines) {
    const fs::path path = dir_.write(std::string("track.") + GetParam(), bytes);
    auto shared = std::make_shared<BgmShared>(SHORT_RATE);
    {
      auto music = shared->music_lock.lock();
      music->generation = 1;
      music->playing = true;
    }
    auto slot = std::make_shared<AudioLogSlot>([&](std::string_view t) { lines.emplace_back(t); });
    run_bgm_stream(BgmStreamJob{LooseFile{path}, shared, 1, slot, SHORT_RATE, codec_audio_facility(), nullptr});
    return shared->music_lock.lock()->eof;
  }

  test::TempGameDir dir_;
};

TEST_P(DamagedFileTest, EveryCutEndsTheStream) {
  const auto whole = short_file();
  std::vector<std::size_t> cuts;
  for (std::size_t n = 0; n < std::min<std::size_t>(whole.size(), 96); ++n) cuts.push_back(n);
  for (std::size_t k = 1; k < 32; ++k) cuts.push_back(whole.size() * k / 32);
  for (std::size_t n : cuts) {
    std::vector<std::string> lines;
    EXPECT_TRUE(play({whole.begin(), whole.begin() + static_cast<long>(n)}, lines)) << n;
    EXPECT_LE(lines.size(), 1u) << n;
  }
}

TEST_P(DamagedFileTest, GarbageInTheMiddleEndsOrSkipsInOrder) {
  auto bytes = short_file();
  std::uint32_t x = 12345;
  for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64 && i < bytes.size(); ++i) {
    x = x * 1103515245u + 12345u;
    bytes[i] = static_cast<std::uint8_t>(x >> 24);
  }
  std::vector<std::string> lines;
  EXPECT_TRUE(play(bytes, lines));
  EXPECT_LE(lines.size(), 1u);
}

// A FLAC frame that fails its checksum is dropped without a message, not played as the silence
// the library puts in its place, and the frames after it play.
TEST(DamagedFlac, AFrameThatFailsItsChecksumIsSkipped) {
  constexpr std::uint32_t RATE = 22050;
  constexpr std::size_t BLOCK = 4096;  // the encoder's frame at level 5
  test::TempGameDir dir;
  const fs::path path = dir.path() / "t.flac";
  test::encode_audio_file(path, EncodedFormat::Flac, RATE, 2, test::stereo_tone(RATE, RATE, 440.0, 660.0, AMPLITUDE));
  auto bytes = test::read_file_bytes(path);
  for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 8; ++i) bytes[i] ^= 0x55;
  dir.write("t.flac", bytes);
  auto shared = std::make_shared<BgmShared>(RATE);
  shared->music_lock.lock()->playing = true;
  std::vector<std::string> lines;
  auto slot = std::make_shared<AudioLogSlot>([&](std::string_view t) { lines.emplace_back(t); });
  run_bgm_stream(BgmStreamJob{LooseFile{path}, shared, 0, slot, RATE, codec_audio_facility(), nullptr});
  auto music = shared->music_lock.lock();
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(music->eof);
  const std::size_t frames = music->ring.size() / 2;
  EXPECT_LE(frames, RATE - 1 - BLOCK);
  EXPECT_GE(frames, RATE - 1 - 2 * BLOCK);
}

INSTANTIATE_TEST_SUITE_P(Formats, DamagedFileTest, ::testing::Values("wav", "flac", "ogg", "mp3"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace kovra
