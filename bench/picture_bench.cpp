// Picture paths: one 640x480 frame's composition (palette load, then the indexed-to-32-bit put of the
// whole canvas into the shown frame) against memcpy of the frame it wrote, timed in pairs, and the
// decoding of a 640x480 QK2 picture against zlib's inflate of the same pixels, run as often. Each
// ratio is reported as a counter.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "core/formats/picture.h"
#include "core/image/indexed_image.h"
#include "core/screen/display.h"
#include "expand_paths.h"
#include "paired_ratio.h"
#include "support/picture_writer.h"

namespace kovra {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int W = 640;
constexpr int H = 480;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A canvas with every palette entry in use and pixels that are not all alike.
IndexedImage busy_canvas() {
  IndexedImage canvas = image_new(W, H);
  std::mt19937 rng(1234);
  for (auto& p : canvas.pixels) p = static_cast<std::uint8_t>(rng());
  for (int i = 0; i < 256; ++i) canvas.palette[i] = Rgb{static_cast<std::uint8_t>(i), 40, static_cast<std::uint8_t>(255 - i)};
  canvas.palette_count = 256;
  return canvas;
}

void BM_ComposeFrameVsMemcpy(benchmark::State& bench) {
  const BenchExpandPath path(bench, 0);
  const IndexedImage canvas = busy_canvas();
  Display display = display_new(W, H);
  const std::size_t frame_bytes = display.work.size() * sizeof(std::uint32_t);
  std::vector<std::uint32_t> copy(display.shown.size());
  PairedRatio ratio;
  std::uint64_t frames = 0;
  for (auto _ : bench) {
    const auto t0 = Clock::now();
    display_load_palette(display, canvas, 11);
    display_present_image_rows(display, canvas, 0, H);
    ratio.frame_done(t0, copy.data(), display.shown.data(), frame_bytes);
    ++frames;
  }
  // Composition writes one frame (shown; work catches up only where something draws later).
  bench.counters["ratio_to_memcpy_of_one_frame"] = ratio.median();
  bench.SetBytesProcessed(static_cast<std::int64_t>(frames * frame_bytes));
}
BENCHMARK(BM_ComposeFrameVsMemcpy)->Apply([](auto* b) { per_expand_path(b); })->ArgName("path");

// A picture with runs and repeats, as the games' backgrounds have, so that LZSS has work to do.
test::Qk2Picture sample_picture() {
  test::Qk2Picture p;
  p.width = W;
  p.height = H;
  for (int i = 0; i < 255; ++i) p.palette.push_back({static_cast<std::uint8_t>(i), 0, 0});
  std::mt19937 rng(99);
  p.pixels.resize(static_cast<std::size_t>(W) * H);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const bool noise = rng() % 8 == 0;
      p.pixels[static_cast<std::size_t>(y) * W + x] = static_cast<std::uint8_t>(noise ? rng() % 255 : (x / 16 + y / 12) % 255);
    }
  }
  return p;
}

void BM_DecodeQk2VsInflate(benchmark::State& bench) {
  const test::Qk2Picture picture = sample_picture();
  const std::vector<std::uint8_t> file = test::write_qk2(picture);
  uLongf packed_size = compressBound(static_cast<uLong>(picture.pixels.size()));
  std::vector<std::uint8_t> zpacked(packed_size);
  compress2(zpacked.data(), &packed_size, picture.pixels.data(), static_cast<uLong>(picture.pixels.size()), 6);
  zpacked.resize(packed_size);

  IndexedImage image;
  std::uint64_t decodes = 0;
  Clock::duration decoding{};
  for (auto _ : bench) {
    const auto t0 = Clock::now();
    const bool ok = decode_qk2(file, image);
    decoding += Clock::now() - t0;
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(image.pixels.data());
    ++decodes;
  }
  if (image.pixels != picture.pixels) bench.SkipWithError("decoded picture differs");

  std::vector<std::uint8_t> out(picture.pixels.size());
  const auto t0 = Clock::now();
  for (std::uint64_t i = 0; i < decodes; ++i) {
    uLongf out_size = static_cast<uLongf>(out.size());
    uncompress(out.data(), &out_size, zpacked.data(), static_cast<uLong>(zpacked.size()));
    benchmark::DoNotOptimize(out.data());
  }
  bench.counters["ratio_to_inflate"] = seconds(decoding) / seconds(Clock::now() - t0);
  bench.counters["qk2_bytes"] = static_cast<double>(file.size());
  bench.counters["zlib_bytes"] = static_cast<double>(zpacked.size());
  bench.SetBytesProcessed(static_cast<std::int64_t>(decodes * picture.pixels.size()));
}
BENCHMARK(BM_DecodeQk2VsInflate);

}  // namespace
}  // namespace kovra

BENCHMARK_MAIN();
