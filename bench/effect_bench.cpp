// Screen transitions and background effects at 640x480: the cost of one frame of each transition
// kind (in and out) and of one ripple or wobble frame, each as a ratio to memcpy of one 640x480
// frame measured in the same benchmark. Kind 17 draws one row a frame, so its figure is the cost
// of a frame tick and one row rather than of drawing a frame; its label says so.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "core/effect/screen_effects.h"
#include "core/effect/transitions.h"
#include "core/games/palvane/palvane_hooks.h"
#include "support/engine_state_builder.h"
#include "support/fake_game.h"
#include "support/idle_host.h"
#include "expand_paths.h"

namespace kovra {
namespace {

using Clock = std::chrono::steady_clock;

// The transition that reveals the picture one row a frame, in a fixed order.
constexpr TransitionKind SCANLINE_KIND = 17;

using test::IdleHost;

const GameHooks& quiet_hooks() {
  static const GameHooks hooks = [] {
    GameHooks h = test::FakeGame::hooks();
    h.redraw_layers = [](EngineState&) {};
    return h;
  }();
  return hooks;
}

std::unique_ptr<EngineState> picture_state(IdleHost& host) {
  auto state = test::EngineStateBuilder(PALVANE_PROFILE).hooks(quiet_hooks()).build(host);
  for (std::size_t i = 0; i < state->canvas.pixels.size(); ++i) {
    state->canvas.pixels[i] = static_cast<std::uint8_t>(i * 7);
  }
  state->canvas.palette_count = 256;
  for (int i = 0; i < 256; ++i) state->canvas.palette[i] = {static_cast<std::uint8_t>(i), 3, 200};
  state->background = state->canvas;
  return state;
}

// Seconds for `count` copies of one 640x480 frame.
double memcpy_seconds(std::uint64_t count) {
  std::vector<std::uint32_t> source(640 * 480, 0x123456);
  std::vector<std::uint32_t> target(source.size());
  const auto t0 = Clock::now();
  for (std::uint64_t i = 0; i < count; ++i) {
    std::memcpy(target.data(), source.data(), source.size() * sizeof(std::uint32_t));
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void report(benchmark::State& bench, double seconds, std::uint64_t frames) {
  bench.counters["frames"] = static_cast<double>(frames);
  bench.counters["ns_per_frame"] = seconds * 1e9 / static_cast<double>(frames);
  bench.counters["frame_to_memcpy"] = seconds / memcpy_seconds(frames);
}

void BM_Transition(benchmark::State& bench) {
  const auto kind = static_cast<TransitionKind>(bench.range(0));
  const bool in = bench.range(1) != 0;
  const BenchExpandPath path(bench, 2);
  if (kind == SCANLINE_KIND) bench.SetLabel(std::string(expand_path_name(expand_path())) + ", one row a frame");
  IdleHost host;
  auto state = picture_state(host);
  Clock::duration spent{};
  for (auto _ : bench) {
    // Every run starts at full brightness, so the fade out measures all its steps each time.
    state->fade_level = 16;
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(in ? transition_in(*state, kind) : transition_out(*state, kind));
    spent += Clock::now() - t0;
  }
  report(bench, std::chrono::duration<double>(spent).count(), host.frames);
}

void transition_args(benchmark::internal::Benchmark* b) {
  std::vector<std::vector<std::int64_t>> kinds;
  for (int kind = 2; kind <= 17; ++kind) {
    kinds.push_back({kind, 1});
    kinds.push_back({kind, 0});
  }
  per_expand_path(b, kinds);
  b->ArgNames({"kind", "in", "path"});
}
BENCHMARK(BM_Transition)->Apply(transition_args);

// One background-effect frame: the phase step and the redraw of the canvas from the background.
void BM_WaveEffect(benchmark::State& bench) {
  const FrameEffect effect = bench.range(0) == 0 ? RIPPLE_EFFECT : WOBBLE_EFFECT;
  bench.SetLabel(std::string(effect.name));
  IdleHost host;
  auto state = picture_state(host);
  std::uint64_t frames = 0;
  const auto t0 = Clock::now();
  for (auto _ : bench) {
    effect.draw(*state, effect.update(*state));
    benchmark::DoNotOptimize(state->canvas.pixels.data());
    ++frames;
  }
  report(bench, std::chrono::duration<double>(Clock::now() - t0).count(), frames);
}
BENCHMARK(BM_WaveEffect)->Arg(0)->Arg(1);

}  // namespace
}  // namespace kovra

BENCHMARK_MAIN();
