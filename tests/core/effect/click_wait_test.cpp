/*
 * Runs the engine's text waits against a scripted FakeHost and checks the returned code, the wait
 * state left behind and what the presented frames recorded. A test gets its state from ready,
 * queues inputs for numbered presents, then calls wait_click or wait_and_clear_page, which present
 * frames until an input, a timeout or a stop ends them. An input queued for present k acts after
 * that frame is shown, so a click in batch 5 gives 5 presents in total. The scripts count presents
 * from 1, while host.frames() is indexed from 0. The session tests chain a line wait, a line
 * choice and a page wait in one script.
 */
#include "core/effect/click_wait.h"

#include <gtest/gtest.h>

#include "core/effect/line_choice.h"
#include "core/engine/choice_menu.h"
#include "core/engine/compose.h"
#include "core/engine/flow_fixture.h"
#include "core/games/dravoli/dravoli_hooks.h"
#include "core/games/mirelo/mirelo_hooks.h"
#include "core/games/palvane/palvane_hooks.h"

namespace kovra::test {
namespace {

using Kind = EngineInput::Kind;

class ClickWaitTest : public FlowFixture {
 protected:
  // Puts the text cursor at (col 3, row 2) of a row whose origin is 40: the cursor cell is at
  // x = 40 + 24 * 3 = 112, y = 32 * 2 + 8 = 72.
  EngineState& ready(const GameProfile& profile, EngineStartup startup = {}) {
    EngineState& s = build(profile, std::move(startup));
    s.page().rows[2].x_origin = 40;
    s.page().cursor_col = 3;
    s.page().cursor_row = 2;
    // Brings the display up to date before the wait starts, so that a test can read the background
    // colour from it as the value to expect while the cursor is off.
    compose_frame(s);
    // Has to be set on the host that the wait will use: a test that assigns a new FakeHost must do
    // so before ready, or the frames it samples hold no pixels.
    host.set_keep_pixels(true);
    return s;
  }
  static constexpr std::int32_t CURSOR_X = 112;
  static constexpr std::int32_t CURSOR_Y = 72;

