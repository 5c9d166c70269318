/*
 * Checks how log messages reach the sink set for the current thread and when they go to standard
 * error instead. That fallback serves a thread without a sink, a message logged from inside the
 * sink, and a message logged while the sink or the thread's sink slot is being destroyed. Captured
 * standard error and a list filled by the sink show which way each line went. Weak pointers to a
 * token held by the sink's closure show when that closure is destroyed.
 */
#include "core/log/log.h"

#include <gtest/gtest.h>

#include <memory>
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
    // Were this passed to the sink again, it would recurse without end.
    log_message(1, "inner");
  });
  testing::internal::CaptureStderr();
  log_message(1, "outer");
  const std::string err = testing::internal::GetCapturedStderr();
  // The closure refers to seen, so it must be removed before seen goes out of scope.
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
  // Joining before reading err makes the thread's write to it visible here.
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
  // From here the closure holds the last owning pointer, so the token lives exactly as long as the
  // installed sink.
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
  // The ignored replacement leaves the sink in place, so the second message reaches it too and
  // calls becomes 2.
  log_message(1, "b");
  EXPECT_EQ(calls, 2);
  set_log_sink(nullptr);
  EXPECT_TRUE(watch.expired());
}

// Logs one line when destroyed, as a sink holding a file or a ring might on closing.
struct LogsOnExit {
  const char* line = "late line";
  LogsOnExit() = default;
  explicit LogsOnExit(const char* text) : line(text) {}
  // A copy would log its own line on destruction, so copying is ruled out to keep it at one line
  // per object.
  LogsOnExit(const LogsOnExit&) = delete;
  LogsOnExit& operator=(const LogsOnExit&) = delete;
  ~LogsOnExit() { log_message(1, line); }
};

TEST(LogSink, LoggingAfterTheSlotIsGoneFallsBackToStderr) {
  // A thread_local constructed before the slot is destroyed after it; its destructor logs.
  std::vector<std::string> seen;
  // Capturing spans the whole thread, because the line is logged after the thread's function has
  // returned, while its thread_local objects are destroyed.
  testing::internal::CaptureStderr();
  std::thread t([&seen] {
    thread_local LogsOnExit late;
    (void)&late;
    set_log_sink([&seen](std::uint8_t, std::string_view text) { seen.emplace_back(text); });
  });
  t.join();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "late line\n");
  EXPECT_TRUE(seen.empty());
}

TEST(LogSink, SinkThatLogsWhileBeingDestroyedIsNotCalled) {
  // The outgoing sink is half destroyed while its members' destructors run: a line logged then
  // goes to standard error, both when the sink is replaced and when its thread ends.
  for (const bool thread_ends : {false, true}) {
    SCOPED_TRACE(thread_ends ? "thread ends" : "sink replaced");
    std::vector<std::string> seen;
    testing::internal::CaptureStderr();
    std::thread t([&seen, thread_ends] {
      auto closing = std::make_shared<LogsOnExit>("sink closing");
      set_log_sink([&seen, closing](std::uint8_t, std::string_view text) { seen.emplace_back(text); });
      // Leaves the closure as sole owner, so the closing line is logged when the sink itself is
      // destroyed, not at the end of the lambda.
      closing.reset();
      log_message(1, "while installed");
      if (!thread_ends) set_log_sink(nullptr);
    });
    t.join();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(seen, std::vector<std::string>{"while installed"});
    EXPECT_EQ(err, "sink closing\n");
  }
}

}  // namespace
}  // namespace kovra
