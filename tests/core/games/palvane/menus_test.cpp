/*
 * Plays the title menu and the in-game menu with scripted answers and checks the flow code or item
 * value that comes back, the save point and variables left behind, and the bookmark files written.
 * Separate tests fix the item rectangles, the full-width numbers and the pixels of the bookmark
 * list. Answers are queued before a menu runs, and each frame that waits in a menu uses up one,
 * nested pickers and confirmations included. Bookmark files lie in the working directory, which
 * the fixture clears of them before each test.
 */
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/engine/choice_menu.h"
#include "core/games/palvane/palvane_bookmark.h"
#include "core/games/palvane/palvane_menus.h"
#include "palvane_fixture.h"

namespace kovra::test {
namespace {

using Kind = EngineInput::Kind;

// A file that cannot be opened gives an empty vector, so a missing bookmark shows up as a failed
// comparison.
Bytes8 read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The bookmark of a new game worked out by hand: scn 0, blk 1, offset 0, bg 0, no characters,
// bg_type 2, no music, day 3 and weekday 1.
Bytes8 new_game_bookmark() {
  // Numbers are big-endian, and 255 in a character slot means nobody is there. The 18 bytes of
  // scene data are followed by 256 variables of one byte each, 274 in all, so variable 171 lies at
  // byte 189.
  Bytes8 b = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 255, 0, 255, 0, 255, 2, 0};
  b.resize(274, 0);
  b[18 + 171] = 3;
  b[18 + 173] = 1;
  return b;
}

class PalvaneMenuTest : public PalvaneTest {
 protected:
  // Each frame shown while a menu waits takes the next answer.
  void answer(std::vector<EngineInput> inputs) {
    // Replaces whatever an earlier call left over, so one test can run several menus in a row.
    answers_ = std::deque<EngineInput>(inputs.begin(), inputs.end());
    host.on_frame = [this](const FrameRecord& r) -> std::optional<std::vector<EngineInput>> {
      // Frames outside a menu wait use up no answer, which keeps the queue in step with the
      // questions asked.
      if (r.wait.wait_kind != WaitKind::MENU || answers_.empty()) return std::nullopt;
      EngineInput next = answers_.front();
      answers_.pop_front();
      return std::vector<EngineInput>{next};
    };
  }
  static EngineInput pick(std::int32_t n) { return EngineInput::choice(n); }
  static EngineInput cancel() { return EngineInput::of(Kind::CANCEL); }
  std::size_t answers_left() const { return answers_.size(); }

 private:
  std::deque<EngineInput> answers_;
};

TEST(PalvaneFullwidthTest, TwoDigitsOrABlankTens) {
  struct Case {
    std::int32_t v;
    Bytes8 bytes;
  };
  // In EUC-JP a full-width digit d is 0xA3 followed by 0xB0 + d, and 0xA1A1 is the full-width
  // blank. So 31 becomes A3B3 A3B1, while 9 gets a blank in the tens place.
  for (const Case& c : {Case{9, {0xA1, 0xA1, 0xA3, 0xB9}}, Case{31, {0xA3, 0xB3, 0xA3, 0xB1}},
                        Case{0, {0xA1, 0xA1, 0xA3, 0xB0}}, Case{10, {0xA3, 0xB1, 0xA3, 0xB0}}}) {
    Bytes8 buffer(4, 0);
    palvane_put_fullwidth_number(buffer, c.v);
    EXPECT_EQ(buffer, c.bytes) << c.v;
  }
}

bool same_item(const MenuItem& a, const MenuItem& b) {
  return a.label == b.label && a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h && a.value == b.value;
}

void expect_items(const std::vector<MenuItem>& got, const std::vector<MenuItem>& want, const char* menu) {
  // Stops this helper before the loop could index past a shorter list; the calling test goes on.
  ASSERT_EQ(got.size(), want.size()) << menu;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_TRUE(same_item(got[i], want[i])) << menu << " item " << i << ": \"" << got[i].label << "\" at "
                                            << got[i].x << "," << got[i].y << " " << got[i].w << "x" << got[i].h
                                            << " value " << got[i].value;
  }
}

