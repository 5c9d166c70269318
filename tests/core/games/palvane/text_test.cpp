/*
 * Runs short messages through the text interpreter and checks the glyphs on the page, the frames
 * spent and the backlog. Each test assembles a message from glyph codes and command bytes, puts it
 * in scenario 3, runs it by number and reads the page's rows and cells. Timing is measured as the
 * difference in presented frames before and after a run. The backlog tests also replay a stored
 * message and look at the marks drawn around it.
 */
#include <gtest/gtest.h>

#include "core/engine/backlog.h"
#include "core/engine/resources.h"
#include "core/games/palvane/palvane_script.h"
#include "core/games/palvane/palvane_text.h"
#include "palvane_fixture.h"

namespace kovra::test {
namespace {

class PalvaneTextTest : public PalvaneTest {
 protected:
  // Scenario 3 with the messages; the state points at block 1 without running it.
  EngineState& with_messages(const std::vector<Bytes8>& messages) {
    // Messages belong to a loaded scenario block, so the block is loaded before any message runs.
    // The zero wait keeps glyphs from costing frames unless a test or message sets another value.
    EngineState& s = build({scenario_file(3, {{0x20}, {0xFF}}, messages)});
    load_scenario_block(s, 3, 1);
    s.frames_per_char = 0;
    return s;
  }
  std::uint32_t cell(int row, int col) const {
    return state_->page().rows[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(col)].glyph;
  }
  // Glyphs of one row as the list of non-empty cells.
  std::vector<std::uint32_t> row(int r) const {
    // Dropping the empty cells also drops the columns: glyphs with a gap between them look
    // adjacent in this list.
    std::vector<std::uint32_t> out;
    for (const TextCell& c : state_->page().rows[static_cast<std::size_t>(r)].cells) {
      if (c.glyph != 0) out.push_back(c.glyph);
    }
    return out;
  }
};

std::vector<std::uint32_t> numbers(std::uint32_t first, int count) {
  std::vector<std::uint32_t> out;
  for (int i = 0; i < count; ++i) out.push_back(first + static_cast<std::uint32_t>(i));
  return out;
}

TEST_F(PalvaneTextTest, AutomaticBreakAfterTheTwentyFourthColumn) {
  struct Case {
    const char* name;
    Bytes8 message;
    std::vector<std::uint32_t> first_row;
    std::vector<std::uint32_t> second_row;
  };
  // A row takes 24 glyphs, so the second starts at 0x101 + 24 = 0x119. The margin operand counts
  // in eights: 6 * 8 = 48, the width of two glyphs, which leaves 22 and starts the next row at
  // 0x117.
  const std::vector<Case> cases = {
      {"30 glyphs", glyphs(0x101, 30), numbers(0x101, 24), numbers(0x119, 6)},
      {"a no-break glyph as the 25th stays", cat({glyphs(0x101, 24), glyph(0x87), glyphs(0x201, 2)}),
       [] {
         auto v = numbers(0x101, 24);
         v.push_back(0x87);
         return v;
       }(),
       numbers(0x201, 2)},
      {"margin 48 breaks two glyphs earlier", cat({Bytes8{0xB9, 6}, glyphs(0x101, 30)}), numbers(0x101, 22),
       numbers(0x117, 8)},
  };
  for (const Case& c : cases) {
    with_messages({c.message});
    EXPECT_EQ(palvane_run_message(*state_, 0), FLOW_GO_ON) << c.name;
    EXPECT_EQ(row(0), c.first_row) << c.name;
    EXPECT_EQ(row(1), c.second_row) << c.name;
  }
}

TEST_F(PalvaneTextTest, NameCodesDrawTheProtagonistsCharacters) {
  // 0xD1, 0xD2: surname characters 0 and 1 (glyphs 1 and 2); 0xD5: the surname has no fifth
  // character; 0xD7 is no name code and runs as an uncaught opcode, ending the text.
  with_messages({Bytes8{0xD1, 0xD5, 0x32, 0xD2, 0xD7, 0x01, 0x05}});
  EXPECT_EQ(palvane_run_message(*state_, 0), FLOW_GO_ON);
  EXPECT_EQ(row(0), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_TRUE(logs.contains("キャッチされなかったコマンドです(d7)"));
}

TEST_F(PalvaneTextTest, NameCodeMovesToTheNextRowOnlyPastColumnTwentyFour) {
  // Ordinary glyphs fill columns 0 to 23, but a name character may still take column 24; from 25
  // it goes to the start of the next row.
  for (int start : {24, 25}) {
    with_messages({Bytes8{0xD1}});
    state_->page().cursor_col = start;
    EXPECT_EQ(palvane_run_message(*state_, 0), FLOW_GO_ON);
    if (start == 24) {
      EXPECT_EQ(cell(0, 24), 1u);
    } else {
      EXPECT_EQ(cell(1, 0), 1u);
    }
  }
}

TEST_F(PalvaneTextTest, CharacterWaitCostsFramesUnlessReadTextShowsAtOnce) {
  struct Case {
    const char* name;
    bool seen;
    std::uint64_t extra_frames;
  };
  const Bytes8 message = cat({glyph(0x101), glyph(0x102)});
  // The message runs first with wait 0 and then with wait 3, and the difference leaves only the
  // waiting: 2 glyphs * 3 frames = 6 when unread, 0 when read.
  for (const Case& c : {Case{"unread", false, 6}, Case{"read", true, 0}}) {
    with_messages({message});
    state_->read_at_once = true;
    if (c.seen) palvane_mark_seen(game(), 3);
    state_->frames_per_char = 0;
    const std::uint64_t before = host.presents();
    ASSERT_EQ(palvane_run_message(*state_, 0), FLOW_GO_ON);
    const std::uint64_t without_wait = host.presents() - before;
    with_messages({message});
    // Building the messages again starts from a new state, so the reading option and the seen mark
    // have to be set a second time.
    state_->read_at_once = true;
    if (c.seen) palvane_mark_seen(game(), 3);
    state_->frames_per_char = 3;
    const std::uint64_t before2 = host.presents();
    ASSERT_EQ(palvane_run_message(*state_, 0), FLOW_GO_ON);
    EXPECT_EQ(host.presents() - before2 - without_wait, c.extra_frames) << c.name;
    EXPECT_EQ(state_->read_before, c.seen) << c.name;
  }
}

TEST_F(PalvaneTextTest, LineBreakSetsTheCharacterWaitToOneFrame) {
  // Wait 3 for the first glyph, then a line break: one frame for each glyph after it. The picture
  // is dimmed in one frame of its own before the first glyph.
  with_messages({cat({Bytes8{0xB6, 3}, glyph(0x101), Bytes8{0xB0}, glyph(0x102), glyph(0x103)})});
  const std::uint64_t before = host.presents();
  ASSERT_EQ(palvane_run_message(*state_, 0), FLOW_GO_ON);
  // One frame for the dimming, three for the first glyph, and one for each of the two after the
  // break; the break itself costs none.
  EXPECT_EQ(host.presents() - before, 1u + 3u + 1u + 1u);
  EXPECT_EQ(state_->frames_per_char, 1);
  EXPECT_EQ(row(1), (std::vector<std::uint32_t>{0x102, 0x103}));
}

TEST_F(PalvaneTextTest, MessageIsRecordedInTheBacklog) {
  with_messages({glyph(0x101), glyph(0x102)});
  // A value other than 0 shows that recording moves the position up by one, from -3 to -2, instead
  // of resetting it.
  state_->backlog_position = -3;
  ASSERT_EQ(palvane_run_message(*state_, 1), FLOW_GO_ON);
  ASSERT_EQ(state_->backlog.size(), 1u);
  EXPECT_EQ(state_->backlog[0].scn, 3);
  EXPECT_EQ(state_->backlog[0].blk, 1);
  EXPECT_EQ(state_->backlog[0].message, 1);
  EXPECT_EQ(state_->backlog_position, -2);
}

TEST_F(PalvaneTextTest, MessageNumbersBeyondTheTableReadOffsetZero) {
  with_messages({glyph(0x101)});
  EXPECT_EQ(palvane_message_offset(*state_, 0), 4u);
  // Numbers past the end and negative ones both give 0, which differs from the real offset 4 of
  // message 0.
  EXPECT_EQ(palvane_message_offset(*state_, 1000), 0u);
  EXPECT_EQ(palvane_message_offset(*state_, -5), 0u);
}

TEST_F(PalvaneTextTest, BacklogPageReplaysTheMessageWithItsMarks) {
  with_messages({glyph(0x101), cat({glyph(0x102), Bytes8{0xB7, 50}, glyph(0x103)})});
  push_backlog_entry(*state_, 1);
  // A leftover glyph in a row the message does not reach, to show that the page is cleared before
  // the replay.
  state_->page().rows[5].cells[3].glyph = 9;
  const std::uint64_t before = host.presents();
  ASSERT_EQ(palvane_show_backlog_page(*state_, 0), FLOW_GO_ON);
  EXPECT_LT(host.presents() - before, 50u);  // the pause is skipped when replaying
  // The final 3 is the upper mark. It follows the text directly only because empty cells are left
  // out of the list.
  EXPECT_EQ(row(0), (std::vector<std::uint32_t>{0x102, 0x103, 3}));
  EXPECT_EQ(state_->page().rows[0].cells[25].attr, 1u);
  EXPECT_EQ(cell(11, 25), 4u);
  EXPECT_EQ(state_->page().rows[11].cells[25].attr, 2u);
  EXPECT_EQ(cell(5, 3), 0u);

  // An index equal to the backlog cursor draws only the marks.
  ASSERT_EQ(palvane_show_backlog_page(*state_, 1), FLOW_GO_ON);
  EXPECT_EQ(row(0), (std::vector<std::uint32_t>{3}));
  EXPECT_EQ(row(11), (std::vector<std::uint32_t>{4}));
}

TEST(PalvaneNoBreakTest, GlyphRanges) {
  // These are mostly the ends of each range, and the second list holds their outside neighbours,
  // so a bound moved by one fails. 0x187 shares its low byte with 0x87 and must not match, which
  // shows that the whole number is compared.
  for (std::uint32_t g : {0x87u, 0x8Fu, 0xD8u, 0xE1u, 0xE4u, 0xE6u, 0xE8u, 0xEAu, 0xEFu, 0xF2u})
    EXPECT_TRUE(palvane_is_no_break_glyph(g)) << g;
  for (std::uint32_t g : {0x86u, 0x90u, 0xD7u, 0xE2u, 0xE5u, 0xE7u, 0xEBu, 0xEEu, 0xF3u, 0x187u})
    EXPECT_FALSE(palvane_is_no_break_glyph(g)) << g;
}

}  // namespace
}  // namespace kovra::test
