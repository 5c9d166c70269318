/*
 * Builds the credits as a flat timeline and hands it to the shared staff-roll runner. Each page
 * from the table becomes a wait on the bare background, one drawing call per line and a call that
 * presents the canvas; between pages the next background is loaded, the text is held, and the
 * screen fades out and in. The drawing calls come back into dravoli_credit_text_step, which only
 * changes the canvas, so the lines of a page appear together.
 */
#include "core/games/dravoli/dravoli_staff_roll.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/effect/staff_roll.h"
#include "core/effect/timeline_steps.h"
#include "core/effect/transitions.h"
#include "core/encoding/text_codec.h"
#include "core/engine/text_output.h"
#include "core/games/dravoli/dravoli_opening.h"
#include "core/games/dravoli/dravoli_stage.h"

namespace kovra {
namespace {

constexpr TransitionKind ROLL_TRANSITION = 6;
constexpr std::uint32_t BACKGROUND_ALONE_MS = 1000;
// How long a finished page stands before the fade to the next. The last page has no page change;
// it waits LAST_PAGE_MS and then for a click.
constexpr std::uint32_t PAGE_MS = 6000;
constexpr std::uint32_t LAST_PAGE_MS = 2000;
// Palette entries, not colours: in DRAVOLI_PALETTE_PRESETS[0] entry 0 is black and entry 4 is
// white.
constexpr std::uint8_t SHADOW_COLOUR = 0;
constexpr std::uint8_t CREDIT_COLOUR = 4;

struct CreditLine {
  std::string_view text;
  std::int64_t row;
};

struct CreditPage {
  std::uint32_t background;
  std::vector<CreditLine> lines;  // the heading first
};

// The name lines are stand-in texts: only their number, rows, colours and timing are the game's.
const std::array<CreditPage, 14>& credit_pages() {
  static const std::array<CreditPage, 14> pages = {{
      {1, {{"企画", 5}, {"スタッフ　Ａ", 7}}},
      {6, {{"脚本", 5}, {"スタッフ　Ｂ", 7}}},
      {7, {{"キャラクター原案", 5}, {"スタッフ　Ｃ", 7}}},
      {8, {{"原画", 5}, {"スタッフ　Ｃ", 7}}},
      {9, {{"プログラム", 5}, {"スタッフ　Ｄ", 7}}},
      {12,
       {{"ビジュアルグラフィックス", 4},
        {"スタッフ　Ｅ", 6},
        {"スタッフ　Ｆ", 7},
        {"スタッフ　Ｇ", 8},
        {"スタッフ　Ｈ", 9},
        {"スタッフ　Ｉ", 10}}},
      {15,
       {{"キャラクターグラフィックス", 5},
        {"スタッフ　Ｅ", 6},
        {"スタッフ　Ｆ", 7},
        {"スタッフ　Ｇ", 8},
        {"スタッフ　Ｈ", 9},
        {"スタッフ　Ｉ", 10}}},
      {16, {{"背景グラフィックス", 5}, {"スタッフ　Ｊ", 7}}},
      {17, {{"音楽", 4}, {"スタッフ　Ｋ", 6}, {"スタッフ　Ｌ", 7}, {"スタッフ　Ｍ", 8}, {"スタッフ　Ｎ", 9}}},
      {19, {{"シーン構成", 5}, {"スタッフ　Ｂ", 7}, {"スタッフ　Ｄ", 8}, {"スタッフ　Ｏ", 9}, {"スタッフ　Ｐ", 10}}},
      {24, {{"オリジナルフォント", 5}, {"スタッフ　Ｑ", 7}, {"スタッフ　Ｒ", 8}, {"スタッフ　Ｓ", 9}}},
      {27, {{"ショートシナリオ脚本", 5}, {"スタッフ　Ｔ", 7}}},
      {45, {{"ＴＥＳＴ　ＰＬＡＹ", 5}, {"ＡＬＬ　ＶＵＳＫ　ＳＴＡＦＦ", 7}}},
      {11, {{"開発", 5}, {"１９９６　ＶＵＳＫ", 7}}},
  }};
  return pages;
}

void push_page(Timeline& steps, const CreditPage& page) {
  steps.push_back(timeline_step(TimelineOp::WAIT_MS, BACKGROUND_ALONE_MS));
  for (const CreditLine& line : page.lines) {
    steps.push_back(timeline_call(TimelineOp::CALL, dravoli_credit_text_step, std::string(line.text), line.row));
  }
  // Must follow the last line of the page, since the text is only in the canvas until this step.
  steps.push_back(timeline_call(TimelineOp::CALL, present_canvas_step));
}

// The next background is loaded while the finished page still shows; it reaches the screen only
// after the fade-out.
void push_page_change(Timeline& steps, std::uint32_t next_background) {
  steps.push_back(timeline_step(TimelineOp::BACKGROUND, next_background));
  steps.push_back(timeline_step(TimelineOp::WAIT_MS, PAGE_MS));
  steps.push_back(timeline_step(TimelineOp::CLEAR_OUT, 0, ROLL_TRANSITION));
  steps.push_back(timeline_step(TimelineOp::SHOW_BACKGROUND, 0, ROLL_TRANSITION));
}

}  // namespace

// The step count follows from the table: 3 to open, 2 per page plus one per line (28 + 44), 4 for
// each of the 13 page changes and 5 to close, 132 in all. Adding a credit line adds one step.
Timeline dravoli_staff_roll_steps() {
  const auto& pages = credit_pages();
  Timeline steps;
  steps.push_back(timeline_step(TimelineOp::CLEAR_OUT, 0, ROLL_TRANSITION));
  steps.push_back(timeline_step(TimelineOp::BACKGROUND, pages[0].background));
  steps.push_back(timeline_step(TimelineOp::SHOW_BACKGROUND, 0, ROLL_TRANSITION));
  for (std::size_t i = 0; i < pages.size(); ++i) {
    push_page(steps, pages[i]);
    // The last page has no successor, so this test also keeps pages[i + 1] inside the array.
    if (i + 1 < pages.size()) push_page_change(steps, pages[i + 1].background);
  }
  steps.push_back(timeline_step(TimelineOp::WAIT_MS, LAST_PAGE_MS));
  steps.push_back(timeline_step(TimelineOp::CLICK_WAIT));
  steps.push_back(timeline_step(TimelineOp::MARKER));
  steps.push_back(timeline_step(TimelineOp::CLEAR_OUT, 0, ROLL_TRANSITION));
  steps.push_back(timeline_step(TimelineOp::END_SKIP_TARGET));
  return steps;
}

FlowCode dravoli_staff_roll(EngineState& state) {
  return run_staff_roll(state, dravoli_staff_roll_steps());
}

TimelineStepResult dravoli_credit_text_step(EngineState& state, TimelineCursor&, const TimelineArg& text,
                                            const TimelineArg& row) {
  // The game's own text routine is passed in to do the drawing, so the credits use the same glyphs
  // and 24-pixel advance as its other canvas text.
  draw_centred_credit(state, timeline_text(text), timeline_integer(row), SHADOW_COLOUR, CREDIT_COLOUR,
                      dravoli_draw_euc_text);
  return {false, 1};
}

}  // namespace kovra
