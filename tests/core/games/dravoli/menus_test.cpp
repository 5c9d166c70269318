/*
 * Drives the title, bookmark, in-game and confirmation menus frame by frame and checks where they
 * lead. A driver or a local callback recognises the open menu by an overlay label and feeds it
 * input, while the menu code runs in an ordinary blocking call and returns a flow code or a
 * result. Variables, save point and bookmark files are then compared with what the choice should
 * have left. Other tests call the in-game handler and the host commands directly, without opening
 * a menu first.
 */
#include "core/games/dravoli/dravoli_menus.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "core/effect/transitions.h"
#include "core/engine/choice_menu.h"
#include "core/games/dravoli/dravoli_bookmark.h"
#include "dravoli_fixture.h"
#include "support/bookmark_menu_items.h"
#include "support/temp_game_dir.h"

namespace kovra::test {
namespace {

// Feeds each menu its own inputs, recognising the menu by a label among the frame's overlay
// texts; after an input it lets a few frames pass so that the menu has acted on it.
class MenuDriver {
 public:
  // Inputs add up per label over several calls, and an empty list creates no queue, so done() is
  // not held up by it.
  void add(std::string label, std::vector<EngineInput> inputs) {
    for (EngineInput& in : inputs) queues_[label].push_back(std::move(in));
  }
  void attach(FakeHost& host) {
    // The callback keeps a pointer to this driver, so the driver must stay at its address while
    // the host runs; assigning a fresh MenuDriver to it keeps that address.
    host.on_frame = [this](const FrameRecord& f) -> std::optional<std::vector<EngineInput>> {
      if (cooldown_ > 0) {
        --cooldown_;
        return std::nullopt;
      }
      for (const OverlayItem& item : f.overlays) {
        auto q = queues_.find(item.text);
        if (q == queues_.end() || q->second.empty()) continue;
        std::vector<EngineInput> batch{q->second.front()};
        q->second.pop_front();
        // The input goes out on this frame and the next three get none. Without the gap, a menu
        // that is still drawn could take the input meant for its next appearance, such as the
        // second of two choices queued for the title.
        cooldown_ = 3;
        return batch;
      }
      return std::nullopt;
    };
  }
  // True once the queued inputs were all handed out; a menu that never appeared leaves its queue
  // filled and fails the test.
  bool done() const {
    for (const auto& [label, q] : queues_) {
      if (!q.empty()) return false;
    }
    return true;
  }

 private:
  std::map<std::string, std::deque<EngineInput>> queues_;
  int cooldown_ = 0;
};

// The driver matches the whole text, and the labels are recorded as overlays because the fixture's
// font holds their first characters ゲ, し, 初, 文 and よ.
constexpr const char* TITLE = "ゲームを始める";
constexpr const char* START = "しおり　１";
constexpr const char* INIT = "初期化するしおりを選択して下さい";
constexpr const char* PROMPT = "初めから始める";
constexpr const char* INGAME = "文字を消す";
constexpr const char* CONFIRM = "よろしいですか？";

class DravoliMenusTest : public DravoliTest {
 protected:
  // Builds without an archive and hooks the driver to the host, so a test that replaces the host
  // must do so before calling this or lose the script.
  EngineState& with_save_root() {
    EngineState& s = build({});
    s.save_root = dir.path().string();
    host.set_frame_budget(2000);
    driver.attach(host);
    return s;
  }
  // File n belongs to siori_no n; 0 is the number in a new state, so the in-game menu and the host
  // commands here use dravoli0.dat.
  void write_bookmark(int n, const ScenePoint& point, const DravoliVars& v) {
    const auto bytes = encode_dravoli_bookmark(point, v);
    dir.write("dravoli" + std::to_string(n) + ".dat", bytes);
  }

