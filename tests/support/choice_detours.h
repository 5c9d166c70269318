#pragma once
// Detours out of an in-text choice and back, for the games' choice tests: the right-click menu,
// its boxes and the backlog, each played through a FakeHost reaction, then the choice answered.
// Whatever the detour took must not be taken by the choice it returns to.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/engine/engine_state.h"
#include "support/fake_host.h"

namespace kovra::test {

enum class Detour {
  HIDE_BY_POINTER,      ///< "文字を消す" clicked with the pointer, a click brings the text back, then Return
  SAVE_BY_NUMBER,       ///< "セーブする" by key 3, each of its boxes answered by key 1, then a frame without input
  BACKLOG_DOWN_MARKER,  ///< "シナリオ回想" by key 4, left by a click on "↓", then Return
  HIDE_OVER_LINE_2,     ///< the pointer rests on line 2; "文字を消す" by key 1, a click back, then Return
};

struct DetourCase {
  const char* name;
  Detour detour;
  std::int32_t lines;   ///< options of the choice
  std::int32_t answer;  ///< number key that answers the choice after the detour; 0 for none
  std::int32_t taken;   ///< option (1-based) the choice must take
};

inline const std::vector<DetourCase> DETOUR_CASES = {
    {"hide by pointer, then Return over no line", Detour::HIDE_BY_POINTER, 2, 2, 2},
    {"save box answered by number key", Detour::SAVE_BY_NUMBER, 2, 2, 2},
    {"backlog left by its down marker, then Return", Detour::BACKLOG_DOWN_MARKER, 2, 1, 1},
    {"down marker's value above a one-line choice", Detour::BACKLOG_DOWN_MARKER, 1, 1, 1},
    {"hide with the pointer on line 2, then Return", Detour::HIDE_OVER_LINE_2, 2, 0, 2},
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

inline std::vector<Step> steps_of(Detour detour, const Menu& menu, std::int32_t save_boxes) {
  using Kind = EngineInput::Kind;
  const auto send = [](Inputs in) { return [in](const FrameRecord&) { return in; }; };
  const Step open_menu{in_choice, send(key(Kind::CANCEL))};
  const Step text_back{picture_shown, send(key(Kind::CLICK))};
  const Step press_return{in_choice, send(key(Kind::CLICK))};
  switch (detour) {
    case Detour::HIDE_BY_POINTER:
      return {open_menu,
              {in_menu, send({pointer_on_item(menu, 1)})},
              {in_menu, send(key(Kind::CLICK))},
              text_back,
              press_return};
    case Detour::SAVE_BY_NUMBER: {
      std::vector<Step> steps = {open_menu, {in_menu, send({EngineInput::choice(3)})}};
      for (std::int32_t k = 0; k < save_boxes; ++k) steps.push_back({in_menu, send({EngineInput::choice(1)})});
      steps.push_back({in_choice, send({})});
      return steps;
    }
    case Detour::BACKLOG_DOWN_MARKER:
      return {open_menu,
              {in_menu, send({EngineInput::choice(4)})},
              {in_backlog, [](const FrameRecord& f) { return Inputs{pointer_on_link(f, 2)}; }},
              {in_backlog, send(key(Kind::CLICK))},
              press_return};
    case Detour::HIDE_OVER_LINE_2:
      return {{in_choice, [](const FrameRecord& f) { return Inputs{pointer_on_link(f, 2)}; }},
              open_menu,
              {in_menu, send({EngineInput::choice(1)})},
              text_back,
              press_return};
  }
  return {};
}

}  // namespace detour_detail

/// The FakeHost reaction that plays `c` from the first line choice on, `menu` being the game's
/// right-click menu and `save_boxes` the number of boxes its save item asks, and then answers the
/// choice with c.answer.
inline std::function<std::optional<std::vector<EngineInput>>(const FrameRecord&)> play_detour(
    const DetourCase& c, const Menu& menu, std::int32_t save_boxes = 1) {
  auto steps = std::make_shared<std::vector<detour_detail::Step>>(detour_detail::steps_of(c.detour, menu, save_boxes));
  if (c.answer != 0) steps->push_back({detour_detail::in_choice, [n = c.answer](const FrameRecord&) {
                                         return detour_detail::Inputs{EngineInput::choice(n)};
                                       }});
  auto next = std::make_shared<std::size_t>(0);
  return [steps, next](const FrameRecord& f) -> std::optional<std::vector<EngineInput>> {
    if (*next >= steps->size() || !(*steps)[*next].when(f)) return std::nullopt;
    return (*steps)[(*next)++].send(f);
  };
}

}  // namespace kovra::test
