#include "core/engine/compose.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string_view>

#include "core/engine/text_output.h"
#include "core/games/mirelo/mirelo_hooks.h"
#include "core/games/palvane/palvane_hooks.h"
#include "engine_test_data.h"
#include "support/expand_paths.h"
#include "support/fake_host.h"

namespace kovra {
namespace {

using test::palette_colour;

TEST(ComposeFrame, PaletteFollowsTheFadeLevel) {
  struct Case {
    std::int32_t level;
    std::uint32_t entry0;
  };
  // Entry 0 is (255, 128, 1): level 8 halves each channel, the fraction dropped.
  for (const Case c : {Case{16, 0xFF8001}, Case{40, 0xFF8001}, Case{8, 0x7F4000}, Case{0, 0}, Case{-3, 0}}) {
    SCOPED_TRACE(c.level);
    test::FakeHost host;
    auto s = test::text_state(MIRELO_PROFILE, host);
    s->canvas.palette[0] = {255, 128, 1};
    s->canvas.palette_count = 1;
    s->fade_level = c.level;
    compose_frame(*s);
    EXPECT_EQ(s->display.palette[0], c.entry0);
    EXPECT_EQ(s->display.palette[1], palette_colour(1));  // beyond the palette count
    EXPECT_EQ(test::pixel(s->display.shown, s->display, 5, 5), c.entry0);
  }
  test::FakeHost host;
  auto s = test::text_state(MIRELO_PROFILE, host);
  compose_frame(*s);  // palette count 0: the display palette stays
  EXPECT_EQ(s->display.palette[0], palette_colour(0));
}

using ComposeFrameOnEachPath = test::ExpandPathTest;

// A palvane screen with a picture in every row and one glyph on its page.
std::unique_ptr<EngineState> busy_state(test::FakeHost& host) {
  auto s = test::text_state(PALVANE_PROFILE, host);
  for (std::size_t i = 0; i < s->canvas.pixels.size(); ++i) s->canvas.pixels[i] = static_cast<std::uint8_t>(i * 13 / 640);
  s->canvas.palette_count = 256;
  for (int i = 0; i < 256; ++i) s->canvas.palette[i] = {static_cast<std::uint8_t>(i), 7, static_cast<std::uint8_t>(255 - i)};
  s->page().rows[3].cells[2] = {1, 0};
  return s;
}

// A composition puts only the canvas rows that changed since the last one; whatever changed in
// between, the three frames come out as those of a composition from scratch.
TEST_P(ComposeFrameOnEachPath, PutsOnlyWhatChangedAndMatchesAFreshComposition) {
  struct Case {
    const char* what;
    std::function<void(EngineState&)> before;  // state of the first composition
    std::function<void(EngineState&)> change;  // what happens between the two
  };
  const auto nothing = [](EngineState&) {};
  const std::vector<Case> cases = {
      {"nothing", nothing, nothing},
      {"one canvas pixel", nothing, [](EngineState& s) { s.canvas.pixels[640 * 300 + 17] ^= 0x40; }},
      {"the fade level", nothing, [](EngineState& s) { s.fade_level = 7; }},
      {"the text hidden", [](EngineState& s) { s.text_shown = true; }, [](EngineState& s) { s.text_shown = false; }},
      {"a glyph drawn on the screen", nothing, [](EngineState& s) { draw_glyph_cell(s, 1, 300, 200, 5); }},
      // The first row of the screen counts as drawn over like any other.
      {"a line drawn along the top edge", nothing, [](EngineState& s) { display_draw_rect(s.display, 0, 0, 640, 1, 9); }},
      {"a shake", nothing, [](EngineState& s) { display_shake(s.display, 16, -16, 16); }},
      {"the canvas replaced", nothing, [](EngineState& s) { std::fill(s.canvas.pixels.begin(), s.canvas.pixels.end(), 3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::FakeHost host;
    auto twice = busy_state(host);
    c.before(*twice);
    compose_frame(*twice);
    twice->display.shown_changed.clear();
    c.change(*twice);
    compose_frame(*twice);

    auto once = busy_state(host);
    c.before(*once);
    c.change(*once);
    compose_frame(*once);
    EXPECT_EQ(display_work(twice->display), display_work(once->display));
    EXPECT_EQ(display_committed(twice->display), display_committed(once->display));
    EXPECT_EQ(twice->display.shown, once->display.shown);
    // An unchanged frame leaves the host nothing to copy.
    EXPECT_EQ(twice->display.shown_changed.empty(), std::string_view(c.what) == "nothing");
  }
}

// The composition leaves the work frame to catch up on the rows it put: whatever is drawn there
// next and shown, by a present or a commit, shows over the composed picture, as if work had been
// written whole.
TEST_P(ComposeFrameOnEachPath, DrawingAfterACompositionShowsOverTheComposedPicture) {
  struct Case {
    const char* what;
    std::function<void(EngineState&)> draw;
  };
  const std::vector<Case> cases = {
      {"a glyph, presented", [](EngineState& s) { draw_glyph_cell(s, 1, 300, 200, 5); display_present(s.display); }},
      {"a glyph, committed",
       [](EngineState& s) {
         draw_glyph_cell(s, 1, 300, 200, 5);
         display_commit_rect(s.display, 290, 190, 60, 40);
       }},
      {"an outline across the screen, presented",
       [](EngineState& s) {
         display_draw_rect(s.display, 100, 50, 400, 300, 9);
         display_present(s.display);
       }},
      {"a shake, then a glyph presented",
       [](EngineState& s) {
         display_shake(s.display, 8, -8, 16);
         draw_glyph_cell(s, 1, 300, 200, 5);
         display_present(s.display);
       }},
      {"the canvas put through a rectangle, committed",
       [](EngineState& s) {
         display_put_image_rect(s.display, s.canvas, 0, 0, 50, 50, 400, 300);
         display_commit_rect(s.display, 400, 300, 50, 50);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::FakeHost host;
    auto lazy = busy_state(host);
    auto eager = busy_state(host);
    compose_frame(*lazy);
    compose_frame(*eager);
    (void)display_work(eager->display);  // brought up to date whole, before anything is drawn
    c.draw(*lazy);
    c.draw(*eager);
    EXPECT_EQ(lazy->display.shown, eager->display.shown);
    EXPECT_EQ(display_committed(lazy->display), display_committed(eager->display));
    EXPECT_EQ(display_work(lazy->display), display_work(eager->display));
  }
}

// A canvas changing whole, frame after frame, then in part, then back to an earlier picture, then
// not at all: every frame equals a composition from scratch, and once the canvas stays as it is,
// the host is soon left nothing to copy.
TEST_P(ComposeFrameOnEachPath, ACanvasChangingWholeFrameAfterFrameShowsEveryFrameExactly) {
  test::FakeHost host;
  auto s = busy_state(host);
  const std::vector<std::uint8_t> first = s->canvas.pixels;
  // The first picture with every index moved on by `add`.
  const auto whole = [&first](std::uint8_t add) {
    return [&first, add](EngineState& e) {
      for (std::size_t i = 0; i < first.size(); ++i) e.canvas.pixels[i] = static_cast<std::uint8_t>(first[i] + add);
    };
  };
  struct Step {
    const char* what;
    std::function<void(EngineState&)> change;
  };
  const std::vector<Step> steps = {
      {"whole 1", whole(1)},
      {"whole 2", whole(2)},
      {"whole 3", whole(3)},
      {"back to the first", whole(0)},
      {"whole 1 again", whole(1)},
      {"one row", [](EngineState& e) { e.canvas.pixels[640 * 200 + 3] ^= 0x11; }},
      {"that row back", [](EngineState& e) { e.canvas.pixels[640 * 200 + 3] ^= 0x11; }},
      {"whole 4", whole(4)},
      {"the fade level", [](EngineState& e) { e.fade_level = 9; }},
      {"back to the first again", whole(0)},
      {"a glyph drawn on the screen", [](EngineState& e) { draw_glyph_cell(e, 1, 300, 200, 5); }},
      {"nothing", [](EngineState&) {}},
      {"nothing", [](EngineState&) {}},
      {"one pixel", [](EngineState& e) { e.canvas.pixels[640 * 479 + 639] ^= 0x80; }},
      {"whole 5", whole(5)},
      {"every row but the last", [](EngineState& e) {
         for (std::size_t i = 0; i < 640 * 479; ++i) e.canvas.pixels[i] ^= 0x21;
       }},
  };
  compose_frame(*s);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(*s);
    compose_frame(*s);
    test::FakeHost fresh_host;
    auto fresh = busy_state(fresh_host);
    fresh->canvas.pixels = s->canvas.pixels;
    fresh->fade_level = s->fade_level;
    compose_frame(*fresh);
    ASSERT_EQ(s->display.shown, fresh->display.shown);
    ASSERT_EQ(display_work(s->display), display_work(fresh->display));
  }
  int frames_with_a_copy = 0;
  for (int frame = 0; frame < 12; ++frame) {
    s->display.shown_changed.clear();
    compose_frame(*s);
    frames_with_a_copy += !s->display.shown_changed.empty();
  }
  EXPECT_LE(frames_with_a_copy, 4);
  EXPECT_TRUE(s->display.shown_changed.empty());
}

INSTANTIATE_TEST_SUITE_P(Paths, ComposeFrameOnEachPath, testing::ValuesIn(test::expand_paths_here()),
                         test::expand_path_case_name);

TEST(ComposeFrame, TextIsDrawnOnlyWhileShown) {
  test::FakeHost host;
  auto s = test::text_state(PALVANE_PROFILE, host);
  s->canvas.palette_count = 0;  // keep the recognisable display palette
  s->page().rows[2].cells[3] = {1, 0};
  s->page().rows[2].x_origin = 40;
  s->page().rows[4].cells[0] = {2, 6};
  compose_frame(*s);
  const std::uint32_t canvas = palette_colour(0);
  EXPECT_EQ(test::hash_pixels(s->display.shown), test::hash_pixels(std::vector<std::uint32_t>(640 * 480, canvas)));

  s->text_shown = true;
  compose_frame(*s);
  auto expected = test::expected_cell(1, 40 + 72, 72, 234, 232);
  for (const auto& [at, colour] : test::expected_cell(2, 16, 136, 233, 232)) expected[at] = colour;
  std::size_t drawn = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const auto it = expected.find({x, y});
      const std::uint32_t want = it == expected.end() ? canvas : it->second;
      drawn += test::pixel(s->display.shown, s->display, x, y) == want;
    }
  }
  EXPECT_EQ(drawn, 640u * 480u);
}

TEST(ComposeFrame, PutStringTextLandsOnTheShownFrame) {
  test::FakeHost host;
  auto s = test::text_state(PALVANE_PROFILE, host);
  s->canvas.palette_count = 0;
  s->page().cursor_row = 1;
  put_string(*s, "はい", 2);
  new_line(*s);
  put_string(*s, "↓", 0);
  s->text_shown = true;
  compose_frame(*s);
  auto expected = test::expected_cell(1, 16, 40, 233, 232);
  for (const auto& [at, colour] : test::expected_cell(2, 40, 40, 233, 232)) expected[at] = colour;
  for (const auto& [at, colour] : test::expected_cell(4, 16, 72, 234, 232)) expected[at] = colour;
  std::size_t right = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const auto it = expected.find({x, y});
      right += test::pixel(s->display.shown, s->display, x, y) == (it == expected.end() ? palette_colour(0) : it->second);
    }
  }
  EXPECT_EQ(right, 640u * 480u);
}

TEST(ComposeFrame, MenuLabelsBecomeOverlayItems) {
  test::FakeHost host;
  auto s = test::text_state(MIRELO_PROFILE, host);
  s->canvas.palette_count = 0;
  auto menu = std::make_shared<Menu>();
  menu->items = {{"はい", 300, 200, 48, 24, 1}, {"い", 300, 240, 24, 24, 2}, {"は↓", 300, 280, 48, 24, 3}};
  s->menu_slot.menu = menu;
  s->wait_kind = WaitKind::MENU;
  s->selection = 2;
  s->overlays.push_back({});  // emptied by the composition
  compose_frame(*s);
  ASSERT_EQ(s->overlays.size(), 3u);
  const std::string ids[] = {"choice-0", "choice-1", "choice-2"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s->overlays[i].id, ids[i]);
    EXPECT_EQ(s->overlays[i].role, LayoutRole::CHOICE);
    EXPECT_EQ(s->overlays[i].writing_mode, WritingMode::LTR);
  }
  EXPECT_EQ(s->overlays[0].text, "はい");
  EXPECT_EQ(s->overlays[0].clusters,
            (std::vector<LayoutCluster>{{0, 3, 300.0f, 200.0f, 24.0f, 24.0f}, {3, 6, 324.0f, 200.0f, 24.0f, 24.0f}}));
  // The selected item in the text colour, the others in the link colour.
  EXPECT_EQ(test::pixel(s->display.shown, s->display, 300, 200), palette_colour(17));
  EXPECT_EQ(test::pixel(s->display.shown, s->display, 300, 240), palette_colour(16));
  EXPECT_EQ(test::pixel(s->display.shown, s->display, 324, 280), palette_colour(17));