  TempGameDir dir;
  MenuDriver driver;
};

TEST_F(DravoliMenusTest, MenusHaveTheirItemsAndLimits) {
  const auto init = dravoli_bookmark_init_menu();
  // The heading has 16 characters of 24 pixels, 384 in total, centred in 640: (640 - 384) / 2 =
  // 128.
  EXPECT_EQ(init->items[0].x, 128);
  EXPECT_EQ(init->items[0].w, 384);
  EXPECT_EQ(init->items[0].value, 0);
  const auto ingame = dravoli_ingame_menu();
  EXPECT_EQ(ingame->items.size(), 6u);
  EXPECT_EQ(ingame->option_count, 5);
  EXPECT_EQ(ingame->default_option, 0);
  const auto confirm = dravoli_confirm_dialog("ロードします。");
  EXPECT_EQ(confirm->items[0].x, (640 - 24 * 7) / 2);
  EXPECT_EQ(confirm->items[0].w, 24 * 7);
  EXPECT_EQ(confirm->option_count, 2);
  EXPECT_EQ(confirm->default_option, 0);
  EXPECT_FALSE(confirm->on_choice);
  const auto title = dravoli_title_menu();
  EXPECT_EQ(title->option_count, 3);
  EXPECT_EQ(title->default_option, 1);
  EXPECT_EQ(title->items[2].label, "終了する");
  // Four characters, 96 pixels wide: (640 - 96) / 2 = 272.
  EXPECT_EQ(title->items[2].x, 272);
}

TEST_F(DravoliMenusTest, EveryMenuHasItsItemsInPlace) {
  const std::vector<std::pair<std::shared_ptr<Menu>, MenuShape>> cases = {
      {dravoli_title_menu(), {title_menu_rows(), 3, 1, true}},
      {dravoli_bookmark_start_menu(), {bookmark_slot_rows(), 3, 1, true}},
      {dravoli_bookmark_init_menu(), {bookmark_initialise_rows(), 3, 1, true}},
      {dravoli_continue_prompt(), {start_over_rows(), 2, 1, false}},
      // Keys and host choice numbers reach items 1..5 only.
      {dravoli_ingame_menu(), {ingame_menu_rows(), 5, 0, true}},
      {dravoli_confirm_dialog("ロードします。"), {confirm_rows("ロードします。", 7), 2, 0, false}},
      {dravoli_confirm_dialog("セーブします。"), {confirm_rows("セーブします。", 7), 2, 0, false}},
      {dravoli_confirm_dialog("終了します。"), {confirm_rows("終了します。", 6), 2, 0, false}},
  };
  for (const auto& [menu, shape] : cases) {
    SCOPED_TRACE(menu->items[0].label);
    expect_menu(*menu, shape);
  }
}

// With transitions on, the frames after each answer (up to the next menu, or to the end) are those
// of the transition that follows it, run from the fade level the menu left: starting brings the
// backdrop in with kind 3 before the bookmark menu and a chosen bookmark fades out with kind 6;
// quitting erases with kind 3; the in-game menu's load, after its box, with kind 4.
TEST_F(DravoliMenusTest, ChoicesLeaveByTheirTransitions) {
  struct Step {
    const char* menu;
    std::int32_t choice;
    FlowCode (*transition)(EngineState&, TransitionKind);  // what follows the answer, or none
    TransitionKind kind;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool ingame;
    FlowCode flow;
  };
  const std::vector<Case> cases = {
      {"start", {{TITLE, 1, transition_in, 3}, {START, 1, transition_out, 6}}, false, FLOW_NEW_RUN},
      {"quit", {{TITLE, 3, transition_out, 3}}, false, FLOW_STOP},
      {"load", {{INGAME, 2, nullptr, 0}, {CONFIRM, 1, transition_out, 4}}, true, FLOW_NEW_RUN},
  };
  EngineStartup startup = quick_startup();
  startup.transitions = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host = FakeHost{};
    EngineState& s = build({}, startup);
    s.save_root = dir.path().string();
    std::vector<std::uint64_t> answered;      // the frame of each answer
    std::vector<std::int32_t> answered_fade;  // and the fade level then
    host.set_frame_budget(2000);
    host.on_frame = [&](const FrameRecord& f) -> std::optional<std::vector<EngineInput>> {
      // With the last answer given, the remaining frames run without input and belong to the
      // closing transition.
      if (answered.size() == c.steps.size()) return std::nullopt;
      // The number of answers so far picks the step, so the menus must open in the listed order.
      const Step& step = c.steps[answered.size()];
      for (const OverlayItem& item : f.overlays) {
        if (item.text != step.menu) continue;
        answered.push_back(f.frame);
        // Read now, because the transition that follows may change the level the reference run has
        // to start from.
        answered_fade.push_back(s.fade_level);
        return std::vector<EngineInput>{EngineInput::choice(step.choice)};
      }
      return std::nullopt;
    };
    const FlowCode flow = c.ingame ? run_choice_menu(s, dravoli_ingame_menu(), true).flow() : dravoli_run_title_menu(s);
    EXPECT_EQ(flow, c.flow);
    ASSERT_EQ(answered.size(), c.steps.size());
    // Taken before the host is replaced below, as that resets the present count.
    const std::vector<std::uint64_t> after = frames_after_answers(answered, host.presents());
    std::vector<std::uint64_t> expected;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      // The old callback holds a reference to the state that build() destroys, so the host is
      // replaced first.
      host = FakeHost{};
      EngineState& ref = build({}, startup);
      ref.fade_level = answered_fade[i];
      // With no transition nothing is presented, so the expected count is 0: the confirmation box
      // follows the in-game choice directly.
      if (c.steps[i].transition != nullptr) {
        EXPECT_EQ(c.steps[i].transition(ref, c.steps[i].kind), FLOW_GO_ON);
      }
      expected.push_back(host.presents());
    }
    EXPECT_EQ(after, expected);
  }
}

