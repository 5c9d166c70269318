// The mixer on the host's audio path and the music decode path, each against a yardstick measured
// in the same run: the mixer against memcpy of the same samples; the decode thread's work, and the
// decoding facility alone over a 3-minute track, against a bare decode loop of the format's library
// over the same file (for WAV: reading the file and converting its samples). Ratios are reported
// as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "audio/bgm_stream.h"
#include "audio/byte_source.h"
#include "audio/codec_audio.h"
#include "audio/mixer.h"
#include "support/audio/audio_writers.h"
#include "support/temp_game_dir.h"

namespace {

std::atomic<std::uint64_t> allocations{0};

}  // namespace

// Counts every allocation of the process, so the steady-state mixer can be shown to make none.
// Kept out of line so that the compiler does not pair the inlined malloc and free itself.
[[gnu::noinline]] void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace kovra {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// 10 ms of 48 kHz stereo: music from a full ring plus a playing effect, as the host pulls it.
void BM_MixOutput10ms(benchmark::State& state) {
  constexpr std::uint32_t rate = 48000;
  constexpr std::size_t samples = 2 * rate / 100;
  BgmShared shared(rate);
  const std::vector<float> music(samples, 0.25f);
  std::vector<float> out(samples);
  std::vector<float> copy(samples);
  shared.music_lock.lock()->playing = true;
  {
    auto pcm = shared.pcm_lock.lock();
    pcm->pcm_buffer = std::make_shared<const std::vector<float>>(std::size_t{1} << 26, 0.125f);
    pcm->pcm_playing = true;
  }
  double mix_time = 0;
  double copy_time = 0;
  std::uint64_t allocs = 0;
  for (auto _ : state) {
    shared.music_lock.lock()->ring.push_back(music);
    const std::uint64_t before = allocations.load(std::memory_order_relaxed);
    auto t0 = Clock::now();
    mix_output(shared, out);
    mix_time += seconds_since(t0);
    allocs += allocations.load(std::memory_order_relaxed) - before;
    benchmark::DoNotOptimize(out.data());
    t0 = Clock::now();
    std::memcpy(copy.data(), music.data(), samples * sizeof(float));
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
    copy_time += seconds_since(t0);
  }
  state.counters["allocs_per_mix"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
  state.counters["ratio_vs_memcpy"] = mix_time / copy_time;
}
BENCHMARK(BM_MixOutput10ms);

struct TrackFile {
  test::TempGameDir dir;
  std::filesystem::path path;
};

constexpr std::uint32_t FILE_RATE = 44100;
const char* const EXTENSIONS[] = {"wav", "flac", "ogg", "mp3"};

// format: 0 WAV, 1 FLAC, 2 Ogg Vorbis, 3 MP3.
std::unique_ptr<TrackFile> write_track(int format, const std::vector<std::int16_t>& stereo) {
  auto file = std::make_unique<TrackFile>();
  const std::string name = std::string("t.") + EXTENSIONS[format];
  file->path = file->dir.path() / name;
  if (format == 0) {
    file->dir.write(name, test::make_wav(FILE_RATE, 2, stereo));
  } else {
    const test::EncodedFormat encoded[] = {test::EncodedFormat::Flac, test::EncodedFormat::OggVorbis,
                                           test::EncodedFormat::Mp3};
    test::encode_audio_file(file->path, encoded[format - 1], FILE_RATE, 2, stereo);
  }
  return file;
}

// 0.9 s of a 440/660 Hz tone, short enough that the one-second ring never makes the decode path
// wait.
TrackFile& short_track(int format) {
  static std::unique_ptr<TrackFile> files[4];
  auto& slot = files[format];
  if (!slot) slot = write_track(format, test::stereo_tone(FILE_RATE, 39690, 440.0, 660.0, 16384.0));
  return *slot;
}

// Three minutes of a chord whose notes change every half second, with a little noise, so that the
// lossy encoders spend about the bits they spend on music.
std::vector<std::int16_t> music_like_signal() {
  constexpr std::size_t frames = FILE_RATE * 180;
  std::vector<std::int16_t> out(frames * 2);
  const double two_pi = 2.0 * std::acos(-1.0);
  std::uint32_t noise = 1;
  double phase[3] = {0, 0, 0};
  for (std::size_t i = 0; i < frames; ++i) {
    const double base = 220.0 * std::pow(2.0, static_cast<double>(i / (FILE_RATE / 2) % 12) / 12.0);
    double v = 0;
    for (int k = 0; k < 3; ++k) {
      phase[k] += two_pi * base * (1.0 + 0.25 * k) / FILE_RATE;
      v += std::sin(phase[k]);
    }
    noise = noise * 1664525u + 1013904223u;
    const double n = (static_cast<double>(noise >> 16) / 65536.0 - 0.5) * 0.05;
    out[2 * i] = static_cast<std::int16_t>(std::lround((v / 3.0 + n) * 12000.0));
    out[2 * i + 1] = static_cast<std::int16_t>(std::lround((v / 3.0 - n) * 12000.0));
  }
  return out;
}

TrackFile& long_track(int format) {
  static std::unique_ptr<TrackFile> files[4];
  static const std::vector<std::int16_t> signal = music_like_signal();
  auto& slot = files[format];
  if (!slot) slot = write_track(format, signal);
  return *slot;
}

// format: 0 WAV, 1 FLAC, 2 Ogg Vorbis, 3 MP3; rate: the output rate (48000 resamples).
// The decode thread's whole body (open, probe, decode, fold, resample, hand-off) on this thread.
void BM_DecodeTrack(benchmark::State& state) {
  const int format = static_cast<int>(state.range(0));
  const auto rate = static_cast<std::uint32_t>(state.range(1));
  TrackFile& file = short_track(format);
  auto shared = std::make_shared<BgmShared>(rate);
  const auto facility = codec_audio_facility();
  double ours = 0;
  double bare = 0;
  for (auto _ : state) {
    {
      auto music = shared->music_lock.lock();
      music->ring.clear();
      music->playing = true;
      music->eof = false;
    }
    auto t0 = Clock::now();
    run_bgm_stream(BgmStreamJob{LooseFile{file.path}, shared, 0, nullptr, rate, facility, nullptr});
    ours += seconds_since(t0);
    t0 = Clock::now();
    benchmark::DoNotOptimize(test::bare_library_decode(file.path));
    bare += seconds_since(t0);
  }
  state.counters["ratio_vs_bare_library"] = ours / bare;
  state.counters["ring_samples"] = static_cast<double>(shared->music_lock.lock()->ring.size());
}
BENCHMARK(BM_DecodeTrack)
    ->ArgNames({"format", "rate"})
    ->ArgsProduct({{0, 1, 2, 3}, {44100, 48000}})
    ->Unit(benchmark::kMillisecond);

// The decoding facility as the decode thread drives it (probe, first track, every packet decoded
// to floats) over a 3-minute track, against the bare loop of the format's library.
std::size_t facility_decode(const AudioFacility& facility, const std::filesystem::path& path, const char* ext) {
  auto file = FileByteSource::open(path);
  if (!file) std::abort();
  auto container = facility.probe(std::move(*file), std::string(ext));
  if (!container) std::abort();
  auto decoder = (*container)->make_decoder((*container)->tracks()[0].id);
  if (!decoder) std::abort();
  std::size_t frames = 0;
  for (;;) {
    auto packet = (*container)->next_packet();
    if (!packet) break;
    auto decoded = (*decoder)->decode(**packet);
    if (!decoded) continue;
    for (const DecodedAudio& buffer : *decoded) frames += buffer.samples.size() / std::max<std::uint32_t>(buffer.channels, 1);
  }
  return frames;
}

void BM_DecodeThreeMinutes(benchmark::State& state) {
  const int format = static_cast<int>(state.range(0));
  TrackFile& file = long_track(format);
  const auto facility = codec_audio_facility();
  double ours = 0;
  double bare = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(facility_decode(*facility, file.path, EXTENSIONS[format]));
    ours += seconds_since(t0);
    t0 = Clock::now();
    benchmark::DoNotOptimize(test::bare_library_decode(file.path));
    bare += seconds_since(t0);
  }
  state.counters["facility_ms"] = ours / static_cast<double>(state.iterations()) * 1e3;
  state.counters["bare_ms"] = bare / static_cast<double>(state.iterations()) * 1e3;
  state.counters["speed_vs_bare_library"] = bare / ours;  // aim: at least 0.9
}
BENCHMARK(BM_DecodeThreeMinutes)->ArgName("format")->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace kovra

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