  // The middle of the cursor cell in the shown frame of present k (1-based).
  std::uint32_t cursor_pixel(std::uint64_t k) const {
    // at() throws on a present that was not recorded, and k = 0 wraps round to a huge index and
    // throws as well.
    const FrameRecord& f = host.frames().at(k - 1);
    // The sample lies 12 pixels into the 24-pixel cell both ways, at x = 124, y = 84, so it is
    // pixel 84 * width + 124 of the row-by-row image.
    return f.shown[static_cast<std::size_t>((CURSOR_Y + 12) * f.width + CURSOR_X + 12)];
  }
  static std::uint32_t cursor_pixel_of_display(const EngineState& s) {
    return s.display.shown[static_cast<std::size_t>((CURSOR_Y + 12) * s.display.width + CURSOR_X + 12)];
  }
};

TEST_F(ClickWaitTest, SkipModeReturnsAtOnceWithoutCounting) {
  for (const bool page : {false, true}) {
    EngineState& s = ready(PALVANE_PROFILE);
    s.skip = true;
    // Stale inputs from before the wait. They must be dropped even though no frame is shown, or
    // the next wait or menu would act on them.
    s.click = s.cancel = s.up = s.window_hidden = true;
    EXPECT_EQ(wait_click(s, page), FLOW_GO_ON);
    EXPECT_EQ(s.wait_kind, page ? WaitKind::PAGE_END : WaitKind::LINE_END);
    EXPECT_EQ(s.wait_counter, 0u);
    EXPECT_FALSE(s.click || s.cancel || s.up || s.window_hidden);
    EXPECT_TRUE(s.skip);
    // The host is not replaced between the two passes, so zero here covers the line-end and the
    // page-end wait together.
    EXPECT_EQ(host.presents(), 0u);
  }
}

TEST_F(ClickWaitTest, ClickOnFirstFrameEndsBeforeTheCursorIsDrawn) {
  EngineState& s = ready(DRAVOLI_PROFILE);
  s.click = true;  // made while the text was written: must not end the wait
  host.queue_batch(1, {key(Kind::CLICK)});
  EXPECT_EQ(wait_click(s, false), FLOW_GO_ON);
  ASSERT_EQ(host.presents(), 1u);
  EXPECT_EQ(host.frames()[0].wait.wait_kind, WaitKind::LINE_END);
  EXPECT_EQ(host.frames()[0].wait.in_click_wait, 1);
  // The counter is raised before the frame is presented, so the first frame already reports 1.
  EXPECT_EQ(host.frames()[0].wait.wait_counter, 1u);
  EXPECT_EQ(s.wait_cursor_shown, 0);
  EXPECT_FALSE(s.in_click_wait);
  EXPECT_FALSE(s.click);
}

// Two clicks in one batch are one frame's click: they end one wait, and the next wait needs a
// click of a later frame.
TEST_F(ClickWaitTest, TwoClicksInOneBatchEndOneWait) {
  EngineState& s = ready(MIRELO_PROFILE);
  host.queue_batch(1, {key(Kind::CLICK), key(Kind::CLICK)});
  // Both clicks of batch 1 are used up by the first wait. The second wait shows presents 2 to 5
  // and ends on this one, which makes the total 5.
  host.queue_batch(5, {key(Kind::CLICK)});
  EXPECT_EQ(wait_click(s, false), FLOW_GO_ON);
  EXPECT_EQ(host.presents(), 1u);
  EXPECT_EQ(wait_click(s, false), FLOW_GO_ON);
  EXPECT_EQ(host.presents(), 5u);
}

// The cursor is drawn after the first frame and toggles every 6 frames; each game has its own
// line-end and page-end glyph (only that glyph is solid in the fixture's set).
TEST_F(ClickWaitTest, CursorBlinksWithTheGamesGlyph) {
  const GameProfile* profiles[] = {&MIRELO_PROFILE, &DRAVOLI_PROFILE, &PALVANE_PROFILE};
  // Indexed by game and then by page, where false picks the line-end glyph and true the page-end
  // glyph.
  const std::uint32_t expected_glyphs[3][2] = {{102, 103}, {223, 226}, {250, 253}};
  for (int g = 0; g < 3; ++g) {
    for (const bool page : {false, true}) {
      SCOPED_TRACE(std::string(profiles[g]->name) + (page ? " page" : " line"));
      // Present numbers start from 1 again for every game and wait kind, which the blink formula
      // below relies on.
      host = FakeHost{};
      EngineState& s = ready(*profiles[g]);
      EXPECT_EQ(page ? s.profile->page_end_cursor : s.profile->line_end_cursor, expected_glyphs[g][page]);
      const std::uint32_t background = cursor_pixel_of_display(s);
      const std::uint32_t text = colour(s.profile->text_colour);
      // Present 30 is picked so that the wait ends while the cursor is on: (30 - 2) % 12 = 4,
      // which is below 6. Ending in an off phase would not show that the cursor gets erased.
      host.queue_batch(30, {key(Kind::CLICK)});
      EXPECT_EQ(wait_click(s, page), FLOW_GO_ON);
      ASSERT_EQ(host.presents(), 30u);
      for (std::uint64_t k = 1; k <= 30; ++k) {
        // Present 1 is bare, then come six frames on and six off: on for 2 to 7, off for 8 to 13,
        // on for 14 to 19, off for 20 to 25, and on again from 26.
        const bool on = k >= 2 && (k - 2) % 12 < 6;
        EXPECT_EQ(cursor_pixel(k), on ? text : background) << "present " << k;
      }
      // Present 30 showed the cursor; the end of the wait erased it.
      EXPECT_EQ(s.wait_cursor_shown, 0);
      EXPECT_EQ(cursor_pixel_of_display(s), background);
      EXPECT_EQ(s.page().wait_cursor_col, 3);
      EXPECT_EQ(s.page().wait_cursor_row, 2);
    }
  }
}

TEST_F(ClickWaitTest, AutoModeEndsAfterSixtyOneOrOneHundredTwentyOneFrames) {
  // No input is queued, so only the automatic timeout can end these waits: 61 frames at a line
  // end, 121 at a page end.
  for (const auto& [page, frames] : {std::pair{false, 61u}, std::pair{true, 121u}}) {
    host = FakeHost{};
    EngineStartup startup;
    startup.auto_mode = true;
    EngineState& s = ready(MIRELO_PROFILE, startup);
    const std::uint32_t background = cursor_pixel_of_display(s);
    EXPECT_EQ(wait_click(s, page), FLOW_GO_ON);
    EXPECT_EQ(host.presents(), frames);
    EXPECT_EQ(s.wait_cursor_shown, 0);
    EXPECT_EQ(cursor_pixel_of_display(s), background);
    EXPECT_FALSE(s.in_click_wait);
  }
}

TEST_F(ClickWaitTest, StopDuringTheWaitKeepsTheCursorAndReturnsTheCode) {
  EngineState& s = ready(PALVANE_PROFILE);
  // Present 4 lies in the first on phase (2 to 7), so the cursor is on screen when the stop
  // arrives. Unlike a click, a stop leaves it drawn, but in_click_wait is cleared either way.
  host.stop_at_present(4);
  EXPECT_EQ(wait_click(s, true), FLOW_STOP);
  EXPECT_EQ(host.presents(), 4u);
  EXPECT_FALSE(s.in_click_wait);
  EXPECT_EQ(s.wait_cursor_shown, 1);
}

TEST_F(ClickWaitTest, CancelOpensTheGameMenuAndComesBackToTheWait) {
  EngineState& s = ready(DRAVOLI_PROFILE);
  make_menu = [] {
    auto menu = std::make_shared<Menu>();
    menu->items = {{"a", 0, 0, 10, 10, 1}};
    menu->option_count = 1;
    return menu;
  };
  // Set so that the test can see the menu hide the text (present 3) and the return to the wait
  // restore it (present 5).
  s.text_shown = true;
  host.queue_batch(2, {key(Kind::CANCEL)});  // opens the menu
  host.queue_batch(4, {key(Kind::CANCEL)});  // cancels it
  host.queue_batch(6, {key(Kind::CLICK)});   // ends the wait
  EXPECT_EQ(wait_click(s, false), FLOW_GO_ON);
  EXPECT_EQ(calls, std::vector<std::string>{"ingame_menu"});
  ASSERT_EQ(host.presents(), 6u);
  EXPECT_EQ(host.frames()[2].wait.wait_kind, WaitKind::MENU);
  EXPECT_EQ(host.frames()[2].wait.text_shown, 0);
  EXPECT_EQ(host.frames()[4].wait.wait_kind, WaitKind::LINE_END);
  EXPECT_EQ(host.frames()[4].wait.text_shown, 1);
  // Six frames were presented but the counter ends at 1, so the count starts afresh after the menu
  // instead of carrying on.
  EXPECT_EQ(s.wait_counter, 1u);
}

TEST_F(ClickWaitTest, MenuEntryThatEndsTheRunReturnsItsCode) {
  EngineState& s = ready(DRAVOLI_PROFILE);
  make_menu = [] {
    auto menu = std::make_shared<Menu>();
    menu->items = {{"end", 0, 0, 10, 10, 6}};
    menu->option_count = 6;
    // The result given to close_menu_with_result travels out through the menu and becomes the
    // return value of wait_click, so the wait does not resume.
    menu->on_choice = [](EngineState& st, std::int32_t) { return close_menu_with_result(st, FLOW_TITLE); };
    return menu;
  };
  host.queue_batch(1, {key(Kind::CANCEL)});
  // Picks the entry by its number, 6. It comes one present after the cancel because the menu must
  // be open to receive it.
  host.queue_batch(2, {EngineInput::choice(6)});
  EXPECT_EQ(wait_click(s, true), FLOW_TITLE);
  EXPECT_FALSE(s.in_click_wait);
}

TEST_F(ClickWaitTest, HiddenWindowShowsThePictureUntilTheNextClickWhichDoesNotEndTheWait) {
  EngineState& s = ready(MIRELO_PROFILE);
  s.text_shown = true;
  host.queue_batch(3, {key(Kind::TOGGLE_WINDOW)});
  host.queue_batch(20, {key(Kind::CLICK)});  // brings the text back only
  host.queue_batch(60, {key(Kind::CLICK)});  // ends the wait
  EXPECT_EQ(wait_click(s, false), FLOW_GO_ON);
  ASSERT_EQ(host.presents(), 60u);
  // Covers presents 5 to 19, between the toggle at 3 and the click at 20. The toggle's effect is
  // checked from the second frame after it.
  for (std::uint64_t k = 5; k < 20; ++k) {
    EXPECT_EQ(host.frames()[k - 1].wait.text_shown, 0) << k;
    EXPECT_EQ(host.frames()[k - 1].wait.window_hidden, 1) << k;
  }
  // Present 40 lies between the two clicks: the text is back and the wait is still running, so the
  // click at 20 was spent on the window alone.
  EXPECT_EQ(host.frames()[39].wait.text_shown, 1);
  EXPECT_EQ(host.frames()[39].wait.window_hidden, 0);
  EXPECT_EQ(host.frames()[39].wait.in_click_wait, 1);
  EXPECT_EQ(s.fade_level, s.dim_level);
}

TEST_F(ClickWaitTest, UpOpensTheBacklogAndTheWaitGoesOn) {
  EngineState& s = ready(PALVANE_PROFILE);
  host.queue_batch(2, {key(Kind::UP)});
  host.queue_batch(3, {key(Kind::CANCEL)});  // leaves the backlog
  host.queue_batch(5, {key(Kind::CLICK)});
  EXPECT_EQ(wait_click(s, false), FLOW_GO_ON);
  // The hook is asked for the entry before backlog_position. The session below starts at 2 and
  // asks for 1; here the backlog has no entries and the request is -1.
  EXPECT_EQ(calls, std::vector<std::string>{"backlog_page:-1"});
  EXPECT_EQ(host.presents(), 5u);
  EXPECT_EQ(host.frames()[2].wait.wait_kind, WaitKind::LINE_END);
  // The backlog is shown on another page, so leaving it must switch back to page 0 or later text
  // would go to the wrong page.
  EXPECT_EQ(s.current_page, 0);
}

TEST_F(ClickWaitTest, WaitAndClearPageEmptiesThePageAfterTheWait) {
  EngineState& s = ready(DRAVOLI_PROFILE);
  s.page().rows[0].cells[0] = {5, 0};
  host.queue_batch(2, {key(Kind::CLICK)});
  EXPECT_EQ(wait_and_clear_page(s), FLOW_GO_ON);
  // Present 2, the last frame of the wait, still shows the glyph: the page is cleared after the
  // click, not before.
  EXPECT_EQ(host.frames()[1].page.rows[0].cells[0].glyph, 5u);
  EXPECT_EQ(s.page().rows[0].cells[0].glyph, 0u);
  // ready moved this origin to 40, so 16 shows that clearing resets the row layout as well as the
  // cells.
  EXPECT_EQ(s.page().rows[2].x_origin, 16);
  EXPECT_EQ(s.page().cursor_col, 0);

  host = FakeHost{};
  s.page().rows[0].cells[0] = {5, 0};
  host.stop_at_present(1);
  // A stopped wait returns before the clearing step, so the page keeps its text.
  EXPECT_EQ(wait_and_clear_page(s), FLOW_STOP);
  EXPECT_EQ(s.page().rows[0].cells[0].glyph, 5u);
}

// A line-end wait that opens the right-click menu and the backlog, then a line choice and a
// page-end wait: the whole nest, driven by one script of inputs.
class WaitSessionTest : public FlowFixture {
 protected:
  EngineState& ready() {
    EngineState& s = build(DRAVOLI_PROFILE);
    s.backlog = {{0, 0, 1}, {0, 0, 2}};
    // One past the last of the two entries, so the first UP opens entry 1 and the second entry 0.
    s.backlog_position = 2;
    for (std::uint32_t row = 0; row < 3; ++row) s.page().rows[row].cells[0] = {7, row + 1};
    host.queue_batch(3, {key(Kind::CANCEL)});   // the right-click menu opens
    host.queue_batch(5, {key(Kind::CANCEL)});   // and is cancelled
    host.queue_batch(7, {key(Kind::UP)});       // the backlog opens on entry 1
    host.queue_batch(8, {key(Kind::UP)});       // entry 0
    host.queue_batch(9, {key(Kind::CANCEL)});   // leaves it
    host.queue_batch(11, {key(Kind::CLICK)});   // ends the wait
    host.queue_batch(12, {key(Kind::DOWN)});
    host.queue_batch(13, {key(Kind::DOWN)});
    host.queue_batch(14, {key(Kind::CLICK)});   // line 2
    host.queue_batch(17, {key(Kind::CLICK)});   // ends the page wait
    return s;
  }
  // Passes on the first code that does not go on. chosen is written only once a line has been
  // picked, so after an earlier stop it keeps the caller's value.
  static FlowCode session(EngineState& s, std::int32_t& chosen) {
    FlowCode r = wait_click(s, false);
    if (!r.goes_on()) return r;
    const MenuResult line = choose_text_line(s, 3);
    if (line.is_abort()) return line.flow();
    chosen = line.value();
    return wait_and_clear_page(s);
  }
  static constexpr std::uint64_t SESSION_FRAMES = 17;
};

TEST_F(WaitSessionTest, TheScriptedSessionRunsThroughEveryPart) {
  EngineState& s = ready();
  std::int32_t chosen = -5;
  EXPECT_EQ(session(s, chosen), FLOW_GO_ON);
  // The choice is counted from zero: two DOWNs and a click pick the second line, which is 1.
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"ingame_menu", "backlog_page:1", "backlog_page:0"}));
  ASSERT_EQ(host.presents(), SESSION_FRAMES);
  // By present: 1 to 3 line wait, 4 and 5 menu, 6 and 7 line wait, 8 and 9 backlog, 10 and 11 line
  // wait, 12 to 14 line choice, 15 to 17 page wait. The backlog has no kind of its own and keeps
  // LINE_END.
  const WaitKind kinds[] = {WaitKind::LINE_END, WaitKind::LINE_END, WaitKind::LINE_END, WaitKind::MENU,
                            WaitKind::MENU,     WaitKind::LINE_END, WaitKind::LINE_END, WaitKind::LINE_END,
                            WaitKind::LINE_END, WaitKind::LINE_END, WaitKind::LINE_END, WaitKind::LINE_CHOICE,
                            WaitKind::LINE_CHOICE, WaitKind::LINE_CHOICE, WaitKind::PAGE_END,
                            WaitKind::PAGE_END, WaitKind::PAGE_END};
  for (std::uint64_t k = 0; k < SESSION_FRAMES; ++k) EXPECT_EQ(host.frames()[k].wait.wait_kind, kinds[k]) << k + 1;
  EXPECT_EQ(host.frames()[7].page.rows[0].cells[0].glyph, 0u);  // the backlog page was shown
  // Counts only the page wait, presents 15 to 17.
  EXPECT_EQ(s.wait_counter, 3u);
}

