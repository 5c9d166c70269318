#pragma once
// The yardstick of the tick benchmarks: a bare condition-variable ping-pong of two threads, in which
// the host grants step n + 1 and waits until the other thread has answered it. No hand-off to an
// engine thread can cost less.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace kovra {

struct PingPong {
  std::mutex mutex;
  std::condition_variable wakeup;
  std::uint64_t granted = 0;
  std::uint64_t answered = 0;
  bool stop = false;

  void answer_loop() {
    std::unique_lock<std::mutex> g(mutex);
    for (;;) {
      wakeup.wait(g, [&] { return stop || granted > answered; });
      if (stop) return;
      answered = granted;
      wakeup.notify_all();
    }
  }
  void round_trip() {
    std::unique_lock<std::mutex> g(mutex);
    const std::uint64_t target = ++granted;
    wakeup.notify_all();
    wakeup.wait(g, [&] { return answered >= target; });
  }
  void finish() {
    {
      std::lock_guard<std::mutex> g(mutex);
      stop = true;
    }
    wakeup.notify_all();
  }
};

/// Seconds for round_trips round trips.
inline double ping_pong_seconds(std::uint64_t round_trips) {
  PingPong p;
  std::thread other([&] { p.answer_loop(); });
  const auto t0 = std::chrono::steady_clock::now();
  for (std::uint64_t i = 0; i < round_trips; ++i) p.round_trip();
  const auto elapsed = std::chrono::steady_clock::now() - t0;
  p.finish();
  other.join();
  return std::chrono::duration<double>(elapsed).count();
}

}  // namespace kovra
