/*
 * Checks how the game's variables are condensed into a digest and how a backlog entry is drawn.
 * The digest tests fill the flat variable array by index and compare the resulting fields with
 * hashes computed by a local FNV-1a. The backlog tests build a one-message scenario, draw an entry
 * from it onto the text page and read the cells back, first for a written entry, then for indices
 * without one.
 */
#include "core/games/dravoli/dravoli_digest.h"

#include <gtest/gtest.h>

#include "dravoli_fixture.h"

namespace kovra::test {
namespace {

// FNV-1a 64 over the little-endian bytes of the words, written out here on its own.
std::uint64_t reference_fnv(const std::vector<std::int32_t>& words) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  for (std::int32_t w : words) {
    // The cast to unsigned keeps the shifts well defined for negative words: -1 gives four 0xFF
    // bytes.
    const auto u = static_cast<std::uint32_t>(w);
    for (int i = 0; i < 4; ++i) {
      h ^= (u >> (8 * i)) & 0xFF;
      h *= 0x100000001B3ull;
    }
  }
  return h;
}

TEST(DravoliDigest, CondensesTheVariables) {
  DravoliGameState g = dravoli_game_state_new();
  g.siori_no = 2;
  g.vars[180] = 1;  // ending 3
  g.vars[193] = 1;  // ending 16
  g.vars[200] = 5;  // flag 6
  g.vars[194 + 27] = -1;
  g.vars[4] = 3;
  g.vars[176] = 1;
  g.vars[278] = 4;
  g.vars[279] = 1;
  const StateDigest d = dravoli_state_digest(g);
  std::vector<std::int32_t> flags(28, 0);
  flags[6] = 5;
  flags[27] = -1;
  EXPECT_EQ(d.registers, flags);
  EXPECT_EQ(d.named_values, (std::vector<std::pair<std::string, std::int32_t>>{
                                {"siori_no", 2}, {"endings_seen", 2}, {"change_palette", 4}, {"reverse_palette", 1}}));
  EXPECT_EQ(d.seen_total, 177u);
  // Marks count by being nonzero: words 4 and 176 hold 3 and 1, which gives 2 and not their sum.
  EXPECT_EQ(d.seen_count, 2u);
  std::vector<std::int32_t> marks(177, 0);
  marks[4] = 3;
  marks[176] = 1;
  EXPECT_EQ(d.seen_digest, reference_fnv(marks));
  EXPECT_EQ(d.registers_digest, reference_fnv(flags));
}

TEST(DravoliDigest, AllMarksZeroHashSevenHundredEightZeroBytes) {
  const StateDigest d = dravoli_state_digest(dravoli_game_state_new());
  EXPECT_EQ(d.seen_count, 0u);
  std::uint64_t h = 0xCBF29CE484222325ull;
  // 177 marks of four bytes make 708 steps; XOR with a zero byte changes nothing, so just the
  // multiplication remains.
  for (int i = 0; i < 708; ++i) h *= 0x100000001B3ull;
  EXPECT_EQ(d.seen_digest, h);
}

class DravoliBacklogPageTest : public DravoliTest {
 protected:
  // Builds a new state on every call; the fixture owns it, so a reference from an earlier call
  // dangles afterwards.
  EngineState& with_backlog() {
    // Scenario 4, block 0: message 0 is a glyph, a new line and another glyph up to 0xAF.
    EngineState& s = build({scenario_file(4, {{0x20}}, {cat({glyph(1), {0xB0}, glyph(1), {0xAF}, glyph(1)})})});
    s.backlog = {{4, 0, 0}};
    s.backlog_position = 1;
    s.no_char_delay = true;
    return s;
  }
};

TEST_F(DravoliBacklogPageTest, DrawsTheEntryUpToItsEndAndTheMarkers) {
  EngineState& s = with_backlog();
  s.page().rows[5].cells[5].glyph = 9;
  EXPECT_EQ(dravoli_show_backlog_page(s, 0), FLOW_GO_ON);
  const TextPage& page = s.page();
  EXPECT_EQ(page.rows[0].cells[0].glyph, 1u);
  EXPECT_EQ(page.rows[1].cells[0].glyph, 1u);
  EXPECT_EQ(page.rows[1].cells[1].glyph, 0u);  // stopped at 0xAF
  EXPECT_EQ(page.rows[5].cells[5].glyph, 0u);  // the page was cleared first
  EXPECT_EQ(page.rows[0].cells[25].glyph, 2u);
  EXPECT_EQ(page.rows[0].cells[25].attr, 1u);
  EXPECT_EQ(page.rows[11].cells[25].glyph, 3u);
  EXPECT_EQ(page.rows[11].cells[25].attr, 2u);
  EXPECT_EQ(s.scn, 4);
  EXPECT_TRUE(s.save_point_pending);
}

TEST_F(DravoliBacklogPageTest, AnIndexOutsideTheWrittenEntriesDrawsOnlyTheMarkers) {
  // With the cursor at 1, these are the first unwritten index, a negative one and one far past the
  // end.
  for (std::int32_t n : {1, -1, 5}) {
    SCOPED_TRACE(n);
    EngineState& s = with_backlog();
    EXPECT_EQ(dravoli_show_backlog_page(s, n), FLOW_GO_ON);
    EXPECT_EQ(s.page().rows[0].cells[0].glyph, 0u);
    EXPECT_EQ(s.page().rows[0].cells[25].glyph, 2u);
  }
  // An entry past the cursor is not shown either.
  EngineState& s = with_backlog();
  // The entry stays in the vector, so it is the cursor and not the vector's size that sets the
  // limit.
  s.backlog_position = 0;
  EXPECT_EQ(dravoli_show_backlog_page(s, 0), FLOW_GO_ON);
  EXPECT_EQ(s.page().rows[0].cells[0].glyph, 0u);
}

}  // namespace
}  // namespace kovra::test