TEST(PalvaneMenuLayoutTest, EveryItemOfTheMenus) {
  const auto title = palvane_title_menu();
  // Each label is 24 pixels wide per character and centred on the 640-pixel screen: seven
  // characters take 168, and (640 - 168) / 2 = 236.
  expect_items(title->items,
               {{"ゲームを始める", 236, 264, 168, 24, 1},
                {"しおりの初期化", 236, 296, 168, 24, 2},
                {"終了する", 272, 328, 96, 24, 3}},
               "title");
  EXPECT_EQ(title->option_count, 3);
  EXPECT_EQ(title->default_option, 1);
  EXPECT_FALSE(static_cast<bool>(title->draw));

  const auto ingame = palvane_ingame_menu();
  expect_items(ingame->items,
               {{"文字を消す", 260, 168, 120, 24, 1},
                {"ロードする", 260, 200, 120, 24, 2},
                {"セーブする", 260, 232, 120, 24, 3},
                {"シナリオ回想", 248, 264, 144, 24, 4},
                {"一つ前の選択肢に戻る", 200, 296, 240, 24, 5},
                {"ゲーム終了", 260, 328, 120, 24, 6}},
               "in-game");
  EXPECT_EQ(ingame->option_count, 6);
  // Item values start at 1, so a default of 0 matches no item, whereas the title menu starts on
  // its first.
  EXPECT_EQ(ingame->default_option, 0);
  EXPECT_TRUE(static_cast<bool>(ingame->draw));

  std::vector<MenuItem> rows;
  // Rows are 82 high at a pitch of 86, leaving 4 pixels between them; the last one starts at 384
  // and ends at 466. Row value k + 1 stands for the file palvane{k}.dat.
  for (std::int32_t k = 0; k < 5; ++k) rows.push_back({"", 64, 40 + 86 * k, 512, 82, k + 1});
  expect_items(palvane_bookmark_picker_items(), rows, "picker");
}

TEST_F(PalvaneMenuTest, InGameHeaderShowsTheStoryDate) {
  // Days count from March 1 as day 1, so 32 is April 1 and 62 is 32 + 30, May 1.
  const std::vector<std::pair<std::int32_t, std::string>> cases = {
      {31, "　３月３１日　"}, {32, "　４月　１日　"}, {62, "　５月　１日　"}, {9, "　３月　９日　"}};
  for (const auto& [day, text] : cases) {
    EngineState& s = build({});
    game().vars[171] = day;
    s.menu_slot.menu = palvane_ingame_menu();
    palvane_ingame_menu_draw(s, {});
    ASSERT_FALSE(s.overlays.empty()) << day;
    EXPECT_EQ(s.overlays[0].text, text) << day;
    ASSERT_FALSE(s.overlays[0].clusters.empty());
    EXPECT_EQ(s.overlays[0].clusters[0].x, 236.0f + 2 * 24);  // "月", the third character
    EXPECT_EQ(s.overlays[0].clusters[0].y, 104.0f);
  }
}

