// The mixer on the host's audio path and the music decode path, each against a yardstick measured
// in the same run: the mixer against memcpy of the same samples, the decode thread's work against a
// bare FFmpeg decode loop over the same file. Ratios are reported as counters.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "audio/bgm_stream.h"
#include "audio/ffmpeg_audio.h"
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

// A plain FFmpeg decode loop: open, decode every packet, count the frames. The yardstick.
std::size_t bare_decode(const char* path) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path, nullptr, nullptr) < 0) std::abort();
  const AVCodecParameters* par = format->streams[0]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(ctx, par);
  avcodec_open2(ctx, codec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::size_t frames = 0;
  while (av_read_frame(format, packet) >= 0) {
    if (avcodec_send_packet(ctx, packet) >= 0) {
      while (avcodec_receive_frame(ctx, frame) >= 0) frames += static_cast<std::size_t>(frame->nb_samples);
    }
    av_packet_unref(packet);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&ctx);
  avformat_close_input(&format);
  return frames;
}

struct TrackFile {
  test::TempGameDir dir;
  std::filesystem::path path;
};

// 0.9 s of a 440/660 Hz tone at 44.1 kHz, short enough that the one-second ring never makes the
// decode path wait.
TrackFile& track_file(int format) {
  static std::vector<std::unique_ptr<TrackFile>> files(4);
  auto& slot = files[static_cast<std::size_t>(format)];
  if (!slot) {
    slot = std::make_unique<TrackFile>();
    const auto tone = test::stereo_tone(44100, 39690, 440.0, 660.0, 16384.0);
    const char* names[] = {"t.wav", "t.flac", "t.ogg", "t.mp3"};
    slot->path = slot->dir.path() / names[format];
    if (format == 0) {
      slot->dir.write("t.wav", test::make_wav(44100, 2, tone));
    } else {
      const test::EncodedFormat fmt[] = {test::EncodedFormat::Flac, test::EncodedFormat::Flac,
                                         test::EncodedFormat::OggVorbis, test::EncodedFormat::Mp3};
      test::encode_audio_file(slot->path, fmt[format], 44100, 2, tone);
    }
  }
  return *slot;
}

// format: 0 WAV, 1 FLAC, 2 Ogg Vorbis, 3 MP3; rate: the output rate (48000 resamples).
// The decode thread's whole body (open, probe, decode, fold, resample, hand-off) on this thread.
void BM_DecodeTrack(benchmark::State& state) {
  const int format = static_cast<int>(state.range(0));
  const auto rate = static_cast<std::uint32_t>(state.range(1));
  TrackFile& file = track_file(format);
  auto shared = std::make_shared<BgmShared>(rate);
  const auto facility = ffmpeg_audio_facility();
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
    benchmark::DoNotOptimize(bare_decode(file.path.c_str()));
    bare += seconds_since(t0);
  }
  state.counters["ratio_vs_bare_ffmpeg"] = ours / bare;
  state.counters["ring_samples"] = static_cast<double>(shared->music_lock.lock()->ring.size());
}
BENCHMARK(BM_DecodeTrack)
    ->ArgNames({"format", "rate"})
    ->ArgsProduct({{0, 1, 2, 3}, {44100, 48000}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kovra

int main(int argc, char** argv) {
  av_log_set_level(AV_LOG_ERROR);  // the codecs' timestamp warnings would drown the figures
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
