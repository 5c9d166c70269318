#include "core/effect/line_choice.h"

#include <gtest/gtest.h>

#include <map>

#include "core/engine/flow_fixture.h"
#include "core/games/palvane/palvane_hooks.h"

namespace kovra::test {
namespace {

using Kind = EngineInput::Kind;

// Rows 0..2 hold lines with link ids 1..3, row 3 a plain line, row 4 a line with link id 5.
// Row r spans y = 32r + 8 .. 32r + 31; column 0 spans x = 16 .. 39.
class LineChoiceTest : public FlowFixture {
 protected:
  EngineState& ready(EngineStartup startup = {}) {
    EngineState& s = build(PALVANE_PROFILE, std::move(startup));
    for (std::uint32_t row = 0; row < 5; ++row) {
      const std::uint32_t link = row < 3 ? row + 1 : (row == 3 ? 0 : 5);
      for (int col = 0; col < 4; ++col) s.page().rows[row].cells[static_cast<std::size_t>(col)] = {7, link};
    }
    return s;
  }
  static EngineInput pointer_on_row(std::int32_t row) { return EngineInput::pointer(20, 32 * row + 12); }

  // Inputs by present number; records the selection that each present's frame starts from.
  void script(std::map<std::uint64_t, std::vector<EngineInput>> inputs) {
    host.on_frame = [this, inputs](const FrameRecord& f) -> std::optional<std::vector<EngineInput>> {
      selections[f.frame] = state_->selection;
      if (auto it = inputs.find(f.frame); it != inputs.end()) return it->second;
      return std::nullopt;
    };
  }
  std::map<std::uint64_t, std::int32_t> selections;
};

TEST_F(LineChoiceTest, KeysMoveTheSelectionWithinTheLinesAndAClickTakesIt) {
  EngineState& s = ready();
  script({{1, {key(Kind::DOWN)}},
          {2, {key(Kind::DOWN)}},
          {3, {key(Kind::DOWN)}},
          {4, {key(Kind::DOWN)}},
          {5, {key(Kind::UP)}},
          {6, {key(Kind::CLICK)}}});
  const MenuResult r = choose_text_line(s, 3);
  ASSERT_FALSE(r.is_abort());
  EXPECT_EQ(r.value(), 1);
  EXPECT_EQ(host.presents(), 6u);
  EXPECT_EQ(selections[2], 1);
  EXPECT_EQ(selections[3], 2);
  EXPECT_EQ(selections[4], 3);
  EXPECT_EQ(selections[5], 3);
  EXPECT_EQ(selections[6], 2);
  EXPECT_EQ(host.frames()[0].wait.wait_kind, WaitKind::LINE_CHOICE);
  EXPECT_EQ(host.frames()[0].wait.choice_count, 3);
  EXPECT_EQ(host.frames()[0].wait.in_click_wait, 1);
  EXPECT_EQ(s.choice_count, 0);
  EXPECT_FALSE(s.in_click_wait);
  EXPECT_EQ(s.page().rows[0].cells[0].glyph, 0u);
}

TEST_F(LineChoiceTest, UpWithNothingSelectedTakesTheLastLineAndStopsAtTheFirst) {
  EngineState& s = ready();
  script({{1, {key(Kind::UP)}}, {2, {key(Kind::UP)}}, {3, {key(Kind::UP)}}, {4, {key(Kind::UP)}},
          {5, {key(Kind::CLICK)}}});
  EXPECT_EQ(choose_text_line(s, 3).value(), 0);
  EXPECT_EQ(selections[2], 3);
  EXPECT_EQ(selections[4], 1);
  EXPECT_EQ(selections[5], 1);
}

TEST_F(LineChoiceTest, NumberKeysTakeALineAtOnceOrAreIgnored) {
  EngineState& s = ready();
  host.queue_batch(1, {EngineInput::choice(5)});
  host.queue_batch(3, {EngineInput::choice(2)});
  const MenuResult r = choose_text_line(s, 3);
  EXPECT_EQ(r.value(), 1);
  EXPECT_EQ(host.presents(), 3u);
  EXPECT_EQ(s.choice_number, 2);  // the choice number itself is left for the next reader
}

TEST_F(LineChoiceTest, PointerSelectsAnyLinkAndAClickInTheSameBatchComesFirst) {
  EngineState& s = ready();
  // Click and pointer together: the click finds no selection and is dropped; the pointer then
  // selects line 2 on the next pass; the later click takes it.
  script({{1, {pointer_on_row(1), key(Kind::CLICK)}}, {3, {key(Kind::CLICK)}}});
  EXPECT_EQ(choose_text_line(s, 3).value(), 1);
  EXPECT_EQ(selections[2], 0);
  EXPECT_EQ(selections[3], 2);
  EXPECT_EQ(host.presents(), 3u);

  host = FakeHost{};
  selections.clear();
  EngineState& t = ready();
  script({{1, {pointer_on_row(4)}}, {2, {key(Kind::CLICK)}}});
  EXPECT_EQ(choose_text_line(t, 3).value(), 4);  // link 5 lies beyond the three lines
}

// The engine's generator, written out: xorshift64* seeded with (seed & ~1) ^ 0x9E3779B97F4A7C15.
std::uint64_t first_draw(std::uint64_t seed) {
  std::uint64_t x = (seed & ~std::uint64_t{1}) ^ 0x9E3779B97F4A7C15ull;
  x ^= x >> 12;
  x ^= x << 25;
  x ^= x >> 27;
  return x * 0x2545F4914F6CDD1Dull;
}

TEST_F(LineChoiceTest, AutoModePicksARandomLineOnTheThirtiethIdleFrameAndTakesItAfterTheLast) {
  EngineStartup startup;
  startup.auto_mode = true;
  startup.seed = 0x1234567;
  const std::uint64_t r = first_draw(startup.seed) >> 33;
  const std::int32_t line = static_cast<std::int32_t>(static_cast<double>(r) / 2147483648.0 * 4) + 1;
  EngineState& s = ready(startup);
  script({});
  const MenuResult result = choose_text_line(s, 4);
  EXPECT_EQ(result.value(), line - 1);
  EXPECT_EQ(host.presents(), 241u);
  EXPECT_EQ(selections[30], 0);
  EXPECT_EQ(selections[31], line);

  // A pointer move is not idle; onto a plain line it clears the selection, so nothing is chosen.
  host = FakeHost{};
  selections.clear();
  EngineState& t = ready(startup);
  script({{100, {pointer_on_row(3)}}});
  EXPECT_EQ(choose_text_line(t, 4).value(), -1);
  EXPECT_EQ(host.presents(), 242u);
}

TEST_F(LineChoiceTest, AbortLeavesThePageButClearsTheChoiceState) {
  EngineState& s = ready();
  host.stop_in_wait(3);
  const MenuResult r = choose_text_line(s, 3);
  ASSERT_TRUE(r.is_abort());
  EXPECT_EQ(r.flow(), FLOW_STOP);
  EXPECT_EQ(s.choice_count, 0);
  EXPECT_FALSE(s.in_click_wait);
  EXPECT_EQ(s.page().rows[0].cells[0].glyph, 7u);
}

TEST_F(LineChoiceTest, EntryClearsSkipModeAndPendingInput) {
  EngineState& s = ready();
  s.skip = s.force_skip = s.click = s.up = true;
  s.selection = 2;
  s.choice_number = 1;
  host.queue_batch(1, {key(Kind::CLICK)});
  host.queue_batch(2, {EngineInput::choice(3)});
  EXPECT_EQ(choose_text_line(s, 3).value(), 2);
  EXPECT_FALSE(s.skip || s.force_skip);
  EXPECT_EQ(s.wait_counter, 1u);
}

TEST_F(LineChoiceTest, RightClickMenuComesBackToTheChoice) {
  EngineState& s = ready();
  host.queue_batch(1, {key(Kind::CANCEL)});
  host.queue_batch(2, {key(Kind::CANCEL)});
  host.queue_batch(3, {key(Kind::TOGGLE_WINDOW)});
  host.queue_batch(4, {EngineInput::choice(1)});
  EXPECT_EQ(choose_text_line(s, 3).value(), 0);
  EXPECT_EQ(calls, std::vector<std::string>{"ingame_menu"});
  EXPECT_EQ(host.frames()[1].wait.wait_kind, WaitKind::MENU);
  EXPECT_EQ(host.frames()[2].wait.wait_kind, WaitKind::LINE_CHOICE);
  EXPECT_EQ(host.frames()[2].wait.text_shown, 1);
  // The window toggle only flips the flag; the choice does not hide the text.
  EXPECT_TRUE(s.window_hidden);
  EXPECT_EQ(host.frames()[3].wait.text_shown, 1);

  make_menu = [] {
    auto menu = std::make_shared<Menu>();
    menu->option_count = 6;
    menu->on_choice = [](EngineState&, std::int32_t) { return MenuResult::of_abort(FLOW_NEW_RUN); };
    return menu;
  };
  host = FakeHost{};
  EngineState& t = ready();
  host.queue_batch(1, {key(Kind::CANCEL)});
  host.queue_batch(2, {EngineInput::choice(6)});
  const MenuResult r = choose_text_line(t, 3);
  ASSERT_TRUE(r.is_abort());
  EXPECT_EQ(r.flow(), FLOW_NEW_RUN);
  EXPECT_EQ(t.choice_count, 0);
  EXPECT_FALSE(t.in_click_wait);
}

}  // namespace
}  // namespace kovra::test
