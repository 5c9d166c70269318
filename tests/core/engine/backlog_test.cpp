#include "core/engine/backlog.h"

#include <gtest/gtest.h>

#include "core/engine/resources.h"
#include "core/games/dravoli/dravoli_hooks.h"
#include "flow_fixture.h"
#include "support/scenario_writer.h"

namespace kovra::test {
namespace {

using Kind = EngineInput::Kind;

// Scenario files 3 and 4 of dravoli, each with two blocks; block b of file n starts at the
// offset its table entry gives (2 unused bytes + a 2-entry table = 6, then the blocks in order).
std::vector<PackFile> scenario_files() {
  const std::vector<std::vector<std::uint8_t>> blocks = {{1, 2, 3, 4}, {5, 6, 7, 8, 9, 10}};
  const std::vector<std::uint8_t> script = build_script_section(blocks);
  const std::vector<std::uint8_t> message(8, 0);
  const std::vector<std::uint8_t> file = write_scenario(script, message);
  return {{"003.scn", file}, {"004.scn", file}};
}
constexpr std::uint64_t BLOCK1_START = 6 + 4;

class BacklogTest : public FlowFixture {
 protected:
  EngineState& ready() {
    EngineState& s = build(DRAVOLI_PROFILE, {}, scenario_files());
    // The page hook as the games write it: the entry's block loaded, then the two markers.
    on_backlog_page = [](EngineState& st, std::int32_t entry) {
      st.page() = TextPage{};
      if (entry >= 0 && entry < st.backlog_position) {
        const BacklogEntry& e = st.backlog[static_cast<std::size_t>(entry)];
        load_scenario_block(st, e.scn, static_cast<std::uint32_t>(e.blk));
      }
      st.page().rows[0].cells[25] = {7, 1};
      st.page().rows[11].cells[25] = {7, 2};
      return FLOW_GO_ON;
    };
    return s;
  }
  std::vector<std::string> page_calls() const {
    std::vector<std::string> out;
    for (const std::string& c : calls) {
      if (c.starts_with("backlog_page:")) out.push_back(c.substr(13));
    }
    return out;
  }
};

TEST_F(BacklogTest, PushAppendsAtTheEndAndOverwritesBelowIt) {
  EngineState& s = ready();
  s.scn = 3;
  s.blk = 1;
  push_backlog_entry(s, 10);
  push_backlog_entry(s, 11);
  ASSERT_EQ(s.backlog.size(), 2u);
  EXPECT_EQ(s.backlog_position, 2);
  // A new run starts at position 0: the first message overwrites entry 0, the list keeps its length.
  s.backlog_position = 0;
  s.blk = 0;
  push_backlog_entry(s, 12);
  ASSERT_EQ(s.backlog.size(), 2u);
  EXPECT_EQ(s.backlog[0].blk, 0);
  EXPECT_EQ(s.backlog[0].message, 12);
  EXPECT_EQ(s.backlog[1].message, 11);
  EXPECT_EQ(s.backlog_position, 1);
  s.backlog_position = -4;
  push_backlog_entry(s, 13);
  EXPECT_EQ(s.backlog[0].message, 13);
  EXPECT_EQ(s.backlog.size(), 2u);
}

TEST_F(BacklogTest, WalksFromTheNewestEntryAndLeavesPastIt) {
  EngineState& s = ready();
  load_scenario_block(s, 3, 1);
  for (std::int32_t m = 0; m < 3; ++m) push_backlog_entry(s, m);
  host.queue_batch(1, {key(Kind::UP)});
  host.queue_batch(2, {key(Kind::UP)});
  host.queue_batch(3, {key(Kind::UP)});  // at the oldest: nothing
  host.queue_batch(4, {key(Kind::DOWN)});
  host.queue_batch(5, {key(Kind::DOWN)});
  host.queue_batch(6, {key(Kind::DOWN)});  // past the newest: leave on the next pass
  EXPECT_EQ(view_backlog(s), FLOW_GO_ON);
  EXPECT_EQ(page_calls(), (std::vector<std::string>{"2", "1", "0", "1", "2"}));
  EXPECT_EQ(host.presents(), 7u);
  EXPECT_EQ(host.frames()[0].page.rows[0].cells[25].attr, 1u);  // page 1 was shown
  EXPECT_EQ(s.current_page, 0);
}

TEST_F(BacklogTest, EmptyBacklogShowsTheMarkersAndDownLeaves) {
  EngineState& s = ready();
  host.queue_batch(1, {key(Kind::UP)});
  host.queue_batch(2, {key(Kind::DOWN)});
  EXPECT_EQ(view_backlog(s), FLOW_GO_ON);
  EXPECT_EQ(page_calls(), std::vector<std::string>{"-1"});
  EXPECT_EQ(host.presents(), 3u);
}

TEST_F(BacklogTest, ClicksOnTheMarkersActAsUpAndDown) {
  EngineState& s = ready();
  load_scenario_block(s, 3, 1);
  for (std::int32_t m = 0; m < 3; ++m) push_backlog_entry(s, m);
  const EngineInput on_up = EngineInput::pointer(16 + 24 * 25 + 3, 8 + 3);
  const EngineInput on_down = EngineInput::pointer(16 + 24 * 25 + 3, 32 * 11 + 8 + 3);
  const EngineInput elsewhere = EngineInput::pointer(100, 100);
  host.queue_batch(1, {on_up, key(Kind::CLICK)});      // to entry 1
  host.queue_batch(2, {elsewhere, key(Kind::CLICK)});  // nothing
  host.queue_batch(3, {on_down, key(Kind::CLICK)});    // back to entry 2
  host.queue_batch(4, {key(Kind::CANCEL)});
  EXPECT_EQ(view_backlog(s), FLOW_GO_ON);
  EXPECT_EQ(page_calls(), (std::vector<std::string>{"2", "1", "2"}));
}

TEST_F(BacklogTest, LeavingByTheDownMarkerLightsNoLinkOfThePageItReturnsTo) {
  // A click wait over a page with a link 2 line: the "↓" marker (link 2 of the backlog page) was
  // under the pointer when the backlog was left, which must not light the waiting page's line.
  EngineState& s = ready();
  s.in_click_wait = true;
  s.text_shown = true;
  const std::uint32_t solid = s.profile->line_end_cursor;
  s.pages[0].rows[2].cells[0] = {solid, 2};
  host.queue_batch(1, {EngineInput::pointer(16 + 24 * 25 + 3, 32 * 11 + 8 + 3), key(Kind::CLICK)});
  EXPECT_EQ(view_backlog(s), FLOW_GO_ON);
  const std::size_t middle = static_cast<std::size_t>((32 * 2 + 8 + 12) * s.display.width + 16 + 12);
  EXPECT_EQ(s.display.shown[middle], colour(s.profile->link_colour));
}

TEST_F(BacklogTest, CancelReloadsTheRunningBlockAndRestoresThePosition) {
  struct Case {
    std::int64_t kept_block_start_shift;  // where the state believed the block started
    std::uint64_t kept_position;          // offset into the block when the backlog opened
    std::uint64_t expected_position;
  };
  // position = kept position + (reloaded block start - kept block start), at least 0.
  const Case cases[] = {
      {0, BLOCK1_START + 2, BLOCK1_START + 2},
      {3, BLOCK1_START + 5, BLOCK1_START + 2},
      {20, BLOCK1_START + 5, 0},
  };
  for (const Case& c : cases) {
    host = FakeHost{};
    calls.clear();
    EngineState& s = ready();
    load_scenario_block(s, 3, 1);
    ASSERT_EQ(s.block_start, BLOCK1_START);
    s.scn = 3;
    s.blk = 1;
    push_backlog_entry(s, 0);
    s.scn = 4;
    s.blk = 0;
    push_backlog_entry(s, 1);
    load_scenario_block(s, 3, 1);
    s.block_start = static_cast<std::uint64_t>(static_cast<std::int64_t>(BLOCK1_START) + c.kept_block_start_shift);
    s.script_position = c.kept_position;
    s.no_char_delay = false;
    s.pages[0].rows[3].cells[1] = {9, 0};
    // The backlog opens on entry 1, whose page loads file 4 block 0; leaving must reload 3/1.
    host.queue_batch(1, {key(Kind::CANCEL)});
    EXPECT_EQ(view_backlog(s), FLOW_GO_ON);
    EXPECT_EQ(s.scn, 3);
    EXPECT_EQ(s.blk, 1);
    EXPECT_EQ(s.block_start, BLOCK1_START);
    EXPECT_EQ(s.script_position, c.expected_position);
    EXPECT_FALSE(s.no_char_delay);
    EXPECT_EQ(s.current_page, 0);
    EXPECT_EQ(s.page().rows[3].cells[1].glyph, 9u);
    EXPECT_FALSE(s.cancel || s.click || s.up || s.down);
  }
}

TEST_F(BacklogTest, AbortReturnsToPageZeroWithoutReloading) {
  EngineState& s = ready();
  load_scenario_block(s, 3, 1);
  s.scn = 4;
  push_backlog_entry(s, 0);
  s.scn = 3;
  host.queue_batch(1, {key(Kind::UP)});
  host.stop_in_wait(1);
  EXPECT_EQ(view_backlog(s), FLOW_STOP);
  EXPECT_EQ(s.current_page, 0);
  EXPECT_EQ(s.scn, 4);  // left as the page hook loaded it
  EXPECT_TRUE(s.no_char_delay);

  host = FakeHost{};
  EngineState& t = ready();
  on_backlog_page = [](EngineState&, std::int32_t) { return FLOW_TITLE; };
  EXPECT_EQ(view_backlog(t), FLOW_TITLE);
  EXPECT_EQ(host.presents(), 0u);
  EXPECT_EQ(t.current_page, 0);
}

}  // namespace
}  // namespace kovra::test
