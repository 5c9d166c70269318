// The tick hand-off between the host's thread and the engine thread: one run_tick that grants one
// step, which the engine presents at once with an unchanged frame, measured against a bare
// condition-variable ping-pong of two threads (one grant, one answer), one round trip after every
// tick. The reported time is that of the ticks alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "core/games/game_registry.h"
#include "core/screen/display.h"
#include "plugin/runtime.h"
#include "ping_pong.h"
#include "support/temp_game_dir.h"

namespace kovra {
namespace {

constexpr double ONE_STEP = 0.016666666666666666;

// An engine that presents the same frame at every granted step and does nothing else; as the
// engine does, it tells the host only of what changed since the last frame (nothing, after the
// first).
EngineRunner presenting_engine() {
  return [](GameKind kind, const EngineStartup&, HostServices& host, std::shared_ptr<StepProgress>,
            const EngineEndHandler&) -> std::optional<std::string> {
    const GameProfile& profile = game_profile(kind);
    Display display = display_new(profile.screen_width, profile.screen_height);
    const TextPage page{};
    const FrameReport report{{}, {}, page, {}, display, WaitRecord{}, 0};
    std::vector<EngineInput> inputs;
    for (;;) {
      const bool stop = host.present_frame(report);
      display.shown_changed.clear();
      if (stop) return std::nullopt;
      int r = 1;
      while (r == 1) r = host.wait_for_step(inputs);
      if (r == 2) return std::nullopt;
      inputs.clear();
    }
  };
}

void BM_TickHandOffVsPingPong(benchmark::State& bench) {
  test::TempGameDir game;
  test::TempGameDir saves;
  game.write_text("KEB_DATA.PAK", "");
  const std::string game_root = game.path().string();
  const std::string save_root = saves.path().string();
  RuntimeConfig config;
  config.game_root = game_root.c_str();
  config.save_root = save_root.c_str();
  std::unique_ptr<EngineRuntime> rt = create_runtime(&config, {}, presenting_engine());
  if (!rt || start_engine(*rt) != 0) {
    bench.SkipWithError("the runtime did not start");
    return;
  }
  PingPongPartner yardstick;
  std::uint64_t ticks = 0;
  double ticking = 0.0;
  double ping_ponging = 0.0;
  for (auto _ : bench) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::int32_t r = run_tick(rt.get(), ONE_STEP);
    const double tick = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (r != 1) {
      bench.SkipWithError("a tick failed");
      break;
    }
    bench.SetIterationTime(tick);
    ticking += tick;
    ping_ponging += yardstick.round_trip_seconds();
    ++ticks;
  }
  if (rt->engine_step != ticks + 1) bench.SkipWithError("a tick did not grant exactly one step");
  destroy_runtime(std::move(rt));
  if (ticks == 0) return;
  bench.counters["ratio_to_ping_pong"] = ticking / ping_ponging;
}
BENCHMARK(BM_TickHandOffVsPingPong)->UseManualTime();

void BM_CondvarPingPong(benchmark::State& bench) {
  PingPong p;
  std::thread other([&] { p.answer_loop(); });
  for (auto _ : bench) p.round_trip();
  p.finish();
  other.join();
}
BENCHMARK(BM_CondvarPingPong)->UseRealTime();

}  // namespace
}  // namespace kovra

BENCHMARK_MAIN();
