#include "core/games/mirelo/mirelo_menus.h"

#include <gtest/gtest.h>

#include <deque>

#include "core/effect/transitions.h"
#include "core/engine/choice_menu.h"
#include "core/games/mirelo/mirelo_bookmark.h"
#include "mirelo_fixture.h"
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
  EngineState& ready(bool transitions = false) {
    EngineStartup startup = quick_startup();
    startup.save_root = dir.path().string();
    startup.transitions = transitions;
    EngineState& s = build({}, startup);
    host.on_frame = [this](const FrameRecord& f) -> std::optional<std::vector<EngineInput>> {
      const auto& menu = state_->menu_slot.menu;
      // Outside the menus every wait (the title's click wait) is clicked through.
      if (!menu || menu->items.empty()) return std::vector<EngineInput>{press(Kind::CLICK)};
      if (answers.empty() || answers.front().first != menu->items[0].label) return std::nullopt;
      EngineInput input = answers.front().second;
      answers.pop_front();
      answered.emplace_back(f.frame, state_->fade_level);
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
    for (std::size_t i = 0; i < flags.size(); ++i) flags[i] = static_cast<std::int32_t>(i + 1);
    const Bytes8 bytes = encode_mirelo_bookmark(point, marks, flags);
    dir.write(mirelo_bookmark_name(slot), bytes);
  }

  TempGameDir dir;
  std::deque<std::pair<std::string, EngineInput>> answers;
  std::vector<std::pair<std::uint64_t, std::int32_t>> answered;  // frame and fade level of each answer
};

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
  EXPECT_EQ(game().savepoint_flags, (MireloFlags{1, 2, 0, 0, 0, 0, 0, 8, 9, 0, 0, 0, 0, 0}));
  EXPECT_EQ(game().seen_flag[0], 4);
  EXPECT_EQ(read_file_bytes(dir.path() / "mirelo1.dat")[0], 5);  // the file is not written

  host = FakeHost{};
  EngineState& t = ready();
  choose(TITLE, 1);
  choose(BOOKMARKS, 1);
  choose(START_OVER, 2);
  EXPECT_EQ(mirelo_title(t), FLOW_NEW_RUN);
  EXPECT_EQ(t.save_point, saved);
}