  // Outside a menu wait the same labels are "ui" items.
  s->wait_kind = WaitKind::LINE_END;
  compose_frame(*s);
  ASSERT_EQ(s->overlays.size(), 3u);
  EXPECT_EQ(s->overlays[2].id, "ui-2");
  EXPECT_EQ(s->overlays[2].role, LayoutRole::UI);
}

TEST(DrawUiText, RecordsOnlyWhileAMenuIsCurrentAndOnlyDrawnGlyphs) {
  test::FakeHost host;
  auto s = test::text_state(MIRELO_PROFILE, host);
  draw_ui_text(*s, 100, 100, "は", 0);
  EXPECT_TRUE(s->overlays.empty());
  EXPECT_EQ(test::pixel(display_work(s->display), s->display, 100, 100), palette_colour(16));
  EXPECT_EQ(test::pixel(s->display.shown, s->display, 100, 100), 0u);  // not presented

  s->menu_slot.menu = std::make_shared<Menu>();
  draw_ui_text(*s, 100, 100, "漢字", 1);
  EXPECT_TRUE(s->overlays.empty());
  // An unknown character keeps its text but gets no box; the next glyph is 24 pixels on.
  draw_ui_text(*s, 10, 50, "漢い", 1);
  ASSERT_EQ(s->overlays.size(), 1u);
  EXPECT_EQ(s->overlays[0].id, "ui-0");
  EXPECT_EQ(s->overlays[0].text, "漢い");
  EXPECT_EQ(s->overlays[0].clusters, (std::vector<LayoutCluster>{{3, 6, 34.0f, 50.0f, 24.0f, 24.0f}}));
  EXPECT_EQ(test::pixel(display_work(s->display), s->display, 34, 50), palette_colour(17));
  EXPECT_EQ(test::pixel(display_work(s->display), s->display, 10, 50), 0u);
  draw_ui_text(*s, 10, 90, "は", 1);
  EXPECT_EQ(s->overlays.back().id, "ui-1");
  // An odd byte count: the last byte ("A") stands alone and adds no NUL to the recorded text.
  draw_ui_text(*s, 10, 130, "はA", 1);
  EXPECT_EQ(s->overlays.back().text, "はA");
  EXPECT_EQ(s->overlays.back().clusters, (std::vector<LayoutCluster>{{0, 3, 10.0f, 130.0f, 24.0f, 24.0f}}));
}

std::int32_t replacements = 0;

TEST(ComposeFrame, DrawCallbacksMayReplaceThemselves) {
  test::FakeHost host;
  auto s = test::text_state(MIRELO_PROFILE, host);
  auto menu = std::make_shared<Menu>();
  menu->items = {{"は", 0, 0, 24, 24, 1}};
  std::weak_ptr<Menu> weak = menu;
  menu->draw = [&s, weak](EngineState& state, std::span<const MenuItem> items) {
    auto held = weak.lock();
    held->draw = nullptr;           // the running callback replaces itself
    state.menu_slot.reset();        // and releases the slot's menu
    draw_ui_text(state, items[0].x, items[0].y, items[0].label, 0);
    ++replacements;
    (void)s;
  };
  s->menu_slot.menu = menu;
  menu.reset();
  compose_frame(*s);
  EXPECT_EQ(replacements, 1);
  EXPECT_TRUE(s->menu_slot.empty());

  // The draw-function form carries its own argument.
  int drawn = 0;
  s->menu_slot.draw = [&drawn](EngineState& state) {
    state.menu_slot.draw = nullptr;
    ++drawn;
  };
  compose_frame(*s);
  EXPECT_EQ(drawn, 1);
}

TEST(UpdateHover, MapsThePointerToACell) {
  struct Case {
    std::int32_t x;
    std::int32_t y;
    std::int32_t selection;  // 5 when the pointer maps to cell (0, 0)
  };
  const Case cases[] = {{16, 8, 5},  {15, 8, 5},  {16, -20, 5}, {-8, 8, 0},
                        {16, -24, 0}, {16, 8 + 32 * 16, 0}, {16 + 24 * 26, 8, 0},
                        {INT32_MIN, INT32_MIN, 0}, {INT32_MAX, INT32_MAX, 0}};
  for (const Case c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    test::FakeHost host;
    auto s = test::text_state(MIRELO_PROFILE, host);
    s->page().rows[0].cells[0] = {1, 5};
    s->pointer_x = c.x;
    s->pointer_y = c.y;
    update_hover(*s);
    EXPECT_EQ(s->selection, c.selection);
  }
}

TEST(UpdateHover, MovingBetweenLinksRecolours) {
  test::FakeHost host;
  auto s = test::text_state(MIRELO_PROFILE, host);
  TextPage& page = s->page();
  page.rows[1].cells = {};
  page.rows[1].cells[0] = {1, 2};
  page.rows[1].cells[1] = {2, 2};
  page.rows[2].cells[0] = {1, 3};
  page.rows[3].cells[0] = {2, 0};
  const auto at = [&](int x, int y) { return test::pixel(s->display.shown, s->display, x, y); };

  s->pointer_x = 20;
  s->pointer_y = 8 + 32 + 3;
  update_hover(*s);
  EXPECT_EQ(s->selection, 2);
  EXPECT_EQ(at(16, 40), palette_colour(16));
  EXPECT_EQ(at(40, 40), palette_colour(16));

  // Within the same link nothing is redrawn.
  const std::uint64_t generation = s->display.generation;
  s->pointer_x = 45;
  update_hover(*s);
  EXPECT_EQ(s->display.generation, generation);

  s->pointer_x = 20;
  s->pointer_y = 8 + 64;
  update_hover(*s);
  EXPECT_EQ(s->selection, 3);
  EXPECT_EQ(at(16, 40), palette_colour(17));
  EXPECT_EQ(at(40, 40), palette_colour(17));
  EXPECT_EQ(at(16, 72), palette_colour(16));

  // Onto plain text: only the old link goes back to the link colour.
  s->pointer_y = 8 + 96;
  update_hover(*s);
  EXPECT_EQ(s->selection, 0);
  EXPECT_EQ(at(16, 72), palette_colour(17));
  EXPECT_EQ(at(16, 104), 0u);
}

}  // namespace
}  // namespace kovra