TEST_F(PalvaneMenuTest, BookmarkListDrawsFiveFramedRowsWithTheirLocalDates) {
  EngineState& s = build({});
  s.menu_slot.menu = palvane_ingame_menu();
  // The selection counts from 1, so the highlighted row is k = 1 in the loop below.
  s.selection = 2;
  // Three distinct colours tell the parts apart: 232 for the shadow, 233 for a plain row's frame
  // and 234 for the selected one.
  s.display.palette[232] = 0x000001;
  s.display.palette[233] = 0x000002;
  s.display.palette[234] = 0x000003;
  // A missing file's time 0; 2001-09-09 01:46:40 and 2023-11-14 22:13:20 UTC.
  game().bookmark_times = {0, 1000000000, 0, 0, 1700000000};
  {
    // Tokyo is nine hours ahead of UTC, so time 0 shows as 9:00 on January 1, and 22:13 on
    // November 14 moves to 7:13 on the 15th.
    const ScopedTz tz("Asia/Tokyo");
    palvane_draw_bookmark_list(s);
  }
  const std::vector<std::string> dates = {"　１月　１日　９時　０分", "　９月　９日１０時４６分",
                                          "　１月　１日　９時　０分", "　１月　１日　９時　０分",
                                          "１１月１５日　７時１３分"};
  ASSERT_EQ(s.overlays.size(), dates.size());
  const auto pixel = [&](int x, int y) { return display_work(s.display)[static_cast<std::size_t>(y * 640 + x)]; };
  for (std::size_t k = 0; k < dates.size(); ++k) {
    const int e = 86 * static_cast<int>(k);
    EXPECT_EQ(s.overlays[k].text, dates[k]) << k;
    ASSERT_FALSE(s.overlays[k].clusters.empty());
    EXPECT_EQ(s.overlays[k].clusters[0].x, 264.0f + 2 * 24) << k;  // "月"
    EXPECT_EQ(s.overlays[k].clusters[0].y, static_cast<float>(86 + e)) << k;
    // The outer frame in the row's colour, the shadow frame outside it to the right and below.
    const std::uint32_t frame = k == 1 ? 0x000003u : 0x000002u;
    EXPECT_EQ(pixel(64, 60 + e), frame) << k;
    EXPECT_EQ(pixel(67, 60 + e), frame) << k;
    EXPECT_EQ(pixel(300, 40 + e), frame) << k;
    // The row's rectangle covers x 64 to 575 and y 40 to 121, so this pixel and the next lie just
    // outside it, where only the shadow reaches.
    EXPECT_EQ(pixel(577, 60 + e), 0x000001u) << k;
    EXPECT_EQ(pixel(300, 123 + e), 0x000001u) << k;
    EXPECT_EQ(pixel(69, 60 + e), 0x000001u) << k;  // the shadow's innermost outline
  }
}

TEST_F(PalvaneMenuTest, TitleQuitEndsTheGame) {
  EngineState& s = build({});
  answer({pick(3)});
  EXPECT_EQ(palvane_run_title_menu(s), FLOW_STOP);
}

TEST_F(PalvaneMenuTest, StartFromAMissingBookmarkStartsANewGame) {
  EngineState& s = build({});
  // A value no new game has, so the check below fails if the save point is left as it was.
  s.save_point.scn = 77;
  // Item 4 of the picker is palvane3.dat, which does not exist, and no further question is asked:
  // the two answers are all that is used.
  answer({pick(1), pick(4)});
  EXPECT_EQ(palvane_run_title_menu(s), FLOW_NEW_RUN);
  EXPECT_EQ(s.save_point, (ScenePoint{0, 0, {255, 255, 255}, 0, 1, 0, 2}));
  EXPECT_EQ(answers_left(), 0u);
}

TEST_F(PalvaneMenuTest, StartingFromTheBeginningKeepsTheSystemFile) {
  EngineState& s = build({});
  ScenePoint saved{12, 5, {255, 255, 255}, 9, 2, 0, 2};
  PalvaneVars vars{};
  vars[171] = 20;
  palvane_write_file("palvane1.dat", encode_palvane_bookmark(saved, vars));
  Bytes8 system(341, 0);
  // The first two bytes come back as variables 80 and 81. The third is the first byte of the seen
  // flags, where 0x10 marks scenario 4.
  system[0] = 6;
  system[1] = 7;
  system[2] = 0x10;
  palvane_write_file("palvane99.dat", system);
  // With an existing bookmark a third question follows: 1 goes on from the saved scene, 2 starts a
  // new game. The system file must be loaded either way.
  for (std::int32_t answer_no : {1, 2}) {
    answer({pick(1), pick(2), pick(answer_no)});
    EXPECT_EQ(palvane_run_title_menu(s), FLOW_NEW_RUN);
    EXPECT_EQ(game().vars[80], 6);
    EXPECT_EQ(game().vars[81], 7);
    EXPECT_EQ(game().seen[0], 0x10u);
    if (answer_no == 1) {
      EXPECT_EQ(s.save_point, saved);
      EXPECT_EQ(game().savepoint_vars[171], 20);
    } else {
      EXPECT_EQ(s.save_point.scn, 0);
      EXPECT_EQ(game().savepoint_vars[171], 3);
    }
  }
}

