// A still present_frame: the engine presents a frame in which nothing changed, with an empty and a
// full text page, text hidden and shown. The yardstick is the hand-over that every present makes
// whatever changed: a bare mutex locked, a 64-byte wait record copied, the mutex unlocked and a
// condition variable notified with nobody waiting. Presents and hand-overs are timed in pairs of
// batches, so that both see the same load; the figure is the median of the pairs' ratios. The time
// reported is that of a batch of 100 presents; ns_per_present is that of one.
//
// While the text is hidden a still present reads nothing of the page, so the empty and the full page
// cost the same; while it shows, the layout hash walks the page once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "core/screen/display.h"
#include "plugin/runtime_services.h"
#include "support/font_writer.h"

namespace kovra {
namespace {

using Clock = std::chrono::steady_clock;

// Presents (and hand-overs) timed at once: enough that the clock's own cost is lost in them.
constexpr int BATCH = 100;

struct HandOver {
  std::mutex mutex;
  std::condition_variable wakeup;
  WaitRecord kept;

  void run(const WaitRecord& wait) {
    {
      std::lock_guard<std::mutex> g(mutex);
      kept = wait;
    }
    wakeup.notify_all();
  }
};

struct StillFrame {
  Display display = display_new(640, 480);
  TextPage page;
  std::vector<std::uint8_t> font = test::write_font_table({0x0000, 0xA4CF, 0xA4A4});
  WaitRecord wait;

  StillFrame(bool full_page, bool text_shown) {
    if (full_page) {
      for (std::size_t r = 0; r < page.rows.size(); ++r) {
        for (std::size_t c = 0; c < page.rows[r].cells.size(); ++c) page.rows[r].cells[c].glyph = 1 + (r + c) % 2;
      }
      wait.non_empty_cells = TEXT_ROWS * TEXT_COLUMNS;
    }
    wait.wait_kind = WaitKind::PAGE_END;
    wait.in_click_wait = 1;
    wait.wait_counter = 1;
    wait.text_shown = text_shown ? 1 : 0;
  }
  FrameReport report() const { return FrameReport{{}, {}, page, font, display, wait, 0}; }
};

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void BM_StillPresent(benchmark::State& bench, bool full_page, bool text_shown) {
  auto mailbox = std::make_shared<EngineMailbox>();
  RuntimeServices services{nullptr, mailbox};
  StillFrame frame(full_page, text_shown);
  const FrameReport report = frame.report();
  // The first present makes the page text and the layout and takes the whole picture; as the engine
  // does, the frames after it tell of no changed pixels.
  (void)services.present_frame(report);
  frame.display.shown_changed.clear();
  HandOver yardstick;
  std::vector<double> ratios;
  double presenting = 0.0;
  std::uint64_t presents = 0;
  for (auto _ : bench) {
    const auto t0 = Clock::now();
    for (int i = 0; i < BATCH; ++i) benchmark::DoNotOptimize(services.present_frame(report));
    const double batch = seconds_since(t0);
    const auto t1 = Clock::now();
    for (int i = 0; i < BATCH; ++i) yardstick.run(report.wait);
    const double handing = seconds_since(t1);
    bench.SetIterationTime(batch);
    presenting += batch;
    presents += BATCH;
    if (handing > 0.0) ratios.push_back(batch / handing);
  }
  if (ratios.empty()) return;
  const auto middle = ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2);
  std::nth_element(ratios.begin(), middle, ratios.end());
  bench.counters["ns_per_present"] = presenting * 1e9 / static_cast<double>(presents);
  bench.counters["ratio_to_hand_over"] = *middle;
}
BENCHMARK_CAPTURE(BM_StillPresent, empty_page_text_hidden, false, false)->UseManualTime();
BENCHMARK_CAPTURE(BM_StillPresent, full_page_text_hidden, true, false)->UseManualTime();
BENCHMARK_CAPTURE(BM_StillPresent, empty_page_text_shown, false, true)->UseManualTime();
BENCHMARK_CAPTURE(BM_StillPresent, full_page_text_shown, true, true)->UseManualTime();

}  // namespace
}  // namespace kovra

BENCHMARK_MAIN();