TEST_F(DravoliMenusTest, ABookmarkWithoutFileStartsAtOnce) {
  EngineState& s = with_save_root();
  s.save_point.scn = 9;
  driver.add(TITLE, {EngineInput::choice(1)});
  driver.add(START, {EngineInput::choice(2)});
  EXPECT_EQ(dravoli_run_title_menu(s), FLOW_NEW_RUN);
  EXPECT_TRUE(driver.done());
  EXPECT_EQ(game().siori_no, 2);
  EXPECT_EQ(s.save_point, dravoli_fresh_save_point());
  EXPECT_TRUE(s.menu_slot.empty());
}

TEST_F(DravoliMenusTest, CancellingTheBookmarkMenuReturnsToTheTitle) {
  EngineState& s = with_save_root();
  driver.add(TITLE, {EngineInput::choice(1), EngineInput::choice(3)});
  driver.add(START, {press(Kind::CANCEL)});
  EXPECT_EQ(dravoli_run_title_menu(s), FLOW_STOP);
  EXPECT_TRUE(driver.done());
  EXPECT_EQ(game().siori_no, 0);
}

TEST_F(DravoliMenusTest, StartingFromTheBeginningKeepsMarksEndingsAndLaterFlags) {
  EngineState& s = with_save_root();
  ScenePoint saved = dravoli_fresh_save_point();
  saved.scn = 5;
  DravoliVars v{};
  for (std::size_t i = 0; i < 250; ++i) v[i] = 1;
  write_bookmark(1, saved, v);
  driver.add(TITLE, {EngineInput::choice(1)});
  driver.add(START, {EngineInput::choice(1)});
  driver.add(PROMPT, {EngineInput::choice(1)});
  EXPECT_EQ(dravoli_run_title_menu(s), FLOW_NEW_RUN);
  EXPECT_TRUE(driver.done());
  EXPECT_EQ(s.save_point, dravoli_fresh_save_point());
  // Ten words are cleared, 222 to 231; 222 is 194 + 28, the first word after the 28 flags. Words
  // 221 and 232 keep their 1.
  for (std::size_t i = 0; i < 250; ++i) EXPECT_EQ(vars()[i], (i >= 222 && i < 232) ? 0 : 1) << i;
}

TEST_F(DravoliMenusTest, ContinuingKeepsTheLoadedSavePoint) {
  EngineState& s = with_save_root();
  ScenePoint saved = dravoli_fresh_save_point();
  saved.scn = 5;
  saved.scn_offset = 40;
  write_bookmark(1, saved, DravoliVars{});
  driver.add(TITLE, {EngineInput::choice(1)});
  // Cancelling the prompt goes back to the bookmark menu with bookmark 1 already loaded.
  driver.add(START, {EngineInput::choice(1), EngineInput::choice(1)});
  driver.add(PROMPT, {press(Kind::CANCEL), EngineInput::choice(2)});
  EXPECT_EQ(dravoli_run_title_menu(s), FLOW_NEW_RUN);
  EXPECT_TRUE(driver.done());
  EXPECT_EQ(game().siori_no, 1);
  EXPECT_EQ(s.save_point, saved);
}

