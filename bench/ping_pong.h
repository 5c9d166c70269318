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

/// A ping-pong whose answering thread runs beside a measured loop: each measured step is followed
/// by one timed round trip, so that path and yardstick see the same load on a shared machine.
class PingPongPartner {
 public:
  PingPongPartner() : other_([this] { p_.answer_loop(); }) {}
  ~PingPongPartner() {
    p_.finish();
    other_.join();
  }
  PingPongPartner(const PingPongPartner&) = delete;
  PingPongPartner& operator=(const PingPongPartner&) = delete;

  /// Seconds of one round trip.
  double round_trip_seconds() {
    const auto t0 = std::chrono::steady_clock::now();
    p_.round_trip();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }

 private:
  PingPong p_;
  std::thread other_;
};

}  // namespace kovra
