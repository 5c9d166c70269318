// The host's whole path through the C interface of libkovra.so, loaded with dlopen as a host loads
// it: ticks per second (tick of one frame, then get_frame) while a game waits for a click on a
// still scene and while screen transitions run one after another, and the time from create_instance
// to the first frame in hand. The ticks are also reported against a bare condition-variable
// ping-pong of two threads, one round trip after every tick, the least any hand-off to an engine
// thread costs. The reported tick time is that of the ticks alone.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "kovra/kovra_plugin.h"
#include "ping_pong.h"
#include "support/scripted_mirelo_game.h"
#include "support/temp_game_dir.h"

namespace kovra {
namespace {

using Clock = std::chrono::steady_clock;
constexpr double ONE_FRAME = 1.0 / 60.0;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

const PluginDescriptor& plugin() {
  static const PluginDescriptor* descriptor = [] {
    void* library = dlopen(KOVRA_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) throw std::runtime_error(dlerror());
    using Entry = const PluginDescriptor* (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(library, "qv_android_engine_plugin_v1"));
    if (entry == nullptr) throw std::runtime_error("no entry point");
    return entry();
  }();
  return *descriptor;
}

struct Game {
  explicit Game(const std::vector<std::uint8_t>& start) { test::write_scripted_mirelo_game(dir.path(), start); }
  test::TempGameDir dir;
  test::TempGameDir saves;
};

// Background 1 comes in with a fade, then the message waits for a click.
const Game& still_game() {
  static const Game game({0x0A, 1, 0x38, 0, 0x54, 0, 0x00});
  return game;
}

// Background 1 and the plain background 0 take turns, each coming in with a transition, for ever.
const Game& transition_game() {
  static const Game game({0x0A, 1, 0x38, 1, 0x0A, 0, 0x38, 1, 0x04, 0, 1});
  return game;
}

QVKovraInstance* start(const Game& game) {
  const std::string game_root = game.dir.path().string();
  const std::string save_root = game.saves.path().string();
  QVKovraConfig config{};
  config.game_root = game_root.c_str();
  config.save_root = save_root.c_str();
  config.game_id = "mirelo";
  config.options_json = R"({"start_scn":0})";
  QVKovraInstance* instance = plugin().create_instance(&config, nullptr);
  if (instance != nullptr && plugin().start_instance(instance) != 0) {
    plugin().destroy_instance(instance);
    return nullptr;
  }
  return instance;
}

void finish(QVKovraInstance* instance) {
  plugin().stop_instance(instance);
  plugin().destroy_instance(instance);
}

bool tick_and_take(QVKovraInstance* instance, FrameView& view) {
  return plugin().tick(instance, ONE_FRAME) == 1 && plugin().get_frame(instance, &view) == 1;
}

bool waits_for_click(QVKovraInstance* instance) {
  std::vector<char> document(1 << 20);
  return plugin().copy_state_json(instance, document.data(), document.size()) == 1 &&
         std::strstr(document.data(), R"("phase":"waiting")") != nullptr;
}

// Ticks of one frame each, then get_frame, after `settle` ticks; the game must then wait for a
// click when `still` is set.
void tick_benchmark(benchmark::State& bench, const Game& game, int settle, bool still) {
  QVKovraInstance* instance = start(game);
  if (instance == nullptr) {
    bench.SkipWithError("the game did not start");
    return;
  }
  FrameView view{};
  for (int i = 0; i < settle; ++i) tick_and_take(instance, view);
  if (still && !waits_for_click(instance)) {
    finish(instance);
    bench.SkipWithError("the game does not wait for a click");
    return;
  }
  const std::uint64_t generation = view.generation;
  PingPongPartner yardstick;
  std::uint64_t ticks = 0;
  double seconds = 0.0;
  double ping_ponging = 0.0;
  for (auto _ : bench) {
    const auto t0 = Clock::now();
    const bool ticked = tick_and_take(instance, view);
    const double tick = seconds_since(t0);
    if (!ticked) {
      bench.SkipWithError("a tick failed");
      break;
    }
    bench.SetIterationTime(tick);
    seconds += tick;
    ping_ponging += yardstick.round_trip_seconds();
    ++ticks;
  }
  finish(instance);
  if (ticks == 0) return;
  bench.counters["ticks_per_second"] = static_cast<double>(ticks) / seconds;
  bench.counters["new_frames_per_tick"] = static_cast<double>(view.generation - generation) / static_cast<double>(ticks);
  bench.counters["ratio_to_ping_pong"] = seconds / ping_ponging;
}

// A click wait on a still scene: only the wait cursor blinks, once every six frames.
void BM_AbiTickStillClickWait(benchmark::State& bench) { tick_benchmark(bench, still_game(), 240, true); }
BENCHMARK(BM_AbiTickStillClickWait)->UseManualTime();

// Transitions one after another: most frames change.
void BM_AbiTickRunningTransition(benchmark::State& bench) { tick_benchmark(bench, transition_game(), 1, false); }
BENCHMARK(BM_AbiTickRunningTransition)->UseManualTime();

// create_instance, start_instance (which returns once the engine presented its first frame) and
// get_frame; the stop and the clean-up are not timed.
void BM_AbiStartToFirstFrame(benchmark::State& bench) {
  const Game& game = still_game();
  double seconds = 0;
  std::uint64_t starts = 0;
  for (auto _ : bench) {
    const auto t0 = Clock::now();
    QVKovraInstance* instance = start(game);
    FrameView view{};
    const bool framed = instance != nullptr && plugin().get_frame(instance, &view) == 1;
    seconds += seconds_since(t0);
    if (instance != nullptr) finish(instance);
    if (!framed) {
      bench.SkipWithError("no first frame");
      break;
    }
    ++starts;
  }
  if (starts != 0) bench.counters["ms_to_first_frame"] = seconds * 1e3 / static_cast<double>(starts);
}
BENCHMARK(BM_AbiStartToFirstFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kovra

BENCHMARK_MAIN();
