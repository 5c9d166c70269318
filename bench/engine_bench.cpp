// The engine's per-frame paths: a steady-state frame tick (which must allocate nothing) and the
// composition plus present of a changed 640x480 frame with the host's copy of it, measured against
// memcpy of one frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/engine/compose.h"
#include "core/engine/frame_tick.h"
#include "core/games/palvane/palvane_hooks.h"
#include "expand_paths.h"
#include "paired_ratio.h"
#include "support/engine_state_builder.h"
#include "support/idle_host.h"

namespace {

std::atomic<std::uint64_t> allocations{0};

// Kept out of line so the compiler does not pair the inlined free with the replaced new.
[[gnu::noinline]] void release(void* p) noexcept { std::free(p); }

}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }

namespace kovra {
namespace {

using test::IdleHost;

std::unique_ptr<EngineState> busy_state(IdleHost& host) {
  auto state = test::EngineStateBuilder(PALVANE_PROFILE).build(host);
  for (std::size_t i = 0; i < state->canvas.pixels.size(); ++i) {
    state->canvas.pixels[i] = static_cast<std::uint8_t>(i * 7);
  }
  state->canvas.palette_count = 256;
  for (int i = 0; i < 256; ++i) state->canvas.palette[i] = {static_cast<std::uint8_t>(i), 3, 200};
  state->text_shown = true;
  state->music_track = 4;
  state->music_loop = true;
  state->sound_repeat_count = 1;
  return state;
}

void BM_FrameTickSteadyState(benchmark::State& bench) {
  IdleHost host;
  auto state = busy_state(host);
  for (int i = 0; i < 16; ++i) benchmark::DoNotOptimize(frame_tick(*state, false));  // warm up
  const std::uint64_t before = allocations.load();
  std::uint64_t frames = 0;
  for (auto _ : bench) {
    benchmark::DoNotOptimize(frame_tick(*state, false));
    ++frames;
  }
  const std::uint64_t allocated = allocations.load() - before;
  bench.counters["allocations_per_frame"] = static_cast<double>(allocated) / static_cast<double>(frames);
  if (allocated != 0) bench.SkipWithError("a steady-state frame tick allocated");
}
BENCHMARK(BM_FrameTickSteadyState);

void BM_ComposePresentVsMemcpy(benchmark::State& bench) {
  const BenchExpandPath path(bench, 0);
  IdleHost host;
  auto state = busy_state(host);
  const std::size_t bytes = state->display.shown.size() * sizeof(std::uint32_t);
  std::vector<std::uint32_t> host_copy(state->display.shown.size());
  // Two canvases that differ in every pixel take turns, so every composition is of a changed frame.
  std::vector<std::uint8_t> other = state->canvas.pixels;
  for (std::uint8_t& p : other) p ^= 1;
  using Clock = PairedRatio::Clock;
  PairedRatio ratio;
  std::uint64_t iterations = 0;
  for (auto _ : bench) {
    state->canvas.pixels.swap(other);
    const auto t0 = Clock::now();
    compose_frame(*state);
    std::memcpy(host_copy.data(), state->display.shown.data(), bytes);  // the host's copy
    // The yardstick: the same copy once more.
    ratio.frame_done(t0, host_copy.data(), state->display.shown.data(), bytes);
    ++iterations;
  }
  bench.counters["ratio_to_memcpy"] = ratio.median();
  bench.SetBytesProcessed(static_cast<std::int64_t>(iterations * bytes));
}
BENCHMARK(BM_ComposePresentVsMemcpy)->Apply([](auto* b) { per_expand_path(b); })->ArgName("path");

void BM_MemcpyFrame(benchmark::State& bench) {
  std::vector<std::uint32_t> source(640 * 480, 0x123456);
  std::vector<std::uint32_t> target(source.size());
  for (auto _ : bench) {
    std::memcpy(target.data(), source.data(), source.size() * sizeof(std::uint32_t));
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * source.size() * 4));
}
BENCHMARK(BM_MemcpyFrame);

}  // namespace
}  // namespace kovra

BENCHMARK_MAIN();