TEST_F(DravoliMenusTest, InitialisingABookmarkWritesItAndStaysAtTheTitle) {
  EngineState& s = with_save_root();
  for (auto& w : game().vars) w = 4;
  s.save_point.scn = 8;
  driver.add(TITLE, {EngineInput::choice(2), EngineInput::choice(3)});
  driver.add(INIT, {EngineInput::choice(3)});
  EXPECT_EQ(dravoli_run_title_menu(s), FLOW_STOP);
  EXPECT_TRUE(driver.done());
  EXPECT_EQ(game().siori_no, 3);
  const auto bytes = read_file_bytes(dir.path() / "dravoli3.dat");
  ASSERT_EQ(bytes.size(), 286u);
  // The first byte carries the scenario number, here 0 and not the 8 set above, so the file holds
  // a fresh save point.
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[1], 1);
  EXPECT_EQ(std::count(bytes.begin() + 12, bytes.begin() + 285, 0), 285 - 12);
  // Initialising passes over words 250 to 277 but clears 278.
  for (std::size_t i = 250; i < 278; ++i) EXPECT_EQ(vars()[i], 4) << i;
  EXPECT_EQ(vars()[278], 0);
}

TEST_F(DravoliMenusTest, InGameKeysStopAtFiveAndAutoModeCancels) {
  EngineState& s = with_save_root();
  s.wait_kind = WaitKind::LINE_END;
  // Host choice number 6 is ignored; the cancel then ends the menu.
  driver.add(INGAME, {EngineInput::choice(6), press(Kind::CANCEL)});
  const MenuResult r = run_choice_menu(s, dravoli_ingame_menu(), true);
  ASSERT_FALSE(r.is_abort());
  EXPECT_EQ(r.value(), -1);
  EXPECT_TRUE(driver.done());

  // The new host has no script, so no input reaches the menu and auto mode alone ends it with -1.
  host = FakeHost{};
  s.auto_mode = true;
  const MenuResult automatic = run_choice_menu(s, dravoli_ingame_menu(), true);
  ASSERT_FALSE(automatic.is_abort());
  EXPECT_EQ(automatic.value(), -1);
}