TEST_F(PalvaneMenuTest, InitialisingAllBookmarksWritesOnlyOnYes) {
  EngineState& s = build({});
  // "いいえ", then cancel, then "はい"; the title menu stays until "終了する".
  answer({pick(2), pick(2), pick(2), cancel(), pick(3)});
  EXPECT_EQ(palvane_run_title_menu(s), FLOW_STOP);
  EXPECT_FALSE(std::filesystem::exists("palvane0.dat"));
  answer({pick(2), pick(1), pick(3)});
  EXPECT_EQ(palvane_run_title_menu(s), FLOW_STOP);
  for (int n = 0; n < 5; ++n) EXPECT_EQ(read_bytes(fmt::format("palvane{}.dat", n)), new_game_bookmark()) << n;
  // Initialising writes the five bookmarks but leaves the system file alone.
  EXPECT_FALSE(std::filesystem::exists("palvane99.dat"));
}

TEST_F(PalvaneMenuTest, CancellingTheLoadConfirmationClosesPickerAndMenu) {
  EngineState& s = build({});
  // Item 2 opens the picker, row 3 asks for confirmation, and the cancel closes everything at
  // once. The menu then returns the load item's own value instead of an abort.
  answer({pick(2), pick(3), cancel()});
  const MenuResult r = run_choice_menu(s, palvane_ingame_menu(), true);
  ASSERT_FALSE(r.is_abort());
  EXPECT_EQ(r.value(), 2);
}

TEST_F(PalvaneMenuTest, CancellingTheQuitConfirmationReturnsToTheMenu) {
  EngineState& s = build({});
  // Answering the quit question with 2 closes the menu with value 6, while the 1 further down
  // aborts to the title.
  answer({pick(6), cancel(), pick(6), pick(2)});
  const MenuResult r = run_choice_menu(s, palvane_ingame_menu(), true);
  ASSERT_FALSE(r.is_abort());
  EXPECT_EQ(r.value(), 6);
  answer({pick(6), pick(1)});
  const MenuResult quit = run_choice_menu(s, palvane_ingame_menu(), true);
  ASSERT_TRUE(quit.is_abort());
  EXPECT_EQ(quit.flow(), FLOW_TITLE);
}

TEST_F(PalvaneMenuTest, SavingWritesTheSavePointAndPreviousChoiceRestarts) {
  EngineState& s = build({});
  s.save_point = ScenePoint{4, 3, {255, 255, 255}, 9, 2, 7, 1};
  game().savepoint_vars[5] = 5;
  answer({pick(3), pick(4), pick(1)});
  const MenuResult r = run_choice_menu(s, palvane_ingame_menu(), true);
  ASSERT_FALSE(r.is_abort());
  EXPECT_EQ(r.value(), 3);
  // The bookmark holds the variables as they stood at the save point, not the live ones.
  EXPECT_EQ(read_bytes("palvane3.dat"), encode_palvane_bookmark(s.save_point, game().savepoint_vars));
  EXPECT_EQ(read_bytes("palvane99.dat").size(), 341u);

  // Scene and variable both differ from the save point's, so the checks below can tell that going
  // back copied the two together.
  s.select_point = ScenePoint{8, 1, {255, 255, 255}, 9, 2, 0, 2};
  game().selectpoint_vars[5] = 6;
  answer({pick(5)});
  const MenuResult back = run_choice_menu(s, palvane_ingame_menu(), true);
  ASSERT_TRUE(back.is_abort());
  EXPECT_EQ(back.flow(), FLOW_NEW_RUN);
  EXPECT_EQ(s.save_point, s.select_point);
  EXPECT_EQ(game().savepoint_vars[5], 6);
}

TEST_F(PalvaneMenuTest, LoadingABookmarkRestartsFromIt) {
  EngineState& s = build({});
  const ScenePoint saved{2, 0, {255, 255, 255}, 5, 1, 0, 2};
  palvane_write_file("palvane0.dat", encode_palvane_bookmark(saved, PalvaneVars{}));
  // Opens the load item, takes the first row, which is palvane0.dat, and confirms. Unlike the
  // cancelled load, this aborts the menu with a new run from the stored scene.
  answer({pick(2), pick(1), pick(1)});
  const MenuResult r = run_choice_menu(s, palvane_ingame_menu(), true);
  ASSERT_TRUE(r.is_abort());
  EXPECT_EQ(r.flow(), FLOW_NEW_RUN);
  EXPECT_EQ(s.save_point, saved);
}

}  // namespace
}  // namespace kovra::test
