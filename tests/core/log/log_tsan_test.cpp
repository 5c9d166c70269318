// Sinks are per thread: many threads installing, using and replacing their own sinks at once share
// nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/log/log.h"

namespace kovra {
namespace {

TEST(LogSinkThreads, EachThreadSeesOnlyItsOwnLines) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &wrong] {
      const std::string mine = "thread " + std::to_string(t);
      int seen = 0;
      set_log_sink([&](std::uint8_t, std::string_view text) {
        if (text != mine) wrong.fetch_add(1);
        ++seen;
      });
      for (int i = 0; i < 1000; ++i) log_message(1, mine);
      set_log_sink(nullptr);
      if (seen != 1000) wrong.fetch_add(1);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace kovra
