/*
 * Drives the title menu, the bookmark menus, the in-game menu and its confirm boxes with scripted
 * answers, and checks the flow code, save point, flags and bookmark files they leave. A test calls
 * ready() for a state and a frame callback, queues answers by the first label of the menu meant,
 * then runs the menu. An answer left in the queue shows that the menus did not come in the
 * expected order. Since ready() builds a new state, game data in memory has to be set after it.
 */
#include "core/games/mirelo/mirelo_menus.h"

#include <gtest/gtest.h>

#include <deque>

#include "core/effect/transitions.h"
#include "core/engine/choice_menu.h"
#include "core/games/mirelo/mirelo_bookmark.h"
#include "mirelo_fixture.h"
#include "support/bookmark_menu_items.h"
#include "support/temp_game_dir.h"

namespace kovra::test {
namespace {

using Kind = EngineInput::Kind;

// Menus are told apart by their first label.
constexpr std::string_view TITLE = "ゲームを始める";
constexpr std::string_view BOOKMARKS = "しおり　１";
constexpr std::string_view START_OVER = "初めから始める";
constexpr std::string_view INITIALISE = "初期化するしおりを選択して下さい";
constexpr std::string_view INGAME = "文字を消す";

// Answers the menus in order: each answer is given on a frame on which its menu is current.
class MenusTest : public MireloTest {
 protected:
  // Installs the callback anew, since resetting the host drops it. The callback reads state_ on
  // each frame and so follows a rebuilt state; the queue, the records and the directory outlive
  // the host.
  EngineState& ready(bool transitions = false) {
    EngineStartup startup = quick_startup();
    startup.save_root = dir.path().string();
    startup.transitions = transitions;
    EngineState& s = build({}, startup);
    host.on_frame = [this](const FrameRecord& f) -> std::optional<std::vector<EngineInput>> {
      const auto& menu = state_->menu_slot.menu;
      // Outside the menus every wait (the title's click wait) is clicked through.
      if (!menu || menu->items.empty()) return std::vector<EngineInput>{press(Kind::CLICK)};
      // An answer meant for another menu stays queued and the frame gets no input, so the order of
      // the menus is checked as well.
      if (answers.empty() || answers.front().first != menu->items[0].label) return std::nullopt;
      EngineInput input = answers.front().second;
      answers.pop_front();
      answered.push_back(f.frame);
      // Taken on the frame of the answer, so that a reference transition can later start from the
      // same level.
      answered_fade.push_back(state_->fade_level);
      return std::vector<EngineInput>{input};
    };
    host.set_frame_budget(2000);
    return s;
  }
  void answer(std::string_view menu, EngineInput input) { answers.emplace_back(std::string(menu), input); }
  void choose(std::string_view menu, std::int32_t n) { answer(menu, EngineInput::choice(n)); }

  void write_bookmark(std::int32_t slot, const ScenePoint& point) {
    MireloSeenFlags marks{};
    marks[0] = 4;
    MireloFlags flags{};
    // Slot i holds i + 1, so slot 0 holds 1 and slot 13 holds 14: a value found later tells which
    // slot it came from.
    for (std::size_t i = 0; i < flags.size(); ++i) flags[i] = static_cast<std::int32_t>(i + 1);
    const Bytes8 bytes = encode_mirelo_bookmark(point, marks, flags);
    dir.write(mirelo_bookmark_name(slot), bytes);
  }