TEST_F(MenusTest, InitialisingABookmarkWritesItAndQuittingEndsWithCodeTwo) {
  EngineState& s = ready();
  ScenePoint saved = mirelo_fresh_save_point();
  saved.scn = 5;
  write_bookmark(3, saved);
  game().savepoint_flags.fill(6);
  game().seen_flag.fill(6);
  choose(TITLE, 2);
  answer(INITIALISE, EngineInput::pointer(300, 205));  // the prompt line cannot be chosen
  answer(INITIALISE, press(Kind::CLICK));
  choose(INITIALISE, 3);
  choose(TITLE, 3);
  EXPECT_EQ(mirelo_title(s), FLOW_STOP);
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(game().siori_no, 3);
  const Bytes8 file = read_file_bytes(dir.path() / "mirelo3.dat");
  EXPECT_EQ(Bytes8(file.begin(), file.begin() + 12), (Bytes8{0, 1, 0, 0, 0, 0, 2, 0, 0, 255, 255, 255}));
  EXPECT_EQ(Bytes8(file.begin() + 217, file.begin() + 231), (Bytes8{0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(file[12], 0);
}

struct ItemRow {
  std::string_view label;
  std::int32_t x, y, w, h, value;
};

struct MenuCase {
  const char* name;
  std::shared_ptr<Menu> menu;
  std::vector<ItemRow> items;
  std::int32_t option_count;
  std::int32_t default_option;
  bool has_handler;
};

TEST_F(MenusTest, EveryMenuHasItsItemsInPlace) {
  const std::vector<ItemRow> slots = {{"しおり　１", 260, 168, 120, 24, 1},
                                      {"しおり　２", 260, 200, 120, 24, 2},
                                      {"しおり　３", 260, 232, 120, 24, 3}};
  const auto confirm = [](std::string_view message, std::int32_t x, std::int32_t w) {
    return std::vector<ItemRow>{{message, x, 136, w, 24, 0},
                                {"よろしいですか？", 224, 168, 192, 24, 0},
                                {"はい", 296, 232, 48, 24, 1},
                                {"いいえ", 284, 264, 72, 24, 2}};
  };
  const std::vector<MenuCase> cases = {
      {"title",
       mirelo_title_menu(),
       {{"ゲームを始める", 236, 232, 168, 24, 1},
        {"しおりの初期化", 236, 264, 168, 24, 2},
        {"終了する", 272, 296, 96, 24, 3}},
       3, 1, true},
      {"bookmarks", mirelo_bookmark_menu(), slots, 3, 1, true},
      {"start over",
       mirelo_start_over_menu(),
       {{"初めから始める", 236, 168, 168, 24, 1}, {"続きから始める", 236, 200, 168, 24, 2}},
       2, 1, false},
      {"initialise",
       mirelo_bookmark_init_menu(),
       {{"初期化するしおりを選択して下さい", 128, 200, 384, 24, 0},
        {"しおり　１", 260, 232, 120, 24, 1},
        {"しおり　２", 260, 264, 120, 24, 2},
        {"しおり　３", 260, 296, 120, 24, 3}},
       3, 1, true},
      {"in-game",
       mirelo_ingame_menu(),
       {{"文字を消す", 260, 104, 120, 24, 1},
        {"ロードする", 260, 136, 120, 24, 2},
        {"セーブする", 260, 168, 120, 24, 3},
        {"シナリオ回想", 248, 200, 144, 24, 4},
        {"一つ前の選択肢に戻る", 200, 232, 240, 24, 5},
        {"ゲーム終了", 260, 264, 120, 24, 6}},
       6, 0, true},
      {"load box", mirelo_confirm_dialog("ロードします。"), confirm("ロードします。", 236, 168), 2, 0, false},
      {"save box", mirelo_confirm_dialog("セーブします。"), confirm("セーブします。", 236, 168), 2, 0, false},
      {"end box", mirelo_confirm_dialog("終了します。"), confirm("終了します。", 248, 144), 2, 0, false},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.menu->items.size(), c.items.size());
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      const MenuItem& got = c.menu->items[i];
      const ItemRow& want = c.items[i];
      EXPECT_EQ(got.label, want.label) << i;
      EXPECT_EQ((std::array{got.x, got.y, got.w, got.h, got.value}),
                (std::array{want.x, want.y, want.w, want.h, want.value}))
          << i;
    }
    EXPECT_EQ(c.menu->option_count, c.option_count);
    EXPECT_EQ(c.menu->default_option, c.default_option);
    EXPECT_EQ(static_cast<bool>(c.menu->on_choice), c.has_handler);
    EXPECT_FALSE(static_cast<bool>(c.menu->draw));
  }
}

// With transitions on, the frames after each answer (up to the next menu, or to the end) are those
// of the transition that follows it, run from the fade level the menu left: starting erases the title
// with kind 3 before the bookmark menu and a chosen bookmark starts without one; quitting erases with
// kind 3; the in-game menu's load, after its box, with kind 4.
TEST_F(MenusTest, ChoicesLeaveByTheirTransitions) {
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
    EngineState& s = ready(true);
    for (auto [menu, n] : c.choices) choose(menu, n);
    const FlowCode flow = c.ingame ? run_choice_menu(s, mirelo_ingame_menu(), true).flow() : mirelo_run_title_menu(s);
    EXPECT_EQ(flow, c.flow);
    ASSERT_EQ(answered.size(), c.choices.size());
    std::vector<std::uint64_t> after;
    for (std::size_t i = 0; i < answered.size(); ++i) {
      after.push_back(i + 1 < answered.size() ? answered[i + 1].first - answered[i].first - 1
                                              : host.presents() - answered[i].first);
    }
    std::vector<std::uint64_t> expected;
    for (std::size_t i = 0; i < c.erases.size(); ++i) {
      host = FakeHost{};
      EngineState& ref = ready(true);
      ref.fade_level = answered[i].second;
      if (c.erases[i] != 0) EXPECT_EQ(transition_out(ref, c.erases[i]), FLOW_GO_ON);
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
  std::fill(s.canvas.pixels.begin(), s.canvas.pixels.end(), 9);
  choose(INGAME, 5);
  MenuResult r = run();
  ASSERT_TRUE(r.is_abort());
  EXPECT_EQ(r.flow(), FLOW_NEW_RUN);
  EXPECT_EQ(s.save_point, s.select_point);
  EXPECT_EQ(game().savepoint_flags[5], 3);
  EXPECT_EQ(s.canvas.pixels[0], s.canvas.fill);
  const std::uint64_t frames = host.presents();
  EXPECT_LE(frames, 2u);  // the menu's frame only: no transition runs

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
