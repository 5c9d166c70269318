#include "core/log/log.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/log_capture.h"

namespace kovra {
namespace {

using test::LogCapture;

TEST(LogSink, MessageFromInsideTheSinkGoesToStderrAndSinkSeesOnlyOuter) {
  std::vector<std::string> seen;
  set_log_sink([&](std::uint8_t, std::string_view text) {
    seen.emplace_back(text);
    log_message(1, "inner");
  });
  testing::internal::CaptureStderr();
  log_message(1, "outer");
  const std::string err = testing::internal::GetCapturedStderr();
  set_log_sink(nullptr);
  EXPECT_EQ(seen, std::vector<std::string>{"outer"});
  EXPECT_EQ(err, "inner\n");
}

TEST(LogSink, ThreadWithoutSinkWritesTextAndNewlineToStderr) {
  std::string err;
  std::thread t([&] {
    testing::internal::CaptureStderr();
    log_fmt(1, "can't find image:{}", "BG01.QK2");
    err = testing::internal::GetCapturedStderr();
  });
  t.join();
  EXPECT_EQ(err, "can't find image:BG01.QK2\n");
}

TEST(LogSink, SinksArePerThreadAndReplacingDestroysThePrevious) {
  LogCapture capture;
  std::string other_err;
  std::thread t([&] {
    testing::internal::CaptureStderr();
    log_message(1, "from other thread");
    other_err = testing::internal::GetCapturedStderr();
  });
  t.join();
  log_message(1, "here");
  EXPECT_EQ(other_err, "from other thread\n");
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0].text, "here");

  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  set_log_sink([token](std::uint8_t, std::string_view) {});
  token.reset();
  EXPECT_FALSE(watch.expired());
  set_log_sink(nullptr);
  EXPECT_TRUE(watch.expired());
}

TEST(LogSink, ReplacingTheSinkFromInsideItIsIgnored) {
  int calls = 0;
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  set_log_sink([&calls, token](std::uint8_t, std::string_view) {
    ++calls;
    set_log_sink(nullptr);  // would destroy this very closure
  });
  token.reset();
  testing::internal::CaptureStderr();
  log_message(1, "a");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(watch.expired());
  EXPECT_NE(err.find("set_log_sink ignored"), std::string::npos);
  log_message(1, "b");
  EXPECT_EQ(calls, 2);
  set_log_sink(nullptr);
  EXPECT_TRUE(watch.expired());
}

struct LogsOnExit {
  ~LogsOnExit() { log_message(1, "late line"); }
};

TEST(LogSink, LoggingAfterTheSlotIsGoneFallsBackToStderr) {
  // A thread_local constructed before the slot is destroyed after it; its destructor logs.
  std::thread t([] {
    thread_local LogsOnExit late;
    (void)&late;
    set_log_sink([](std::uint8_t, std::string_view) {});
  });
  t.join();
  SUCCEED();
}

}  // namespace
}  // namespace kovra
