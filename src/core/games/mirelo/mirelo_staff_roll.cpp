/*
 * Turns a table of credit pages into one timeline and supplies the step that draws a line of text.
 * Each page first leaves its background alone for a second, then draws its lines into the canvas
 * and presents them together. Between pages the next background is loaded, the old page cleared
 * and the new background shown. The builder only describes this sequence; drawing happens when the
 * timeline is run, as it is by the ending opcode.
 */
#include "core/games/mirelo/mirelo_staff_roll.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "core/effect/staff_roll.h"
#include "core/effect/timeline_steps.h"
#include "core/effect/transitions.h"
#include "core/encoding/text_codec.h"
#include "core/engine/text_output.h"
#include "core/games/mirelo/mirelo_stage.h"

namespace kovra {
namespace {

constexpr TransitionKind ROLL_TRANSITION = 6;
constexpr std::uint32_t ALONE_MS = 1000;
constexpr std::uint32_t PAGE_MS = 6000;
constexpr std::uint8_t SHADOW_COLOUR = 0;
constexpr std::uint8_t CREDIT_COLOUR = 4;

// The text is a view, which is valid because the table's strings are literals that last as long as
// the program.
struct CreditLine {
  std::string_view text;
  std::int64_t row;
};

struct CreditPage {
  std::vector<CreditLine> lines;
  // Read only for pages that have a successor, so the 0 of the last page isn't used to load
  // anything.
  std::uint32_t next_background;  // 0 for the last page
  bool wait_before_background;    // the next background is loaded after the page's wait
};

// Placeholder credits in two-byte characters only: the line is drawn a byte pair at a time.
const std::array<CreditPage, 14>& credit_pages() {
  static const std::array<CreditPage, 14> pages = {{
      {{{"プログラム", 5}, {"スタッフ　Ａ", 7}}, 44, false},
      {{{"キャラクター原案", 5}, {"スタッフ　Ｂ", 7}}, 11, false},
      {{{"原画", 5}, {"スタッフ　Ｂ", 7}}, 12, false},
      {{{"シナリオ", 5}, {"スタッフ　Ｃ", 7}}, 13, true},
      {{{"ビジュアルグラフィック", 4},
        {"スタッフ　Ｄ", 6},
        {"スタッフ　Ｅ", 7},
        {"スタッフ　Ｆ", 8},
        {"スタッフ　Ｇ", 9},
        {"スタッフ　Ｈ", 10}},
       15,
       false},
      {{{"キャラクターグラフィック", 5}, {"スタッフ　Ｄ", 7}, {"スタッフ　Ｆ", 8}}, 20, false},
      {{{"背景グラフィック", 5}, {"スタッフ　Ｅ", 7}, {"スタッフ　Ｇ", 8}, {"スタッフ　Ｈ", 9}}, 22, false},
      {{{"カスタムフォント", 5}, {"スタッフ　Ｉ", 7}, {"スタッフ　Ａ", 8}, {"スタッフ　Ｃ", 9}}, 24, false},
      {{{"演出", 5}, {"スタッフ　Ｃ", 7}, {"スタッフ　Ａ", 8}, {"スタッフ　Ｂ", 9}, {"スタッフ　Ｄ", 10}}, 26, false},
      {{{"音楽", 5}, {"スタッフ　Ｊ", 7}, {"スタッフ　Ｋ", 8}, {"スタッフ　Ｊ", 9}}, 27, false},
      {{{"テストプレイ", 5}, {"開発スタッフ一同", 7}}, 31, false},
      {{{"スペシャルサンクス", 5}, {"遊んでくださった皆様", 7}}, 35, false},
      {{{"最後までありがとうございました", 6}}, 5, true},
      {{{"企画・開発", 5}, {"ＶＵＳＫ", 7}}, 0, false},
  }};
  return pages;
}

// Presenting once after the loop makes all lines of a page appear together. A present after each
// line would bring them up one by one.
void push_lines(Timeline& roll, const CreditPage& page) {
  roll.push_back(timeline_step(TimelineOp::WAIT_MS, ALONE_MS));
  for (const CreditLine& line : page.lines) {
    // The line is copied into a string, so the timeline step carries its own text instead of a
    // view into the table.
    roll.push_back(timeline_call(TimelineOp::CALL, mirelo_credit_text_step, std::string(line.text), line.row));
  }
  roll.push_back(timeline_call(TimelineOp::CALL, present_canvas_step));
}

}  // namespace

Timeline mirelo_staff_roll() {
  Timeline roll;
  roll.push_back(timeline_step(TimelineOp::CLEAR_OUT, 0, 0));
  roll.push_back(timeline_step(TimelineOp::BACKGROUND, 2));
  roll.push_back(timeline_step(TimelineOp::SHOW_BACKGROUND, 0, ROLL_TRANSITION));
  const auto& pages = credit_pages();
  // Stops one short of the end because the last page has no next background. Comparing p + 1 also
  // avoids subtracting from the unsigned size.
  for (std::size_t p = 0; p + 1 < pages.size(); ++p) {
    const CreditPage& page = pages[p];
    push_lines(roll, page);
    // Both orders load the background before CLEAR_OUT and differ only in when the load happens.
    // The fourth page waits 6000 ms and then loads background 13, while the first loads 44 and
    // then waits.
    if (page.wait_before_background) {
      roll.push_back(timeline_step(TimelineOp::WAIT_MS, PAGE_MS));
      roll.push_back(timeline_step(TimelineOp::BACKGROUND, page.next_background));
    } else {
      roll.push_back(timeline_step(TimelineOp::BACKGROUND, page.next_background));
      roll.push_back(timeline_step(TimelineOp::WAIT_MS, PAGE_MS));
    }
    roll.push_back(timeline_step(TimelineOp::CLEAR_OUT, 0, ROLL_TRANSITION));
    roll.push_back(timeline_step(TimelineOp::SHOW_BACKGROUND, 0, ROLL_TRANSITION));
  }
  push_lines(roll, pages.back());
  roll.push_back(timeline_step(TimelineOp::WAIT_MS, 0));
  roll.push_back(timeline_step(TimelineOp::CLICK_WAIT));
  // Stands right before the last erase, the place a click skips to, so a skipped roll still clears
  // the screen.
  roll.push_back(timeline_step(TimelineOp::MARKER));
  roll.push_back(timeline_step(TimelineOp::CLEAR_OUT, 0, ROLL_TRANSITION));
  roll.push_back(timeline_step(TimelineOp::END_SKIP_TARGET));
  return roll;
}

TimelineStepResult mirelo_credit_text_step(EngineState& state, TimelineCursor&, const TimelineArg& text,
                                           const TimelineArg& row) {
  // The shared drawing routine gets this game's own text function, so credits use the same glyph
  // lookup and 24-pixel spacing. Row 7 lands at y = 210.
  draw_centred_credit(state, timeline_text(text), timeline_integer(row), SHADOW_COLOUR, CREDIT_COLOUR,
                      mirelo_draw_euc_text);
  return {false, 1};
}

}  // namespace kovra
