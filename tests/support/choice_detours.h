#pragma once
// Detours out of an in-text choice and back, for the games' choice tests: the right-click menu,
// its boxes and the backlog, each played through a FakeHost reaction, then the choice answered.
// Whatever the detour took must not be taken by the choice it returns to, and the line lit when it
// is back is the one Return takes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/engine/engine_state.h"
#include "core/text/text_page.h"
#include "support/fake_host.h"

namespace kovra::test {

enum class Detour {
  HIDE_BY_POINTER,      ///< "文字を消す" clicked with the pointer, a click brings the text back
  SAVE_BY_NUMBER,       ///< "セーブする" by key 3, each of its boxes answered by key 1 (yes)
  SAVE_ANSWERED_NO,     ///< "セーブする" by key 3, its last box answered by key 2 (no), the others by key 1
  BACKLOG_DOWN_MARKER,  ///< "シナリオ回想" by key 4, left by a click on "↓"
  HIDE_OVER_LINE_2,     ///< the pointer rests on line 2; "文字を消す" by key 1, a click back
  CANCEL,               ///< the menu closed by a cancel
  CANCEL_WITH_NUMBER,   ///< the menu closed by a cancel with key 2 in the same batch
};

struct DetourCase {
  const char* name;
  Detour detour;
  std::int32_t lines;   ///< options of the choice
  std::int32_t answer;  ///< number key that answers the choice after the detour; 0 for none
  std::int32_t taken;   ///< option (1-based) the choice must take
};

/// After each detour the choice sees a frame without input, then Return, then the answer.
inline const std::vector<DetourCase> DETOUR_CASES = {
    {"hide by pointer, then Return over no line", Detour::HIDE_BY_POINTER, 2, 2, 2},
    {"save box answered by number key", Detour::SAVE_BY_NUMBER, 2, 2, 2},
    {"save box answered no by number key", Detour::SAVE_ANSWERED_NO, 2, 1, 1},
    {"backlog left by its down marker, then Return", Detour::BACKLOG_DOWN_MARKER, 2, 1, 1},
    {"down marker's value above a one-line choice", Detour::BACKLOG_DOWN_MARKER, 1, 1, 1},
    {"hide with the pointer on line 2, then Return", Detour::HIDE_OVER_LINE_2, 2, 0, 2},
    {"number key pressed after the cancel that closed the menu", Detour::CANCEL_WITH_NUMBER, 2, 0, 2},
};

/// A block holding only the byte-code choice [opcode, prompt message 0, n, then (k, 0) for k = 1..n]
/// and then `end`: option k shows message k and goes on at the end.
inline std::vector<std::uint8_t> choice_block(std::uint8_t opcode, std::int32_t lines, std::uint8_t end) {
  std::vector<std::uint8_t> block = {opcode, 0, static_cast<std::uint8_t>(lines)};
  for (std::int32_t k = 1; k <= lines; ++k) block.insert(block.end(), {static_cast<std::uint8_t>(k), 0});
  block.push_back(end);
  return block;
}

namespace detour_detail {

using Inputs = std::vector<EngineInput>;

struct Step {
  bool (*when)(const FrameRecord&);
  std::function<Inputs(const FrameRecord&)> send;
};

inline bool in_choice(const FrameRecord& f) { return f.wait.wait_kind == WaitKind::LINE_CHOICE; }
inline bool in_menu(const FrameRecord& f) { return f.wait.wait_kind == WaitKind::MENU && f.wait.window_hidden == 0; }
inline bool picture_shown(const FrameRecord& f) { return f.wait.window_hidden != 0; }
// The backlog page: its "↓" marker (link id 2) sits at column 25 of row 11.
inline bool in_backlog(const FrameRecord& f) { return f.page.rows[11].cells[25].attr == 2; }

inline Inputs key(EngineInput::Kind kind) { return {EngineInput::of(kind)}; }

// The middle of the first cell of the page that carries `link`.
inline EngineInput pointer_on_link(const FrameRecord& f, std::uint32_t link) {
  for (std::size_t row = 0; row < f.page.rows.size(); ++row) {
    for (std::size_t col = 0; col < f.page.rows[row].cells.size(); ++col) {
      if (f.page.rows[row].cells[col].attr != link) continue;
      return EngineInput::pointer(f.page.rows[row].x_origin + 24 * static_cast<std::int32_t>(col) + 12,
                                  32 * static_cast<std::int32_t>(row) + 24);
    }
  }
  ADD_FAILURE() << "no cell with link " << link;
  return EngineInput::pointer(0, 0);
}

inline EngineInput pointer_on_item(const Menu& menu, std::int32_t value) {
  for (const MenuItem& item : menu.items) {
    if (item.value == value) return EngineInput::pointer(item.x + item.w / 2, item.y + item.h / 2);
  }
  ADD_FAILURE() << "no menu item " << value;
  return EngineInput::pointer(0, 0);
}

// The detour, from the first choice frame to the input that ends it.
inline std::vector<Step> steps_of(Detour detour, const Menu& menu, std::int32_t save_boxes) {
  using Kind = EngineInput::Kind;
  const auto send = [](Inputs in) { return [in](const FrameRecord&) { return in; }; };
  const Step open_menu{in_choice, send(key(Kind::CANCEL))};
  const Step text_back{picture_shown, send(key(Kind::CLICK))};
  const auto save = [&](std::int32_t last_answer) {
    std::vector<Step> steps = {open_menu, {in_menu, send({EngineInput::choice(3)})}};
    for (std::int32_t k = 1; k <= save_boxes; ++k) {
      steps.push_back({in_menu, send({EngineInput::choice(k == save_boxes ? last_answer : 1)})});
    }
    return steps;
  };
  switch (detour) {
    case Detour::HIDE_BY_POINTER:
      return {open_menu, {in_menu, send({pointer_on_item(menu, 1)})}, {in_menu, send(key(Kind::CLICK))}, text_back};
    case Detour::SAVE_BY_NUMBER:
      return save(1);
    case Detour::SAVE_ANSWERED_NO:
      return save(2);
    case Detour::BACKLOG_DOWN_MARKER:
      return {open_menu,
              {in_menu, send({EngineInput::choice(4)})},
              {in_backlog, [](const FrameRecord& f) { return Inputs{pointer_on_link(f, 2)}; }},
              {in_backlog, send(key(Kind::CLICK))}};
    case Detour::HIDE_OVER_LINE_2:
      return {{in_choice, [](const FrameRecord& f) { return Inputs{pointer_on_link(f, 2)}; }},
              open_menu,
              {in_menu, send({EngineInput::choice(1)})},
              text_back};
    case Detour::CANCEL:
      return {open_menu, {in_menu, send(key(Kind::CANCEL))}};
    case Detour::CANCEL_WITH_NUMBER:
      return {open_menu, {in_menu, send({EngineInput::of(Kind::CANCEL), EngineInput::choice(2)})}};
  }
  return {};
}

// Plays `steps` one per frame on which its condition holds; once they are done, a choice still
// waiting is left (the run ends with the stop code) rather than waited on for ever.
inline std::function<std::optional<Inputs>(const FrameRecord&)> play(std::vector<Step> steps) {
  auto shared = std::make_shared<std::vector<Step>>(std::move(steps));
  auto next = std::make_shared<std::size_t>(0);
  return [shared, next](const FrameRecord& f) -> std::optional<Inputs> {
    if (*next >= shared->size()) return in_choice(f) ? std::optional(key(EngineInput::Kind::LEAVE)) : std::nullopt;
    if (!(*shared)[*next].when(f)) return std::nullopt;
    return (*shared)[(*next)++].send(f);
  };
}

}  // namespace detour_detail

/// The FakeHost reaction that plays `c` from the first line choice on, `menu` being the game's
/// right-click menu and `save_boxes` the number of boxes its save item asks: after the detour a
/// frame without input (a value the detour left would be taken on it), Return (which must take
/// only a line the player sees lit), then c.answer.
inline std::function<std::optional<std::vector<EngineInput>>(const FrameRecord&)> play_detour(
    const DetourCase& c, const Menu& menu, std::int32_t save_boxes = 1) {
  using namespace detour_detail;
  std::vector<Step> steps = steps_of(c.detour, menu, save_boxes);
  steps.push_back({in_choice, [](const FrameRecord&) { return Inputs{}; }});
  steps.push_back({in_choice, [](const FrameRecord&) { return key(EngineInput::Kind::CLICK); }});
  if (c.answer != 0) {
    steps.push_back({in_choice, [n = c.answer](const FrameRecord&) { return Inputs{EngineInput::choice(n)}; }});
  }
  return play(std::move(steps));
}

/// The option lines (1..n) that a frame shows lit: a lit line is drawn in the text colour, a
/// plain one in the link colour, read at the middle of each of its cells. The frame must carry its
/// pixels, drawn after show_lit_lines.
inline std::set<std::int32_t> lit_lines(const FrameRecord& f, std::int32_t n, std::uint32_t text_rgb,
                                        std::uint32_t link_rgb) {
  std::set<std::int32_t> lit;
  std::set<std::int32_t> plain;
  const auto pixels = static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height);
  if (text_rgb == link_rgb || f.shown.size() != pixels) {
    ADD_FAILURE() << "frame " << f.frame << " cannot show a highlight";
    return lit;
  }
  for (std::size_t row = 0; row < f.page.rows.size(); ++row) {
    for (std::size_t col = 0; col < f.page.rows[row].cells.size(); ++col) {
      const TextCell& cell = f.page.rows[row].cells[col];
      const auto line = static_cast<std::int32_t>(cell.attr);
      if (cell.glyph == 0 || line < 1 || line > n) continue;
      const std::int64_t x = f.page.rows[row].x_origin + TEXT_CELL_WIDTH * static_cast<std::int64_t>(col) + 12;
      const std::int64_t y = TEXT_TOP + TEXT_ROW_HEIGHT * static_cast<std::int64_t>(row) + 12;
      const std::uint32_t pixel = f.shown[static_cast<std::size_t>(y * f.width + x)];
      if (pixel == text_rgb) {
        lit.insert(line);
      } else if (pixel == link_rgb) {
        plain.insert(line);
      } else {
        ADD_FAILURE() << "frame " << f.frame << ": line " << line << " shows 0x" << std::hex << pixel;
      }
    }
  }
  for (std::int32_t line : lit) {
    if (plain.count(line) != 0) ADD_FAILURE() << "frame " << f.frame << ": line " << line << " is half lit";
  }
  return lit;
}