TEST_F(WaitSessionTest, StoppingAtAnyFrameReturnsTheStopCodeAndClearsTheWaitFlags) {
  for (const bool in_wait : {false, true}) {
    // Tries a stop at all 17 frames, so menu, backlog, choice and both waits are each interrupted
    // at least once.
    for (std::uint64_t k = 1; k <= SESSION_FRAMES; ++k) {
      SCOPED_TRACE(::testing::Message() << (in_wait ? "stop in wait " : "stop at present ") << k);
      host = FakeHost{};
      calls.clear();
      EngineState& s = ready();
      if (in_wait) {
        host.stop_in_wait(k);
      } else {
        host.stop_at_present(k);
      }
      std::int32_t chosen = -5;
      EXPECT_EQ(session(s, chosen), FLOW_STOP);
      // Leaves room for one frame beyond the stop, but no more: the nested parts must unwind
      // without waiting for further input.
      EXPECT_LE(host.presents(), k + 1);
      EXPECT_FALSE(s.in_click_wait);
      // These three show that the interrupted part cleaned up after itself: no choice left open,
      // the text page current again and no menu held.
      EXPECT_EQ(s.choice_count, 0);
      EXPECT_EQ(s.current_page, 0);
      EXPECT_TRUE(s.menu_slot.empty());
    }
  }
}

}  // namespace
}  // namespace kovra::test