TEST_F(DravoliMenusTest, InGameItemsActAndRestart) {
  struct Case {
    const char* name;
    std::vector<EngineInput> ingame;
    std::vector<EngineInput> confirm;
    bool is_abort;
    std::int32_t result;  // value, or abort code
    bool file_written;
  };
  // When a menu ends by abort, the result is the flow code, 0 for FLOW_NEW_RUN; otherwise it is
  // the item's number, or -1 for a cancel. Cancelling the box reopens the in-game menu, which is
  // why that case has a second input, whereas answering no returns the item. Item 6 takes no
  // choice number, so it is clicked at (270, 270).
  const std::vector<Case> cases = {
      {"save, yes", {EngineInput::choice(3)}, {EngineInput::choice(1)}, false, 3, true},
      {"save, no", {EngineInput::choice(3)}, {EngineInput::choice(2)}, false, 3, false},
      {"save, cancel, then cancel", {EngineInput::choice(3), press(Kind::CANCEL)}, {press(Kind::CANCEL)}, false, -1,
       false},
      {"load, no", {EngineInput::choice(2)}, {EngineInput::choice(2)}, false, 2, false},
      {"load, yes", {EngineInput::choice(2)}, {EngineInput::choice(1)}, true, 0, false},
      {"previous choice", {EngineInput::choice(5)}, {}, true, 0, false},
      {"end, no", {EngineInput::pointer(270, 270), press(Kind::CLICK)}, {EngineInput::choice(2)}, false, 6, false},
      {"end, yes", {EngineInput::pointer(270, 270), press(Kind::CLICK)}, {EngineInput::choice(1)}, true, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host = FakeHost{};
    driver = MenuDriver{};
    EngineState& s = with_save_root();
    // The cases share one directory: a file left by the confirmed save would make the declined one
    // look as if it had written it.
    std::filesystem::remove(dir.path() / "dravoli0.dat");
    s.select_point.scn = 6;
    s.save_point.scn = 2;
    driver.add(INGAME, c.ingame);
    driver.add(CONFIRM, c.confirm);
    const MenuResult r = run_choice_menu(s, dravoli_ingame_menu(), true);
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(r.is_abort(), c.is_abort);
    EXPECT_EQ(r.is_abort() ? std::int32_t{r.flow().code()} : r.value(), c.result);
    EXPECT_EQ(std::filesystem::exists(dir.path() / "dravoli0.dat"), c.file_written);
  }
}

TEST_F(DravoliMenusTest, PreviousChoiceTakesTheSelectPoint) {
  EngineState& s = with_save_root();
  s.select_point.scn = 6;
  vars()[SELECTPOINT_FLAGS + 2] = 5;
  vars()[FLAG_BASE + 2] = 9;
  const MenuResult r = dravoli_ingame_menu_handler(s, 5);
  ASSERT_TRUE(r.is_abort());
  EXPECT_EQ(r.flow(), FLOW_NEW_RUN);
  EXPECT_EQ(s.save_point.scn, 6);
  // The handler copies the select point's flags over the save point's, 5 here; the live flag keeps
  // its 9.
  EXPECT_EQ(vars()[SAVEPOINT_FLAGS + 2], 5);
  EXPECT_EQ(vars()[FLAG_BASE + 2], 9);
}

TEST_F(DravoliMenusTest, HostCommands) {
  EngineState& s = with_save_root();
  ScenePoint in_file = dravoli_fresh_save_point();
  in_file.scn = 11;
  write_bookmark(0, in_file, DravoliVars{});
  s.select_point.scn = 22;

  // The before command takes the select point and load takes the file's point, both into
  // save_point. Running them in one order and then the other shows that the later command wins and
  // that load leaves the select point at 22.
  EXPECT_EQ(dravoli_host_command(s, "before"), FLOW_GO_ON);
  EXPECT_EQ(dravoli_host_command(s, "load"), FLOW_GO_ON);
  EXPECT_EQ(s.save_point.scn, 11);
  EXPECT_EQ(dravoli_host_command(s, "load"), FLOW_GO_ON);
  EXPECT_EQ(dravoli_host_command(s, "before"), FLOW_GO_ON);
  EXPECT_EQ(s.save_point.scn, 22);

  EXPECT_EQ(dravoli_host_command(s, "save"), FLOW_GO_ON);
  // The file now carries the current save point, scenario 22 from the last before command, in
  // place of the one with 11.
  EXPECT_EQ(read_file_bytes(dir.path() / "dravoli0.dat").at(0), 22);

  s.read_before = false;
  EXPECT_EQ(dravoli_host_command(s, "select"), FLOW_GO_ON);
  EXPECT_FALSE(s.skip);
  s.read_before = true;
  EXPECT_EQ(dravoli_host_command(s, "select"), FLOW_GO_ON);
  EXPECT_TRUE(s.skip);

  EXPECT_EQ(dravoli_host_command(s, "title"), FLOW_GO_ON);
  EXPECT_EQ(dravoli_host_command(s, "nonsense"), FLOW_GO_ON);
  EXPECT_EQ(host.presents(), 0u);
}

TEST_F(DravoliMenusTest, ImageCommandShowsThePictureUntilAClick) {
  EngineState& s = with_save_root();
  s.text_shown = true;
  // The click is queued at 2, and at least three presents show that the command waited for it
  // instead of returning at once.
  host.queue_batch(2, {press(Kind::CLICK)});
  EXPECT_EQ(dravoli_host_command(s, "image"), FLOW_GO_ON);
  EXPECT_FALSE(s.window_hidden);
  EXPECT_TRUE(s.text_shown);
  EXPECT_GE(host.presents(), 3u);
}

}  // namespace
}  // namespace kovra::test
