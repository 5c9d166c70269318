/*
 * Table tests for deciding whether a message was read before, and for what that answer does to
 * skipping and character delay. The first function yields the answer and moves the mark; the
 * second stores it in the state.
 */
#include "core/engine/read_mark.h"

#include <gtest/gtest.h>

#include <array>

namespace kovra::test {
namespace {

// The mark is one past the highest message read: with mark 5, message 4 is read, while 9 is new
// and moves it to 10. A null mark means unread unless all_text_read is set, which also leaves the
// mark alone.
TEST(ReadMark, MessageBelowTheMarkCountsAsReadAndOthersRaiseIt) {
  struct Case {
    bool all_read;
    bool has_mark;
    std::int32_t mark;
    std::int32_t m;
    bool read;
    std::int32_t mark_after;
  };
  const std::array<Case, 6> cases = {{
      {false, true, 5, 4, true, 5},
      {false, true, 5, 5, false, 6},
      {false, true, 5, 9, false, 10},
      {false, false, 0, 0, false, 0},
      {true, true, 5, 9, true, 5},
      {true, false, 0, 9, true, 0},
  }};
  for (const Case& c : cases) {
    EngineState s;
    s.all_text_read = c.all_read;
    std::int32_t mark = c.mark;
    EXPECT_EQ(take_read_mark(s, c.has_mark ? &mark : nullptr, c.m), c.read) << c.mark << " " << c.m;
    EXPECT_EQ(mark, c.mark_after) << c.mark << " " << c.m;
  }
}

TEST(ReadMark, OutcomeSetsSkipAndDelayFlags) {
  struct Case {
    bool read;
    bool read_at_once;
    bool force_skip;
    bool skip_after;
    bool no_delay_after;
  };
  const std::array<Case, 4> cases = {{
      {true, true, false, true, true},
      {true, false, false, true, false},
      {false, true, false, false, false},
      {false, true, true, true, false},
  }};
  for (const Case& c : cases) {
    EngineState s;
    s.skip = true;
    s.read_at_once = c.read_at_once;
    s.force_skip = c.force_skip;
    // Starts as the opposite of the expected value, so the call has to write it.
    s.read_before = !c.read;
    set_read_outcome(s, c.read);
    EXPECT_EQ(s.read_before, c.read);
    EXPECT_EQ(s.skip, c.skip_after) << c.read << c.force_skip;
    EXPECT_EQ(s.no_char_delay, c.no_delay_after) << c.read << c.read_at_once;
  }
}

}  // namespace
}  // namespace kovra::test