/// Makes a lit line tell from a plain one on the screen: every glyph fills its cell, the text
/// colour is white and the link colour grey (as each game sets them when it starts).
inline void show_lit_lines(EngineState& state) {
  state.glyphs.assign(state.glyphs.size(), 0xFF);
  state.display.palette[state.profile->text_colour] = 0xFFFFFF;
  state.display.palette[state.profile->link_colour] = 0x7F7F7F;
}

/// One step of a lit-line probe: the lines a choice frame must show lit, then the keys sent on it.
struct LitStep {
  std::set<std::int32_t> lit;
  EngineInput::Kind key;
};

/// What the player sees and does once the choice of n lines is back from a detour that left
/// `lit_after` lit (0 for none): Return; with nothing lit the choice stays and goes on with
/// Up, Up, Down, each leaving exactly one line lit, then Return. The line Return takes last.
inline std::pair<std::vector<LitStep>, std::int32_t> lit_probe(std::int32_t n, std::int32_t lit_after) {
  using Kind = EngineInput::Kind;
  if (lit_after != 0) return {{{{lit_after}, Kind::CLICK}}, lit_after};
  const std::int32_t second_last = std::max(n - 1, 1);
  return {{{{}, Kind::CLICK}, {{}, Kind::UP}, {{n}, Kind::UP}, {{second_last}, Kind::DOWN}, {{n}, Kind::CLICK}}, n};
}

