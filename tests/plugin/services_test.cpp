/*
 * Checks how the plugin's services and the host trade data through a shared EngineMailbox. The
 * Services tests fill a Frame, hand its report to present_frame and read from the mailbox what
 * arrived: page text, layout, commands and pixels. Others grant steps, ask for snapshots or poison
 * a lock and follow what wait_for_step and the fault handler do with that. The ServiceClosures and
 * LogRing tests build a mailbox of their own. Mailbox fields are set without a lock where the test
 * has no second thread of its own; the test with a host thread changes them under mailbox_lock.
 */
#include "plugin/runtime_services.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>

#include "core/engine/frame_tick.h"
#include "core/engine/text_output.h"
#include "core/games/mirelo/mirelo_hooks.h"
#include "core/screen/display.h"
#include "core/text/text_page_export.h"
#include "support/engine_state_builder.h"
#include "support/font_writer.h"

namespace kovra::test {
namespace {

// One engine frame as the services see it.
struct Frame {
  Display display = display_new(640, 400);
  TextPage page;
  // The position in this table is the glyph number a page cell carries: the tests below read glyph
  // 1 as は and glyph 2 as い.
  std::vector<std::uint8_t> font = write_font_table({0x0000, 0xA4CF, 0xA4A4});
  std::vector<OverlayItem> overlays;
  std::vector<CommandEntry> commands;
  WaitRecord wait;
  std::uint64_t page_revision = 0;
  // Built anew at each call, so a change a test makes to the frame reaches the services with the
  // next present_frame.
  FrameReport report() const { return FrameReport{commands, overlays, page, font, display, wait, page_revision}; }
};

class Services : public ::testing::Test {
 protected:
  std::shared_ptr<EngineMailbox> mailbox = std::make_shared<EngineMailbox>();
  // Members are built in order of declaration, so mailbox must stay above this line. The null is
  // the music player; the track volume test builds services with a real one.
  RuntimeServices services{nullptr, mailbox};
  Frame frame;
};

TEST_F(Services, ClockCountsFrameTime) {
  EXPECT_EQ(services.clock_ms(), 0u);
  for (int i = 0; i < 60; ++i) EXPECT_FALSE(services.present_frame(frame.report()));
  // Fractions of a millisecond must carry over from frame to frame: adding a whole 16 ms each time
  // would give 960 here and 1920 after 120 frames.
  EXPECT_EQ(services.clock_ms(), 999u);
  for (int i = 0; i < 60; ++i) (void)services.present_frame(frame.report());
  EXPECT_EQ(services.clock_ms(), 2000u);
  // Each present_frame moves the boundary on by one, and wait_for_step measures a grant against
  // it.
  EXPECT_EQ(mailbox->boundary_step, 120u);
  EXPECT_TRUE(mailbox->ready);
}

// Each step shows one page, written by the engine under the given page revision; the mailbox's
// page text must be that page's text, or (want null) stay what it was, which shows that a page
// already made is not made again.
TEST_F(Services, PageTextFollowsThePageOnScreen) {
  struct Cell {
    std::size_t row, column;
    std::uint32_t glyph;
  };
  struct Step {
    const char* what;
    std::vector<Cell> cells;
    WaitKind kind;
    std::uint64_t wait_counter;
    std::uint64_t revision;
    const char* want;
  };
  // Each step is judged against the one before it, so the order matters. Steps 2 and 11 repeat the
  // revision, wait kind, click wait and cells of their predecessor and must leave the text alone.
  // The step that writes a glyph over itself changes just the revision, 5 to 6, and must still
  // make the text again, though it comes out the same.
  const std::vector<Step> steps = {
      {"first frame", {{0, 0, 1}}, WaitKind::PAGE_END, 1, 1, "は"},
      {"still frame", {{0, 0, 1}}, WaitKind::PAGE_END, 1, 1, nullptr},
      {"other glyph, same count, kind and click wait", {{0, 0, 2}}, WaitKind::PAGE_END, 1, 2, "い"},
      {"same glyph, next click wait", {{0, 0, 2}}, WaitKind::PAGE_END, 2, 2, "い"},
      {"other glyph and next click wait", {{0, 0, 1}}, WaitKind::PAGE_END, 3, 3, "は"},
      {"same glyph on another row", {{1, 0, 1}}, WaitKind::PAGE_END, 3, 4, "\nは"},
      {"same glyph in another column", {{1, 4, 1}}, WaitKind::PAGE_END, 3, 5, "\nは"},
      {"same glyph written over itself", {{1, 4, 1}}, WaitKind::PAGE_END, 3, 6, "\nは"},
      {"other wait kind", {{1, 4, 1}}, WaitKind::LINE_END, 3, 6, "\nは"},
      {"one glyph more", {{0, 0, 1}, {0, 1, 2}}, WaitKind::LINE_END, 3, 7, "はい"},
      {"still again", {{0, 0, 1}, {0, 1, 2}}, WaitKind::LINE_END, 3, 7, nullptr},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // A fresh page drops the cells of the step before, so that the page holds the listed cells
    // alone.
    frame.page = TextPage{};
    for (const Cell& cell : step.cells) frame.page.rows[cell.row].cells[cell.column].glyph = cell.glyph;
    frame.page_revision = step.revision;
    frame.wait.non_empty_cells = step.cells.size();
    frame.wait.wait_kind = step.kind;
    frame.wait.wait_counter = step.wait_counter;
    // A marker that no page here can produce: if it survives the frame, no text was made; if it is
    // gone, the text was made again, even when equal to the last one.
    mailbox->page_text = "kept";
    (void)services.present_frame(frame.report());
    EXPECT_EQ(mailbox->page_text, step.want != nullptr ? step.want : "kept");
  }
}

// The engine's writers of the page, each leaving the count of cells, the wait kind and the click
// wait as they were: the page text made from the engine's frame report is that of the page it
// shows after each of them.
TEST_F(Services, PageTextFollowsTheEnginesWritersOfThePage) {
  auto state = test::EngineStateBuilder(MIRELO_PROFILE).font_codes({0x0000, 0xA4CF, 0xA4A4}).build(services);
  EngineState& s = *state;
  // Page 1 gets glyph 2 and page 0 glyph 1, one cell each. Making the other page current therefore
  // changes the text but not the count of cells.
  make_page_current(s, 1);
  put_char(s, 2, 0);
  make_page_current(s, 0);
  put_char(s, 1, 0);
  struct Step {
    const char* what;
    std::function<void(EngineState&)> write;
    const char* want;
  };
  // The writes build on each other in the one state. The second sets the column back to 0 first,
  // so that its glyph replaces the old one; written further along, it would make the count 2.
  const std::vector<Step> steps = {
      {"the story page", [](EngineState&) {}, "は"},
      {"its cell written over", [](EngineState& st) { st.page().cursor_col = 0; put_char(st, 2, 0); }, "い"},
      {"the page cleared and written again", [](EngineState& st) { clear_text_page(st); put_char(st, 1, 0); }, "は"},
      {"the backlog page made current", [](EngineState& st) { make_page_current(st, 1); }, "い"},
      {"the story page made current again", [](EngineState& st) { make_page_current(st, 0); }, "は"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.write(s);
    // Guards the premise of the test: with the count unchanged, it cannot be what tells the
    // services about the new text.
    ASSERT_EQ(text_page_glyph_count(s.page()), 1u);
    (void)services.present_frame(build_frame_report(s, {}));
    EXPECT_EQ(mailbox->page_text, step.want);
  }
}

TEST_F(Services, LayoutIsRebuiltOnlyWhenItsInputsChange) {
  frame.page.rows[0].cells[0].glyph = 1;
  frame.wait.text_shown = 1;
  frame.overlays.push_back(OverlayItem{"menu-0", "は", {LayoutCluster{0, 3, 10, 20, 24, 24}}, WritingMode::LTR, LayoutRole::UI});
  (void)services.present_frame(frame.report());
  std::uint64_t seq = 0;
  // With no buffer the call just reports the length and the sequence number, which goes up by one
  // for each layout published. The test uses that number to tell a rebuilt layout from a kept one.
  const std::int32_t length = copy_text_layout(mailbox->layout->store, &seq, nullptr, 0);
  EXPECT_GT(length, 0);
  EXPECT_EQ(seq, 1u);
  frame.display.shown[5] = 0xFFFFFF;  // a picture change is no layout change
  (void)services.present_frame(frame.report());
  EXPECT_EQ(copy_text_layout(mailbox->layout->store, &seq, nullptr, 0), length);
  EXPECT_EQ(seq, 1u);
  frame.page.rows[0].cells[0].glyph = 2;  // another glyph in the same cell is new text
  (void)services.present_frame(frame.report());
  (void)copy_text_layout(mailbox->layout->store, &seq, nullptr, 0);
  EXPECT_EQ(seq, 2u);
  frame.wait.window_hidden = 1;  // hiding the window drops the page's blocks
  (void)services.present_frame(frame.report());
  (void)copy_text_layout(mailbox->layout->store, &seq, nullptr, 0);
  EXPECT_EQ(seq, 3u);
  // The same frame must hash differently with the flag on and off, or a change of the flag alone
  // would pass for an unchanged layout.
  EXPECT_NE(layout_input_hash(frame.report(), true), layout_input_hash(frame.report(), false));
}

TEST_F(Services, TrackingOffKeepsTheLayoutForLater) {
  mailbox->layout->tracking = false;
  frame.page.rows[0].cells[0].glyph = 1;
  frame.wait.text_shown = 1;
  (void)services.present_frame(frame.report());
  // Nothing was published, so the length is 0; the layout was still made and waits in last_layout,
  // with one block for the one glyph.
  EXPECT_EQ(copy_text_layout(mailbox->layout->store, nullptr, nullptr, 0), 0);
  // The guard lives to the end of the test, so last_layout is read under its lock throughout.
  PoisonMutex::Guard g = mailbox->layout_lock.lock();
  ASSERT_TRUE(mailbox->last_layout);
  EXPECT_EQ(mailbox->last_layout->blocks.size(), 1u);
}

TEST_F(Services, CommandsAndFramesAreCopied) {
  frame.commands = {{"select", 1}, {"before", 0}};
  frame.display.shown[0] = 0xABCDEF;
  (void)services.present_frame(frame.report());
  EXPECT_EQ(mailbox->commands, (std::vector<CommandCopy>{{"select", true}, {"before", false}}));
  frame.commands[1].enabled = 1;  // the same ids with another flag are a new list
  (void)services.present_frame(frame.report());
  EXPECT_EQ(mailbox->commands, (std::vector<CommandCopy>{{"select", true}, {"before", true}}));
  // One word for each pixel, 640 by 400, which makes 256000.
  EXPECT_EQ(mailbox->frame_words.size(), 640u * 400u);
  EXPECT_EQ(mailbox->frame_words[0], 0xABCDEFu);
  EXPECT_EQ(mailbox->width, 640u);
  mailbox->stop = true;
  // True tells the engine to stop; an ordinary frame returns false, as the clock test shows.
  EXPECT_TRUE(services.present_frame(frame.report()));
}

// The results of wait_for_step are 0 for a step to run, 1 for a snapshot to deliver and 2 for a
// stop. A pending snapshot goes before a step already granted, and a stop does too.
TEST_F(Services, WaitForStepSeesStopAndSnapshotsFirst) {
  (void)services.present_frame(frame.report());
  std::vector<EngineInput> inputs;
  // One frame has been presented, so the boundary is at 1 and a grant of 2 lets one more step run.
  mailbox->granted_step = 2;
  mailbox->batches.push_back({EngineInput::of(EngineInput::Kind::CLICK)});
  mailbox->snapshot_requested = true;
  EXPECT_EQ(services.wait_for_step(inputs), 1);
  // The snapshot turn must leave the click batch in the queue; it comes out with the next call,
  // which runs the step.
  EXPECT_TRUE(inputs.empty());
  EXPECT_TRUE(services.snapshot_requested());
  services.submit_snapshot(StateSnapshot{});
  // Delivering the snapshot also ends the request. Were it left standing, the next wait would
  // return 1 again and the step would not get its turn.
  EXPECT_FALSE(mailbox->snapshot_requested);
  EXPECT_TRUE(mailbox->snapshot_ready);
  EXPECT_EQ(mailbox->safepoint, "frame_boundary");
  EXPECT_EQ(services.wait_for_step(inputs), 0);
  EXPECT_EQ(inputs, (std::vector<EngineInput>{EngineInput::of(EngineInput::Kind::CLICK)}));
  inputs.clear();
  EXPECT_EQ(services.wait_for_step(inputs), 0);  // granted, no batch left
  EXPECT_TRUE(inputs.empty());
  mailbox->stop = true;
  EXPECT_EQ(services.wait_for_step(inputs), 2);
}

TEST_F(Services, WaitForStepBlocksUntilTheGrant) {
  (void)services.present_frame(frame.report());
  // The thread holds its own shared pointer to the mailbox. Batch and grant are set under one
  // lock, so the waiting side cannot see the grant without its input. The test holds whether the
  // thread runs before or after the wait begins.
  std::thread host([mb = mailbox] {
    PoisonMutex::Guard g = mb->mailbox_lock.lock();
    mb->batches.push_back({EngineInput::choice(3)});
    mb->granted_step = 2;
    mb->wakeup.notify_all();
  });
  std::vector<EngineInput> inputs;
  EXPECT_EQ(services.wait_for_step(inputs), 0);
  // Joined before the checks that can end the test, since destroying a thread that is still
  // joinable terminates the program.
  host.join();
  EXPECT_EQ(inputs, (std::vector<EngineInput>{EngineInput::choice(3)}));
}

TEST_F(Services, APoisonedMailboxIsAFaultOfTheFrame) {
  try {
    // The guard is released while the exception unwinds, and that is what poisons the mutex; a
    // normal release would leave it usable.
    PoisonMutex::Guard g = mailbox->mailbox_lock.lock();
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
  }
  EXPECT_THROW((void)services.present_frame(frame.report()), LockPoisoned);
  EXPECT_FALSE(services.snapshot_requested());
  // The fault handler must neither throw nor store anything when the lock is poisoned, as it runs
  // when the engine has already failed.
  fault_handler(mailbox)(StateSnapshot{}, true);
  EXPECT_FALSE(mailbox->snapshot);
}

TEST(ServiceClosures, FaultHandlerKeepsTheFinalSnapshot) {
  auto mailbox = std::make_shared<EngineMailbox>();
  mailbox->snapshot_requested = true;
  StateSnapshot s;
  s.scn = 4;
  // With true the snapshot is marked as coming from the fault handler, with false as cached.
  // Either way it is stored, and it answers a request still pending.
  fault_handler(mailbox)(s, true);
  EXPECT_EQ(mailbox->snapshot->scn, 4);
  EXPECT_EQ(mailbox->safepoint, "fault_handler");
  EXPECT_FALSE(mailbox->snapshot_requested);
  fault_handler(mailbox)(s, false);
  EXPECT_EQ(mailbox->safepoint, "cached");
}

TEST(ServiceClosures, MissingTracksAreRememberedWithoutRepeats) {
  auto mailbox = std::make_shared<EngineMailbox>();
  const MissingTrackCallback hook = missing_track_hook(mailbox);
  for (std::uint32_t t : {5u, 5u, 6u, 5u}) hook(t);
  // Only a repeat of the newest entry is dropped: the second 5 goes, but the 5 after 6 is kept.
  EXPECT_EQ(missing_keys_copy(*mailbox), (std::vector<std::string>{"cd:track5", "cd:track6", "cd:track5"}));
  for (std::uint32_t t = 100; t < 140; ++t) hook(t);
  const std::vector<std::string> keys = missing_keys_copy(*mailbox);
  ASSERT_EQ(keys.size(), 32u);
  // The list holds 32 keys. 3 kept before and 40 new ones make 43, so the oldest 11 fall out: the
  // first three and tracks 100 to 107.
  EXPECT_EQ(keys.front(), "cd:track108");
}

TEST(ServiceClosures, TrackVolumeIsClampedIntoThePlayer) {
  auto mailbox = std::make_shared<EngineMailbox>();
  auto player = std::make_unique<BgmPlayer>(48000, std::vector<std::filesystem::path>{}, true, AudioLogger{});
  // Taken before the move below, after which player is null.
  const std::shared_ptr<BgmShared> shared = player->shared();
  RuntimeServices services(std::move(player), mailbox);
  // Levels are held to 0 to 255: 300 becomes 255, -5 becomes 0, and 77 passes unchanged.
  for (const auto& [level, stored] : std::vector<std::pair<std::int32_t, std::uint32_t>>{{300, 255}, {-5, 0}, {77, 77}}) {
    services.set_track_volume(level);
    EXPECT_EQ(shared->track_volume.load(), stored);
  }
  EXPECT_TRUE(services.track_stopped());
  EXPECT_FALSE(services.pcm_playing());
}

// ---- the log ring ------------------------------------------------------------------------------

TEST(LogRing, KeepsTheLast64LinesAndCountsLevels) {
  EngineMailbox mb;
  std::vector<std::pair<int, std::string>> forwarded;
  mb.log_bridge = [&](std::uint8_t level, std::string_view line) { forwarded.emplace_back(level, line); };
  for (int i = 1; i <= 65; ++i) log_to_ring(mb, 0, "line " + std::to_string(i));
  const std::vector<std::string> lines = recent_log_lines(mb);
  ASSERT_EQ(lines.size(), 64u);
  EXPECT_EQ(lines.front(), "line 2");
  EXPECT_EQ(lines.back(), "line 65");
  EXPECT_EQ(mb.log_ring.warning_count.load() + mb.log_ring.error_count.load(), 0u);
  EXPECT_EQ(forwarded.size(), 65u);

  log_to_ring(mb, 1, "warn");
  EXPECT_EQ(mb.log_ring.warning_count.load(), 1u);
  EXPECT_EQ(ring_last_error(mb), "");
  log_to_ring(mb, 2, "err");
  // A level above 2 counts as an error as well. The warning that follows must not replace this
  // line as the last error.
  log_to_ring(mb, 7, "worse");
  log_to_ring(mb, 1, "warn again");
  EXPECT_EQ(mb.log_ring.error_count.load(), 2u);
  EXPECT_EQ(mb.log_ring.warning_count.load(), 2u);  // errors are no warnings
  EXPECT_EQ(ring_last_error(mb), "worse");
  EXPECT_EQ(forwarded.back(), (std::pair<int, std::string>{1, "warn again"}));
}

TEST(LogRing, RedactsBeforeStoringAndForwarding) {
  EngineMailbox mb;
  // The save folder lies inside the game folder, so the longer path has to be matched first;
  // otherwise the line would read <game>/save/a.dat.
  mb.placeholders = build_placeholder_table("/data/g", "/data/g", "/data/g/save", std::nullopt);
  std::string forwarded;
  mb.log_bridge = [&](std::uint8_t, std::string_view line) { forwarded = line; };
  log_to_ring(mb, 1, "can't find image:/data/g/save/a.dat near /data/g/x");
  EXPECT_EQ(recent_log_lines(mb).back(), "can't find image:<save>/a.dat near <game>/x");
  EXPECT_EQ(forwarded, "can't find image:<save>/a.dat near <game>/x");
  // With the host's log closed the bridge is no longer called, so forwarded keeps the earlier
  // line.
  mb.host_log_open = false;
  log_to_ring(mb, 1, "after the host went");
  EXPECT_EQ(forwarded, "can't find image:<save>/a.dat near <game>/x");
}

TEST(LogRing, APoisonedRingStillCountsAndForwards) {
  EngineMailbox mb;
  int forwarded = 0;
  mb.log_bridge = [&](std::uint8_t, std::string_view) { ++forwarded; };
  try {
    PoisonMutex::Guard g = mb.log_ring.lock.lock();
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
  }
  // The line itself cannot be stored, but the counters and the bridge do not depend on the ring's
  // lock. The readers answer with nothing instead of throwing.
  log_to_ring(mb, 2, "lost");
  EXPECT_EQ(mb.log_ring.error_count.load(), 1u);
  EXPECT_EQ(forwarded, 1);
  EXPECT_TRUE(recent_log_lines(mb).empty());
  EXPECT_EQ(ring_last_error(mb), "");
}

}  // namespace
}  // namespace kovra::test