  TempGameDir dir;
  std::deque<std::pair<std::string, EngineInput>> answers;
  std::vector<std::uint64_t> answered;  // the frame of each answer
  std::vector<std::int32_t> answered_fade;  // and the fade level then
};

// Slot 2 has no file, so the bookmark menu leads straight to a new run without the start-over
// menu. The cancel is used up first, and the title menu is still there for the choice after it.
TEST_F(MenusTest, AMissingBookmarkStartsAtOnceAndCancelDoesNothingInTheTitleMenu) {
  EngineState& s = ready();
  answer(TITLE, press(Kind::CANCEL));
  choose(TITLE, 1);
  choose(BOOKMARKS, 2);
  EXPECT_EQ(mirelo_title(s), FLOW_NEW_RUN);
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(game().siori_no, 2);
  EXPECT_EQ(s.save_point, mirelo_fresh_save_point());
  EXPECT_TRUE(logs.contains("can't find image:TITLE0.QKG"));
  EXPECT_TRUE(s.menu_slot.empty());
}

TEST_F(MenusTest, StartingOverKeepsTheCarriedFlagsAndMarksInMemoryOnly) {
  EngineState& s = ready();
  ScenePoint saved = mirelo_fresh_save_point();
  saved.scn = 5;
  write_bookmark(1, saved);
  choose(TITLE, 1);
  choose(BOOKMARKS, 1);
  answer(START_OVER, press(Kind::CANCEL));  // back to the bookmark menu
  choose(BOOKMARKS, 1);
  choose(START_OVER, 1);
  EXPECT_EQ(mirelo_title(s), FLOW_NEW_RUN);
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(s.save_point, mirelo_fresh_save_point());
  // Slots 0, 1, 7 and 8 keep the file's values 1, 2, 8 and 9; the other ten are cleared.
  EXPECT_EQ(game().savepoint_flags, (MireloFlags{1, 2, 0, 0, 0, 0, 0, 8, 9, 0, 0, 0, 0, 0}));
  EXPECT_EQ(game().seen_flag[0], 4);
  EXPECT_EQ(read_file_bytes(dir.path() / "mirelo1.dat")[0], 5);  // the file is not written

  host = FakeHost{};
  EngineState& t = ready();
  choose(TITLE, 1);
  choose(BOOKMARKS, 1);
  // The second line goes on from the bookmark, whose file still names scenario 5 because starting
  // over left it alone.
  choose(START_OVER, 2);
  EXPECT_EQ(mirelo_title(t), FLOW_NEW_RUN);
  EXPECT_EQ(t.save_point, saved);
}

TEST_F(MenusTest, InitialisingABookmarkWritesItAndQuittingEndsWithCodeTwo) {
  EngineState& s = ready();
  ScenePoint saved = mirelo_fresh_save_point();
  saved.scn = 5;
  write_bookmark(3, saved);
  // Sixes in memory against the file's 1 to 14 show where the written values come from.
  game().savepoint_flags.fill(6);
  game().seen_flag.fill(6);
  choose(TITLE, 2);
  answer(INITIALISE, EngineInput::pointer(300, 205));  // the prompt line cannot be chosen
  // With the pointer on the prompt this click takes nothing, so the same menu is still current for
  // the choice of bookmark 3.
  answer(INITIALISE, press(Kind::CLICK));
  choose(INITIALISE, 3);
  // Initialising returns to the title menu, which is why another choice there can quit.
  choose(TITLE, 3);
  EXPECT_EQ(mirelo_title(s), FLOW_STOP);
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(game().siori_no, 3);
  const Bytes8 file = read_file_bytes(dir.path() / "mirelo3.dat");
  EXPECT_EQ(Bytes8(file.begin(), file.begin() + 12), (Bytes8{0, 1, 0, 0, 0, 0, 2, 0, 0, 255, 255, 255}));
  // The flags start at byte 217, after 12 bytes of scene and 205 one-byte read marks. Of the flags
  // in memory just slot 1 is carried over, while starting over keeps four; the first read mark is
  // cleared too.
  EXPECT_EQ(Bytes8(file.begin() + 217, file.begin() + 231), (Bytes8{0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(file[12], 0);
}

TEST_F(MenusTest, TheInitialisePromptIsCentredByItsCharacters) {
  const auto menu = mirelo_bookmark_init_menu();
  ASSERT_EQ(menu->items.size(), 4u);
  // The prompt's 16 characters at 24 pixels are 384 wide, and (640 - 384) / 2 gives 128. The box
  // title below has 6 characters, so it is 144 wide and starts at 248. A count of UTF-8 bytes,
  // three to each of these characters, would put both elsewhere.
  EXPECT_EQ(menu->items[0].x, 128);
  EXPECT_EQ(menu->items[0].w, 384);
  EXPECT_EQ(menu->items[0].value, 0);
  const auto box = mirelo_confirm_dialog("終了します。");
  EXPECT_EQ(box->items[0].x, 248);
  EXPECT_EQ(box->items[0].w, 144);
  EXPECT_EQ(box->default_option, 0);
  EXPECT_EQ(mirelo_ingame_menu()->option_count, 6);
}

TEST_F(MenusTest, EveryMenuHasItsItemsInPlace) {
  // The number passed to confirm_rows is the title's length in characters, not bytes: 7 for
  // ロードします。 and 6 for 終了します。
  const std::vector<std::pair<std::shared_ptr<Menu>, MenuShape>> cases = {
      {mirelo_title_menu(), {title_menu_rows(), 3, 1, true}},
      {mirelo_bookmark_menu(), {bookmark_slot_rows(), 3, 1, true}},
      {mirelo_start_over_menu(), {start_over_rows(), 2, 1, false}},
      {mirelo_bookmark_init_menu(), {bookmark_initialise_rows(), 3, 1, true}},
      {mirelo_ingame_menu(), {ingame_menu_rows(), 6, 0, true}},
      {mirelo_confirm_dialog("ロードします。"), {confirm_rows("ロードします。", 7), 2, 0, false}},
      {mirelo_confirm_dialog("セーブします。"), {confirm_rows("セーブします。", 7), 2, 0, false}},
      {mirelo_confirm_dialog("終了します。"), {confirm_rows("終了します。", 6), 2, 0, false}},
  };
  for (const auto& [menu, shape] : cases) {
    SCOPED_TRACE(menu->items[0].label);
    expect_menu(*menu, shape);
  }
}

// With transitions on, the frames after each answer (up to the next menu, or to the end) are those
// of the transition that follows it, run from the fade level the menu left: starting erases the title
// with kind 3 before the bookmark menu and a chosen bookmark starts without one; quitting erases with
// kind 3; the in-game menu's load, after its box, with kind 4.
TEST_F(MenusTest, ChoicesLeaveByTheirTransitions) {
  // The lists choices and erases must be equally long, since the fade level recorded for answer i
  // is read with the index of erases.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string_view, std::int32_t>> choices;
    bool ingame;
    std::vector<TransitionKind> erases;  // after each answer; 0 for none
    FlowCode flow;
  };
  const std::vector<Case> cases = {
      {"start", {{TITLE, 1}, {BOOKMARKS, 1}}, false, {3, 0}, FLOW_NEW_RUN},
      {"quit", {{TITLE, 3}}, false, {3}, FLOW_STOP},
      {"load", {{INGAME, 2}, {"ロードします。", 1}}, true, {0, 4}, FLOW_NEW_RUN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host = FakeHost{};
    answered.clear();
    answered_fade.clear();
    EngineState& s = ready(true);
    for (auto [menu, n] : c.choices) choose(menu, n);
    const FlowCode flow = c.ingame ? run_choice_menu(s, mirelo_ingame_menu(), true).flow() : mirelo_run_title_menu(s);
    EXPECT_EQ(flow, c.flow);
    ASSERT_EQ(answered.size(), c.choices.size());
    // Has to be worked out before the loop below, which resets the host and its frame count for
    // each reference run.
    const std::vector<std::uint64_t> after = frames_after_answers(answered, host.presents());
    std::vector<std::uint64_t> expected;
    for (std::size_t i = 0; i < c.erases.size(); ++i) {
      host = FakeHost{};
      // With no answers queued, the callback adds nothing to answered_fade here, so entry i is
      // still the level the menu left.
      EngineState& ref = ready(true);
      ref.fade_level = answered_fade[i];
      if (c.erases[i] != 0) {
        EXPECT_EQ(transition_out(ref, c.erases[i]), FLOW_GO_ON);
      }
      // Where no transition is expected nothing has run and the count is 0: the next menu or the
      // end must follow at once.
      expected.push_back(host.presents());
    }
    EXPECT_EQ(after, expected);
  }
}

class IngameMenuTest : public MenusTest {
 protected:
  MenuResult run() { return run_choice_menu(*state_, mirelo_ingame_menu(), true); }
};

TEST_F(IngameMenuTest, CancellingABoxShowsTheMenuAgainAndNoGoesOnWaiting) {
  ready();
  choose(INGAME, 2);
  answer("ロードします。", press(Kind::CANCEL));
  choose(INGAME, 2);
  choose("ロードします。", 2);
  const MenuResult r = run();
  ASSERT_FALSE(r.is_abort());
  // The result is the line taken in the in-game menu, not the box's answer. Both are 2 here; the
  // saving test tells them apart with 3 against 1.
  EXPECT_EQ(r.value(), 2);
  EXPECT_TRUE(answers.empty());
}

TEST_F(IngameMenuTest, LoadingRestartsFromTheLoadedSavePoint) {
  EngineState& s = ready();
  ScenePoint saved = mirelo_fresh_save_point();
  saved.scn = 7;
  write_bookmark(1, saved);
  game().siori_no = 1;
  choose(INGAME, 2);
  choose("ロードします。", 1);
  const MenuResult r = run();
  ASSERT_TRUE(r.is_abort());
  EXPECT_EQ(r.flow(), FLOW_NEW_RUN);
  EXPECT_EQ(s.save_point, saved);
  // write_bookmark gave slot 13 the value 14, so the flags came from the file along with the
  // scene.
  EXPECT_EQ(game().savepoint_flags[13], 14);
  EXPECT_TRUE(s.menu_slot.empty());
}

TEST_F(IngameMenuTest, SavingWritesTheSlotAndGoesOn) {
  EngineState& s = ready();
  game().siori_no = 2;
  s.save_point.scn = 8;
  choose(INGAME, 3);
  choose("セーブします。", 1);
  const MenuResult r = run();
  ASSERT_FALSE(r.is_abort());
  EXPECT_EQ(r.value(), 3);
  EXPECT_EQ(read_file_bytes(dir.path() / "mirelo2.dat")[0], 8);
}

TEST_F(IngameMenuTest, PreviousChoiceAndEndClearTheScreenAtOnceWhileSkipping) {
  EngineState& s = ready();
  s.select_point.scn = 4;
  game().selectpoint_flags[5] = 3;
  s.skip = true;
  // Nines over the whole canvas, so that finding the fill value afterwards shows it was cleared.
  std::fill(s.canvas.pixels.begin(), s.canvas.pixels.end(), 9);
  choose(INGAME, 5);
  MenuResult r = run();
  ASSERT_TRUE(r.is_abort());
  EXPECT_EQ(r.flow(), FLOW_NEW_RUN);
  EXPECT_EQ(s.save_point, s.select_point);
  EXPECT_EQ(game().savepoint_flags[5], 3);
  EXPECT_EQ(s.canvas.pixels[0], s.canvas.fill);
  // Read here because the second run below presents more frames on the same host.
  const std::uint64_t frames = host.presents();
  EXPECT_LE(frames, 2u);  // the menu's frame only: no transition runs

  // Skip mode is off for the end choice. A cancelled box brings the menu back, and agreeing leaves
  // for the title instead of starting a new run.
  s.skip = false;
  choose(INGAME, 6);
  answer("終了します。", press(Kind::CANCEL));
  choose(INGAME, 6);
  choose("終了します。", 1);
  r = run();
  ASSERT_TRUE(r.is_abort());
  EXPECT_EQ(r.flow(), FLOW_TITLE);
}

}  // namespace
}  // namespace kovra::test
