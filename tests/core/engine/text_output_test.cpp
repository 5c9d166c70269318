/*
 * Checks how characters reach both the text page and the screen. Each test takes a prepared state,
 * places the cursor, calls put_char, put_string, new_line, set_line_margin or clear_text_page, and
 * then looks at the stored cells, the cursor and the pixels. Cells and pixels are checked apart
 * because they can differ: some glyph numbers are stored but draw nothing, and clearing the page
 * leaves the screen as it is. The cursor may stand outside the grid, and the functions have to
 * cope with that.
 */
#include "core/engine/text_output.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/engine/compose.h"
#include "core/games/dravoli/dravoli_hooks.h"
#include "core/games/mirelo/mirelo_hooks.h"
#include "core/games/palvane/palvane_hooks.h"
#include "engine_test_data.h"
#include "support/fake_host.h"

namespace kovra {
namespace {

using test::expected_cell;
using test::palette_colour;
using Pixels = std::map<std::pair<int, int>, std::uint32_t>;

// Every pixel of the frame is either one of `expected` with that colour or `background`.
void expect_frame(const Display& d, const std::vector<std::uint32_t>& frame, const Pixels& expected,
                  std::uint32_t background) {
  // All mismatches are counted but just the first five are reported, since a wrong background
  // alone would fail at hundreds of thousands of pixels.
  std::size_t mismatches = 0;
  for (int y = 0; y < d.height; ++y) {
    for (int x = 0; x < d.width; ++x) {
      const auto it = expected.find({x, y});
      const std::uint32_t want = it == expected.end() ? background : it->second;
      // The counter stands after the &&, so it rises only when the pixel is wrong.
      if (test::pixel(frame, d, x, y) != want && ++mismatches <= 5) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << test::pixel(frame, d, x, y)
                      << ", expected " << want;
      }
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

Pixels merged(std::initializer_list<Pixels> parts) {
  Pixels out;
  for (const Pixels& p : parts) {
    // Where two parts hold the same pixel the later one wins, so the parts have to be listed in
    // drawing order.
    for (const auto& [at, colour] : p) out[at] = colour;
  }
  return out;
}

TEST(PutChar, DrawsTheCellWithShadowsAndCommitsIt) {
  struct Case {
    const GameProfile* profile;
    std::uint32_t attr;
    int colour;
    int shadow;
  };
  // The attribute selects the text colour by game: 3 gives palette entry 17 for mirelo but 233 for
  // palvane. The shadow is entry 0 for mirelo and dravoli and 232 for palvane.
  const Case cases[] = {
      {&MIRELO_PROFILE, 0, 16, 0},   {&MIRELO_PROFILE, 3, 17, 0},   {&DRAVOLI_PROFILE, 0, 16, 0},
      {&PALVANE_PROFILE, 0, 234, 232}, {&PALVANE_PROFILE, 3, 233, 232},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile->name) + " attr " + std::to_string(c.attr));
    test::FakeHost host;
    auto s = test::text_state(*c.profile, host);
    put_char(*s, 2, c.attr);
    EXPECT_EQ(s->page().rows[0].cells[0].glyph, 2u);
    EXPECT_EQ(s->page().rows[0].cells[0].attr, c.attr);
    EXPECT_EQ(s->page().cursor_col, 1);
    // The first cell starts at x 16, the default margin of a row, and at y 8.
    const Pixels cell = expected_cell(2, 16, 8, c.colour, c.shadow);
    expect_frame(s->display, s->display.shown, cell, 0);
    // The committed picture has to match the shown one straight after put_char, with no further
    // call in between.
    expect_frame(s->display, display_committed(s->display), cell, 0);

    // The second cell follows 24 pixels on.
    put_char(*s, 1, c.attr);
    expect_frame(s->display, s->display.shown, merged({cell, expected_cell(1, 40, 8, c.colour, c.shadow)}), 0);
  }
}

TEST(PutChar, CellGeometryAndGridEdges) {
  test::FakeHost host;
  auto s = test::text_state(MIRELO_PROFILE, host);
  TextPage& page = s->page();
  // The cell in row 11, column 25 has its top left corner at x = 16 + 25 * 24 = 616 and y = 8 + 11
  // * 32 = 360.
  page.cursor_row = 11;
  page.cursor_col = 25;
  put_char(*s, 1, 0);
  EXPECT_EQ(page.rows[11].cells[25].glyph, 1u);
  EXPECT_EQ(test::pixel(s->display.shown, s->display, 616, 360), palette_colour(16));
  EXPECT_EQ(test::pixel(s->display.shown, s->display, 617, 361), palette_colour(16));
  EXPECT_EQ(test::pixel(s->display.shown, s->display, 618, 361), palette_colour(0));

  // Glyph 0: an empty cell is stored, the cursor advances, nothing is drawn.
  const std::uint64_t before = test::hash_pixels(s->display.shown);
  // The cell is filled with other values first, so the zeros found afterwards must have been
  // written by put_char.
  page.rows[3].cells[4] = {7, 7};
  page.cursor_row = 3;
  page.cursor_col = 4;
  put_char(*s, 0, 0);
  EXPECT_EQ(page.rows[3].cells[4].glyph, 0u);
  EXPECT_EQ(page.rows[3].cells[4].attr, 0u);
  EXPECT_EQ(page.cursor_col, 5);
  EXPECT_EQ(test::hash_pixels(s->display.shown), before);
  // Glyph numbers past the glyph set draw nothing, however large.
  for (std::uint32_t g : {5u, 0xFFFFFFFFu}) put_char(*s, g, 0);
  // The two calls filled columns 5 and 6. The number is stored unchanged even though there is no
  // such glyph to draw.
  EXPECT_EQ(page.rows[3].cells[6].glyph, 0xFFFFFFFFu);
  EXPECT_EQ(test::hash_pixels(s->display.shown), before);

  // Outside the grid nothing is stored, but the cursor still advances.
  const TextPage copy = page;
  // These are the first positions past each edge: column 26, row 16, and -1 in either direction.
  for (auto [row, col] : {std::pair{0, 26}, std::pair{16, 0}, std::pair{-1, 0}, std::pair{0, -1}}) {
    page.cursor_row = row;
    page.cursor_col = col;
    put_char(*s, 1, 0);
    EXPECT_EQ(page.cursor_col, col + 1);
    for (int r = 0; r < TEXT_ROWS; ++r) {
      for (int c = 0; c < TEXT_COLUMNS; ++c) {
        EXPECT_EQ(page.rows[r].cells[c].glyph, copy.rows[r].cells[c].glyph) << r << "," << c;
      }
    }
  }
  // A far-off cursor is clipped, not overflowed: the glyph lands off the screen and the cursor
  // stays below the grid.
  const std::uint64_t on_screen = test::hash_pixels(s->display.shown);
  page.cursor_row = INT32_MAX;
  page.cursor_col = INT32_MAX;
  put_char(*s, 1, 0);
  new_line(*s);
  EXPECT_EQ(test::hash_pixels(s->display.shown), on_screen);
  // The exact row after clipping is left open; it just has to lie below the grid, so that later
  // characters are not stored.
  EXPECT_GT(page.cursor_row, TEXT_ROWS);
  EXPECT_EQ(page.cursor_col, 0);
}

TEST(PutString, WritesGlyphsThroughTheFontMap) {
  test::FakeHost host;
  auto s = test::text_state(MIRELO_PROFILE, host);
  s->page().cursor_col = 25;
  put_string(*s, "↑", 1);
  EXPECT_EQ(s->page().rows[0].cells[25].glyph, 3u);
  EXPECT_EQ(s->page().rows[0].cells[25].attr, 1u);
  // Text does not wrap. After the last column the cursor stands at 26, outside the grid, until
  // something moves it.
  EXPECT_EQ(s->page().cursor_col, 26);

  clear_text_page(*s);
  s->page().cursor_row = 2;
  // "漢" is not in the font: an empty cell that still takes its column.
  put_string(*s, "は漢い↓", 0);
  const auto& row = s->page().rows[2].cells;
  EXPECT_EQ(row[0].glyph, 1u);
  EXPECT_EQ(row[1].glyph, 0u);
  EXPECT_EQ(row[2].glyph, 2u);
  EXPECT_EQ(row[3].glyph, 4u);
  // The cursor counts characters, not bytes: these four take twelve bytes in UTF-8 and four
  // columns.
  EXPECT_EQ(s->page().cursor_col, 4);
  put_string(*s, "", 0);
  EXPECT_EQ(s->page().cursor_col, 4);
}

TEST(TextPage, MarginsLinesAndClear) {
  struct Case {
    std::int32_t cursor_row;
    int first_changed;  // rows from here to 15 get the margin; 16 none
  };
  // The margin applies from the cursor's row down to the last one. A row above the grid (-2)
  // changes all sixteen, a row below it (16) changes none.
  for (const Case c : {Case{3, 3}, Case{16, 16}, Case{-2, 0}, Case{15, 15}}) {
    SCOPED_TRACE(c.cursor_row);
    test::FakeHost host;
    auto s = test::text_state(MIRELO_PROFILE, host);
    // Row 0 gets a margin other than the default of 16, so a call that resets the rows above the
    // cursor would be noticed.
    s->page().rows[0].x_origin = 30;
    s->page().cursor_row = c.cursor_row;
    set_line_margin(*s, 40);
    for (int r = 0; r < TEXT_ROWS; ++r) {
      const int unchanged = r == 0 ? 30 : 16;
      EXPECT_EQ(s->page().rows[r].x_origin, r >= c.first_changed ? 40 : unchanged) << r;
    }
  }

  test::FakeHost host;
  auto s = test::text_state(MIRELO_PROFILE, host);
  s->frames_per_char = 5;
  s->page().cursor_row = 15;
  s->page().cursor_col = 9;
  // From the last row the cursor goes on to row 16, below the grid, with no scrolling. new_line
  // also sets frames_per_char back to 1.
  new_line(*s);
  EXPECT_EQ(s->page().cursor_row, 16);
  EXPECT_EQ(s->page().cursor_col, 0);
  EXPECT_EQ(s->frames_per_char, 1);

  put_char(*s, 1, 2);
  s->page().rows[5].x_origin = 50;
  s->page().wait_cursor_col = 3;
  // Read after put_char, so that a change found later can come from the clearing alone.
  const std::uint64_t generation = s->display.generation;
  clear_text_page(*s);
  const TextPage cleared{};
  EXPECT_EQ(s->page().rows[5].x_origin, 16);
  EXPECT_EQ(s->page().cursor_row, 0);
  EXPECT_EQ(s->page().wait_cursor_col, 0);
  // Comparing the bytes also covers fields that are not named here. Padding inside TextPage would
  // have to match as well.
  EXPECT_EQ(std::memcmp(&s->page(), &cleared, sizeof(TextPage)), 0);
  EXPECT_EQ(s->display.generation, generation);  // clearing draws nothing

  // Every operation works on the current page.
  s->current_page = 1;
  put_char(*s, 1, 0);
  EXPECT_EQ(s->pages[1].rows[0].cells[0].glyph, 1u);
  EXPECT_EQ(s->pages[0].rows[0].cells[0].glyph, 0u);
}

}  // namespace
}  // namespace kovra