/// A detour after which the lit lines are checked: `lit_after` is the line the choice must show lit
/// when it is back (the one under the pointer), 0 for none.
struct LitCase {
  const char* name;
  Detour detour;
  std::int32_t lines;
  std::int32_t lit_after;
};

inline const std::vector<LitCase> LIT_CASES = {
    {"hide by pointer", Detour::HIDE_BY_POINTER, 2, 0},
    {"save box answered yes", Detour::SAVE_BY_NUMBER, 2, 0},
    {"save box answered no", Detour::SAVE_ANSWERED_NO, 2, 0},
    {"backlog left by its down marker", Detour::BACKLOG_DOWN_MARKER, 3, 0},
    {"menu cancelled", Detour::CANCEL, 2, 0},
    {"hide with the pointer on line 2", Detour::HIDE_OVER_LINE_2, 2, 2},
};

/// Plays the detour of `c`, then the probe of lit_probe(c.lines, c.lit_after), checking which
/// lines are lit on each choice frame of the probe and on every frame of the detour that shows the
/// choice's page under the menu. `state` gives the colours of the frame.
inline std::function<std::optional<std::vector<EngineInput>>(const FrameRecord&)> play_lit_probe(
    const LitCase& c, const Menu& menu, std::int32_t save_boxes, const EngineState& state) {
  using namespace detour_detail;
  const std::int32_t n = c.lines;
  const auto lit_on = [&state, n](const FrameRecord& f) {
    return lit_lines(f, n, state.display.palette[state.profile->text_colour],
                     state.display.palette[state.profile->link_colour]);
  };
  std::vector<Step> steps = steps_of(c.detour, menu, save_boxes);
  for (const LitStep& step : lit_probe(n, c.lit_after).first) {
    steps.push_back({in_choice, [lit_on, step](const FrameRecord& f) {
                       EXPECT_EQ(lit_on(f), step.lit) << "frame " << f.frame;
                       return key(step.key);
                     }});
  }
  auto played = play(std::move(steps));
  return [played, lit_on](const FrameRecord& f) {
    // While the menu runs (the text back after hiding it, before the menu returns), its selection
    // lights no line of the choice's page.
    if (f.wait.wait_kind == WaitKind::MENU && f.wait.text_shown != 0 && !in_backlog(f)) {
      EXPECT_EQ(lit_on(f), std::set<std::int32_t>{}) << "frame " << f.frame;
    }
    return played(f);
  };
}

}  // namespace kovra::test
