/*
 * Runs run_choice_menu against a fake host and checks the result, the number of frames presented
 * and the state left behind. Input comes from batches queued by frame number or from the host's
 * on_frame hook. A pass ends by a click on a selected item, a valid number, an allowed cancel, a
 * stop or, in auto mode, enough idle frames. A callback on the menu can then replace the chosen
 * value or ask for another pass. The last test calls set_choice_mode directly, without the loop.
 */
#include "core/engine/choice_menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/games/mirelo/mirelo_hooks.h"
#include "support/engine_state_builder.h"
#include "support/fake_game.h"
#include "support/fake_host.h"

namespace kovra::test {
namespace {

using Kind = EngineInput::Kind;
using Batches = std::vector<std::pair<std::uint64_t, std::vector<EngineInput>>>;

// Three items stacked 40 pixels apart; values 1..3. Item v covers x 100..299, y 60 + 40v .. +31.
std::shared_ptr<Menu> three_items(std::int32_t default_option) {
  auto menu = std::make_shared<Menu>();
  for (std::int32_t v = 1; v <= 3; ++v)
    menu->items.push_back({"item", 100, 60 + 40 * v, 200, 32, v});
  menu->option_count = 3;
  menu->default_option = default_option;
  return menu;
}

// Five pixels below the item's top edge: for item 2 that is y 145, inside its 140 to 171.
EngineInput over_item(std::int32_t v) { return EngineInput::pointer(150, 60 + 40 * v + 5); }
// Left of and above all three items.
EngineInput nowhere() { return EngineInput::pointer(10, 10); }
EngineInput key(Kind kind) { return EngineInput::of(kind); }

// The state is built on host and declared after it, so it is destroyed first.
class ChoiceMenuTest : public ::testing::Test {
 protected:
  EngineState& build(bool auto_mode = false) {
    EngineStartup startup;
    startup.auto_mode = auto_mode;
    state = EngineStateBuilder(MIRELO_PROFILE).startup(startup).build(host);
    return *state;
  }
  FakeHost host;
  FakeGame game;
  std::unique_ptr<EngineState> state;
};

// One run of the menu. The defaults describe a menu without cancel, auto mode or default option;
// frames is the number of presents expected by the time the menu returns.
struct Script {
  const char* name;
  Batches batches;
  bool cancel_allowed = false;
  bool auto_mode = false;
  std::int32_t default_option = 0;
  std::int32_t result = 0;
  std::uint64_t frames = 0;
};

// Input scripts to the menu's result and the frame on which it ended; batch n is applied after
// frame n.
TEST_F(ChoiceMenuTest, InputScripts) {
  // A number sent together with a pointer move waits for the next frame, so that script ends on
  // frame 2 although all its input came after frame 1. In the last row the pointer batch costs one
  // frame, 122 instead of 121: it pauses the idle count but does not restart it.
  const Script scripts[] = {
      {"pointer then click", {{1, {over_item(2)}}, {2, {key(Kind::CLICK)}}}, false, false, 0, 2, 2},
      {"click with nothing selected is dropped",
       {{1, {key(Kind::CLICK)}}, {2, {over_item(1)}}, {3, {key(Kind::CLICK)}}},
       false,
       false,
       0,
       1,
       3},
      {"pointer over no item keeps the selection",
       {{1, {over_item(3)}}, {2, {nowhere()}}, {3, {key(Kind::CLICK)}}},
       false,
       false,
       0,
       3,
       3},
      {"up with none selects the option count",
       {{1, {key(Kind::UP)}}, {2, {key(Kind::CLICK)}}},
       false,
       false,
       0,
       3,
       2},
      {"up at 1 stays",
       {{1, {over_item(1)}}, {2, {key(Kind::UP)}}, {3, {key(Kind::CLICK)}}},
       false,
       false,
       0,
       1,
       3},
      {"up moves up",
       {{1, {over_item(3)}}, {2, {key(Kind::UP)}}, {3, {key(Kind::CLICK)}}},
       false,
       false,
       0,
       2,
       3},
      {"down at the count stays",
       {{1, {over_item(3)}}, {2, {key(Kind::DOWN)}}, {3, {key(Kind::CLICK)}}},
       false,
       false,
       0,
       3,
       3},
      {"down from none selects 1",
       {{1, {key(Kind::DOWN)}}, {2, {key(Kind::CLICK)}}},
       false,
       false,
       0,
       1,
       2},
      {"number above the count is dropped",
       {{1, {EngineInput::choice(5)}}, {2, {EngineInput::choice(2)}}},
       false,
       false,
       0,
       2,
       2},
      {"number takes at once",
       {{1, {over_item(1)}}, {2, {EngineInput::choice(3)}}},
       false,
       false,
       0,
       3,
       2},
      {"a pointer move is handled before a number of the same batch",
       {{1, {over_item(1), EngineInput::choice(3)}}},
       false,
       false,
       0,
       3,
       2},
      {"cancel not allowed is dropped",
       {{1, {key(Kind::CANCEL)}}, {2, {EngineInput::choice(1)}}},
       false,
       false,
       0,
       1,
       2},
      {"cancel allowed gives -1",
       {{1, {over_item(2)}}, {2, {key(Kind::CANCEL)}}},
       true,
       false,
       0,
       -1,
       2},
      {"auto mode takes the default", {}, false, true, 2, 2, 121},
      {"auto mode with default 0 gives -1", {}, false, true, 0, -1, 121},
      {"auto mode counts only idle frames", {{10, {nowhere()}}}, false, true, 3, 3, 122},
  };
  for (const Script& script : scripts) {
    // The old state goes before the host it was built on is overwritten.
    state.reset();
    host = FakeHost{};
    EngineState& s = build(script.auto_mode);
    for (const auto& [frame, batch] : script.batches) host.queue_batch(frame, batch);
    // Leaves ample room over the longest script, which takes 122 frames.
    host.set_frame_budget(500);
    auto menu = three_items(script.default_option);
    const MenuResult r = run_choice_menu(s, menu, script.cancel_allowed);
    // The value is read only once an abort is ruled out.
    ASSERT_FALSE(r.is_abort()) << script.name;
    EXPECT_EQ(r.value(), script.result) << script.name;
    EXPECT_EQ(host.presents(), script.frames) << script.name;
    EXPECT_EQ(s.wait_kind, WaitKind::MENU) << script.name;
    EXPECT_TRUE(s.menu_slot.empty()) << script.name;
    // Input that was dropped must not stay set either, or the next screen would act on it.
    EXPECT_FALSE(s.click || s.cancel || s.up || s.down || s.pointer_moved) << script.name;
  }
}

// The auto highlight shows on the 30th idle frame: the 31st frame is the first composed with it.
TEST_F(ChoiceMenuTest, AutoModeHighlightsOnTheThirtiethIdleFrame) {
  EngineState& s = build(true);
  auto menu = three_items(2);
  std::vector<std::int32_t> selections;
  // Records the selection at each frame and adds no input, so every frame stays idle.
  host.on_frame = [&](const FrameRecord&) {
    selections.push_back(s.selection);
    return std::nullopt;
  };
  const MenuResult r = run_choice_menu(s, menu, false);
  EXPECT_EQ(r.value(), 2);
  // Must hold before the indexing below. Index i belongs to frame i + 1, so 29 is frame 30.
  ASSERT_EQ(selections.size(), 121u);
  EXPECT_EQ(selections[29], 0);  // seen at the grant after frame 30, before its idle count
  EXPECT_EQ(selections[30], 2);
}

// A callback value 0 shows the same menu again from a fresh pass, whose selection comes from the
// pointer; a value other than 0 ends the menu with it, and the click is still set during the call.
TEST_F(ChoiceMenuTest, CallbackZeroShowsTheMenuAgain) {
  EngineState& s = build();
  auto menu = three_items(0);
  std::vector<std::int32_t> chosen;
  std::vector<bool> clicks;
  // The first call returns 0 and so brings the menu back; the second returns 40 + 3 = 43, which
  // ends it. The menu slot is already empty while the callback runs.
  menu->on_choice = [&](EngineState& st, std::int32_t value) {
    chosen.push_back(value);
    clicks.push_back(st.click);
    EXPECT_TRUE(st.menu_slot.empty());
    return MenuResult::of_value(chosen.size() == 1 ? 0 : 40 + value);
  };
  host.queue_batch(1, {over_item(3)});
  host.queue_batch(2, {key(Kind::CLICK)});
  // No pointer move is needed before this click: the pointer still rests on item 3, and the new
  // pass selects it from there.
  host.queue_batch(3, {key(Kind::CLICK)});
  const MenuResult r = run_choice_menu(s, menu, false);
  ASSERT_FALSE(r.is_abort());
  EXPECT_EQ(r.value(), 43);
  EXPECT_EQ(chosen, (std::vector<std::int32_t>{3, 3}));
  EXPECT_EQ(clicks, (std::vector<bool>{true, true}));
  // Presents add up over both passes: two frames in the first, one in the second.
  EXPECT_EQ(host.presents(), 3u);
  EXPECT_FALSE(s.click);
}

// Cancel never reaches the callback; a callback that closes with a code ends the menu with it.
TEST_F(ChoiceMenuTest, CancelSkipsTheCallbackAndCloseCarriesTheCode) {
  EngineState& s = build();
  auto menu = three_items(0);
  int calls = 0;
  menu->on_choice = [&](EngineState& st, std::int32_t) {
    ++calls;
    // Gives the close something to clear; the last check of this test finds the overlays empty.
    st.overlays.push_back(OverlayItem{});
    return close_menu_with_result(st, FlowCode(1));
  };
  host.queue_batch(1, {key(Kind::CANCEL)});
  MenuResult r = run_choice_menu(s, menu, true);
  EXPECT_EQ(r, MenuResult::of_value(-1));
  EXPECT_EQ(calls, 0);

  // The host keeps counting across runs. The cancelled menu used frame 1, so the first frame of
  // this one is number 2.
  host.queue_batch(2, {EngineInput::choice(1)});
  r = run_choice_menu(s, menu, true);
  EXPECT_EQ(r.bits(), 0x101u);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(s.menu_slot.empty());
  EXPECT_TRUE(s.overlays.empty());
}

// Each pass dims the picture, holds the menu and selects the item under the pointer.
TEST_F(ChoiceMenuTest, PassStartState) {
  EngineState& s = build();
  // Leftovers from before the menu: the fade level must fall from 16 to the dim level 9, the
  // number 7 must not be taken as a choice, and the pending up must not move the selection from
  // item 2 to item 1.
  s.fade_level = 16;
  s.dim_level = 9;
  s.pointer_x = 150;
  s.pointer_y = 145;  // item 2
  s.choice_number = 7;
  s.up = true;
  auto menu = three_items(0);
  std::shared_ptr<Menu> held;
  // A value no selection takes, so the check below fails if the hook never ran.
  std::int32_t selection = -5;
  host.on_frame = [&](const FrameRecord&) {
    // Has to be captured while the frame is shown, since the slot is emptied by the time the menu
    // returns.
    held = s.menu_slot.menu;
    selection = s.selection;
    return std::vector<EngineInput>{key(Kind::CLICK)};
  };
  const MenuResult r = run_choice_menu(s, menu, false);
  EXPECT_EQ(r.value(), 2);
  EXPECT_EQ(held, menu);
  EXPECT_EQ(selection, 2);
  EXPECT_EQ(s.fade_level, 9);
  EXPECT_FALSE(s.up);
}

// A stop at any frame of a menu returns the abort with code 2 at once.
TEST_F(ChoiceMenuTest, StopAtEveryFrame) {
  // An undisturbed auto mode run lasts 121 frames, so this covers each of them. On the last one
  // the stop must win over the default option that would be taken there.
  for (std::uint64_t k = 1; k <= 121; ++k) {
    state.reset();
    host = FakeHost{};
    EngineState& s = build(true);
    s.display = display_new(8, 8);  // the stop does not depend on the picture
    // Even frames stop while presenting and odd ones in the wait after it, so both places are
    // tried across the run.
    if (k % 2 == 0) {
      host.stop_at_present(k);
    } else {
      host.stop_in_wait(k);
    }
    const MenuResult r = run_choice_menu(s, three_items(1), false);
    ASSERT_EQ(r, MenuResult::of_abort(FLOW_STOP)) << "frame " << k;
    ASSERT_EQ(host.presents(), k);
    ASSERT_TRUE(s.menu_slot.empty());
  }
}

TEST(SetChoiceMode, HoldsAndReleasesTheMenu) {
  EngineState s;
  auto first = std::make_shared<Menu>();
  auto second = std::make_shared<Menu>();
  s.overlays.push_back(OverlayItem{});
  set_choice_mode(s, first);
  set_choice_mode(s, second);
  // A count of 1 is the test's own pointer: replacing the menu dropped the slot's reference to it.
  EXPECT_EQ(first.use_count(), 1);
  EXPECT_EQ(s.menu_slot.menu, second);
  // Swapping one menu for another leaves the overlays alone; only the release with nullptr below
  // clears them.
  EXPECT_EQ(s.overlays.size(), 1u);
  set_choice_mode(s, nullptr);
  EXPECT_EQ(second.use_count(), 1);
  EXPECT_TRUE(s.menu_slot.empty());
  EXPECT_TRUE(s.overlays.empty());
}

}  // namespace
}  // namespace kovra::test
