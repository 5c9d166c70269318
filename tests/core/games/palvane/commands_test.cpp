/*
 * Exercises the text commands a host can send to the game: "select", "before" and "image". Most
 * tests call palvane_host_command directly and check the flags, save point or frames it leaves
 * behind; the last one sends the command as queued input through frame_tick, so the hook installed
 * by ready() is what dispatches it. Commands act on the engine state together with the
 * PalvaneGameState stored in it, which has to be in place first.
 */
#include "core/games/palvane/palvane_commands.h"

#include <gtest/gtest.h>

#include "core/engine/flow_fixture.h"
#include "core/engine/frame_tick.h"
#include "core/games/palvane/palvane_hooks.h"
#include "core/games/palvane/palvane_state.h"

namespace kovra::test {
namespace {

using Kind = EngineInput::Kind;

class PalvaneCommandsTest : public FlowFixture {
 protected:
  EngineState& ready() {
    EngineState& s = build(PALVANE_PROFILE);
    s.game = GamePart::make(PalvaneGameState{});
    game.host_command = palvane_host_command;
    return s;
  }
};

TEST_F(PalvaneCommandsTest, OtherTextsChangeNothing) {
  EngineState& s = ready();
  // Matching is exact, so a capital letter or a trailing space is enough to make a text unknown.
  for (const char* text : {"title", "save", "Image", "image ", ""}) {
    EXPECT_EQ(palvane_host_command(s, text), FLOW_GO_ON) << text;
  }
  EXPECT_EQ(host.presents(), 0u);
  EXPECT_FALSE(s.window_hidden || s.skip);
}

TEST_F(PalvaneCommandsTest, SelectSkipsOnlyOverReadText) {
  EngineState& s = ready();
  EXPECT_EQ(palvane_host_command(s, "select"), FLOW_GO_ON);
  EXPECT_FALSE(s.skip);
  s.read_before = true;
  EXPECT_EQ(palvane_host_command(s, "select"), FLOW_GO_ON);
  EXPECT_TRUE(s.skip);
}

TEST_F(PalvaneCommandsTest, BeforeCopiesTheSelectPointAndItsVariables) {
  EngineState& s = ready();
  PalvaneGameState& part = s.game.get<PalvaneGameState>();
  for (int i = 0; i < 256; ++i) {
    // The two arrays differ at every index (1000 against 0, 1255 against -255), so an entry that
    // wasn't copied would be noticed.
    part.selectpoint_vars[static_cast<std::size_t>(i)] = 1000 + i;
    part.savepoint_vars[static_cast<std::size_t>(i)] = -i;
  }
  s.select_point = ScenePoint{0x1234, 12, {3, 255, 4}, 20, 5, 7, 1};
  s.save_point = ScenePoint{};
  s.scn = 31;
  s.blk = 2;
  EXPECT_EQ(palvane_host_command(s, "before"), FLOW_GO_ON);
  EXPECT_EQ(s.save_point, (ScenePoint{0x1234, 12, {3, 255, 4}, 20, 5, 7, 1}));
  for (int i = 0; i < 256; ++i) EXPECT_EQ(part.savepoint_vars[static_cast<std::size_t>(i)], 1000 + i) << i;
  EXPECT_EQ(part.selectpoint_vars[255], 1255);
  EXPECT_EQ(s.scn, 31);  // the running scene stays
  EXPECT_EQ(s.blk, 2);
}

TEST_F(PalvaneCommandsTest, ImageShowsThePictureUntilTheNextClickOrToggle) {
  for (const Kind ends : {Kind::CLICK, Kind::CANCEL, Kind::TOGGLE_WINDOW, Kind::FORCE_SKIP}) {
    // A new host restarts the present count and the frame list, which the checks below index from
    // the first frame.
    host = FakeHost{};
    EngineState& s = ready();
    s.text_shown = true;
    s.fade_level = s.dim_level;
    // The ending input arrives with the sixth frame, so frames 1 to 6 must all show the picture
    // without window or text.
    host.queue_batch(6, {key(ends)});
    EXPECT_EQ(palvane_host_command(s, "image"), FLOW_GO_ON);
    ASSERT_GE(host.presents(), 6u);
    for (std::uint64_t k = 1; k <= 6; ++k) {
      EXPECT_EQ(host.frames()[k - 1].wait.window_hidden, 1) << k;
      EXPECT_EQ(host.frames()[k - 1].wait.text_shown, 0) << k;
    }
    // The input that ends the wait is used up by it; a click left set could also advance the text.
    EXPECT_FALSE(s.window_hidden || s.click || s.cancel);
    EXPECT_TRUE(s.text_shown);
    EXPECT_EQ(s.fade_level, s.dim_level);
  }
}

TEST_F(PalvaneCommandsTest, ImageShowsThePictureForAFrameEvenInSkipMode) {
  // With transitions off the picture comes back without a frame of its own; the wait still runs
  // one frame before the skip flag ends it.
  EngineStartup startup;
  startup.transitions = false;
  EngineState& s = build(PALVANE_PROFILE, startup);
  // ready() takes no startup options, so the game state is installed by hand here.
  s.game = GamePart::make(PalvaneGameState{});
  s.text_shown = true;
  s.skip = true;
  EXPECT_EQ(palvane_host_command(s, "image"), FLOW_GO_ON);
  ASSERT_GE(host.presents(), 1u);
  EXPECT_EQ(host.frames()[0].wait.window_hidden, 1);
  EXPECT_EQ(host.frames()[0].wait.text_shown, 0);
  EXPECT_FALSE(s.window_hidden);
  EXPECT_TRUE(s.text_shown);
}

TEST_F(PalvaneCommandsTest, AStopDuringTheImageWaitEndsTheFrameAndDropsTheRestOfTheBatch) {
  EngineState& s = ready();
  // Both inputs are in one batch, and the click comes after the command. The stop in the fourth
  // wait ends the tick before the click is handled.
  host.queue_batch(1, {EngineInput::command("image"), key(Kind::CLICK)});
  host.stop_in_wait(4);
  EXPECT_EQ(frame_tick(s, true), FLOW_STOP);
  EXPECT_EQ(host.presents(), 4u);
  EXPECT_FALSE(s.click);
  // The window stays hidden because the stop leaves the command before it restores the view.
  EXPECT_TRUE(s.window_hidden);
}

}  // namespace
}  // namespace kovra::test
