// The page as plain text and as layout blocks: line joining, attribute groups, boxes and the cells
// that yield no character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/encoding/text_codec.h"
#include "core/text/text_page_export.h"

namespace kovra {
namespace {

// Glyph numbers of the little font table below. Some codes are stored without their top bits, as
// real tables do, to show that both forms read the same.
constexpr std::uint32_t A = 1;      // あ  24 22
constexpr std::uint32_t I = 2;      // い  A4 A4
constexpr std::uint32_t U = 3;      // う  24 26
constexpr std::uint32_t E = 4;      // え  24 28
constexpr std::uint32_t BOM = 5;    // FF FE: no character on its own
constexpr std::uint32_t PAST = 6;   // beyond the table
const std::vector<std::uint8_t> TABLE = {0x00, 0x00, 0x24, 0x22, 0xA4, 0xA4,
                                         0x24, 0x26, 0x24, 0x28, 0x7F, 0x7E};

struct Put {
  int row;
  int col;
  std::uint32_t glyph;
  std::uint32_t attr = 0;
};

TextPage page_of(const std::vector<Put>& cells) {
  TextPage page;
  for (const Put& p : cells) {
    page.rows[static_cast<std::size_t>(p.row)].cells[static_cast<std::size_t>(p.col)] = {p.glyph, p.attr};
  }
  return page;
}

TextLayoutSnapshot layout_of(const TextPage& page, std::uint8_t wait_kind = 4, std::int32_t choices = 0) {
  return build_text_layout(page, TABLE, 640, 400, true, wait_kind, choices, {});
}

const LayoutBlock* find_block(const TextLayoutSnapshot& s, const std::string& id) {
  for (const LayoutBlock& b : s.blocks) {
    if (b.id == id) return &b;
  }
  return nullptr;
}

LayoutCluster box(std::uint32_t s, std::uint32_t e, float x, float y) { return {s, e, x, y, 24, 24}; }

TEST(TextPageGlyphCount, CountsEveryNonZeroGlyphKnownOrNot) {
  const TextPage page = page_of({{0, 0, A}, {0, 25, PAST, 3}, {15, 25, 0x80000000u}, {7, 3, BOM}});
  EXPECT_EQ(text_page_glyph_count(page), 4u);
  EXPECT_EQ(text_page_glyph_count(TextPage{}), 0u);
}

TEST(TextPageToUtf8, RowsAndLineBreaks) {
  struct Case {
    const char* name;
    std::vector<Put> cells;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"empty page", {}, ""},
      {"only row 2", {{2, 0, A}, {2, 1, I}}, "\n\nあい"},
      {"rows 0 and 2", {{0, 0, A}, {2, 4, U}}, "あ\n\nう"},
      {"trailing rows dropped", {{0, 0, A}, {1, 0, PAST}}, "あ"},
      {"attributes and gaps ignored", {{0, 1, A, 2}, {0, 9, I}, {0, 25, E, 7}}, "あいえ"},
      {"no character from past, zero or negative glyphs",
       {{0, 0, PAST}, {0, 1, 0x80000001u}, {0, 2, 0x7FFFFFFFu}, {0, 3, U}},
       "う"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_page_to_utf8(page_of(c.cells), TABLE), c.expected) << c.name;
  }
}

TEST(TextPageToUtf8, RowStartingLikeAByteOrderMarkIsStillEucJp) {
  // The row's bytes are FF FE A4 A2 A4 A4: read through a byte-order-mark check they would become
  // UTF-16; they are EUC-JP like every other row.
  const TextPage page = page_of({{0, 0, BOM}, {0, 1, A}, {0, 2, I}});
  const std::vector<std::uint8_t> row = {0xFF, 0xFE, 0xA4, 0xA2, 0xA4, 0xA4};
  // As EUC-JP: FF is no lead byte (U+FFFD); FE A4 names no character (U+FFFD, both bytes taken);
  // A2 A4 is the white triangle U+25B3; the lone A4 at the end is cut short (U+FFFD).
  const std::string text = text_page_to_utf8(page, TABLE);
  EXPECT_EQ(text, "\xEF\xBF\xBD\xEF\xBF\xBD\xE2\x96\xB3\xEF\xBF\xBD");
  EXPECT_NE(text, decode_text(row));
}

TEST(BuildTextLayout, DialogueJoinsAdjacentRowsAndBreaksOnceAcrossGaps) {
  struct Case {
    const char* name;
    std::vector<Put> cells;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"rows 0 and 1", {{0, 0, A}, {1, 0, I}}, "あい"},
      {"rows 0 and 2", {{0, 0, A}, {2, 0, I}}, "あ\nい"},
      {"rows 0 and 5", {{0, 0, A}, {5, 0, I}}, "あ\nい"},
      {"row of links between", {{0, 0, A}, {1, 0, U, 1}, {2, 0, I}}, "あ\nい"},
      {"cell decoding to nothing does not mark its row", {{0, 0, A}, {1, 0, BOM}, {2, 0, I}}, "あ\nい"},
      {"three rows with a gap", {{0, 0, A}, {1, 3, I}, {3, 0, U}}, "あい\nう"},
  };
  for (const Case& c : cases) {
    const TextLayoutSnapshot s = layout_of(page_of(c.cells));
    const LayoutBlock* d = find_block(s, "dialogue-0");
    ASSERT_NE(d, nullptr) << c.name;
    EXPECT_EQ(d->text, c.expected) << c.name;
    EXPECT_EQ(d->role, LayoutRole::DIALOGUE);
  }
}

TEST(BuildTextLayout, ClustersSkipTheLineBreakAndUseTheCellBoxes) {
  TextPage page = page_of({{0, 0, A}, {3, 2, I}});
  page.rows[3].x_origin = 40;
  const TextLayoutSnapshot s = layout_of(page);
  ASSERT_EQ(s.blocks.size(), 1u);
  EXPECT_EQ(s.blocks[0].text, "あ\nい");
  const std::vector<LayoutCluster> expected = {box(0, 3, 16, 8), box(4, 7, 88, 104)};
  EXPECT_EQ(s.blocks[0].clusters, expected);
  EXPECT_EQ(s.canvas_width, 640u);
  EXPECT_EQ(s.canvas_height, 400u);
}

TEST(BuildTextLayout, LinkRowBecomesUiOrChoiceBlock) {
  const TextPage page = page_of({{0, 0, A}, {1, 0, U, 1}, {1, 1, E, 1}, {2, 0, I}});
  struct Case {
    std::uint8_t wait_kind;
    std::int32_t choice_count;
    const char* id;
    LayoutRole role;
  };
  for (const Case& c : {Case{4, 0, "ui-0", LayoutRole::UI}, Case{6, 0, "choice-0", LayoutRole::CHOICE},
                        Case{5, 2, "choice-0", LayoutRole::CHOICE}, Case{2, -1, "ui-0", LayoutRole::UI}}) {
    const TextLayoutSnapshot s = layout_of(page, c.wait_kind, c.choice_count);
    ASSERT_EQ(s.blocks.size(), 2u);
    EXPECT_EQ(s.blocks[0].id, "dialogue-0");
    EXPECT_EQ(s.blocks[1].id, c.id);
    EXPECT_EQ(s.blocks[1].role, c.role);
    EXPECT_EQ(s.blocks[1].text, "うえ") << "group texts never get a line break";
    const std::vector<LayoutCluster> expected = {box(0, 3, 16, 40), box(3, 6, 40, 40)};
    EXPECT_EQ(s.blocks[1].clusters, expected);
  }
}

TEST(BuildTextLayout, GroupsAreNumberedByAscendingSignedAttribute) {
  // Attribute 0xFFFFFFFF is -1 as a signed number, so it comes before 1 and 3.
  const TextPage page = page_of({{0, 0, A, 3}, {0, 1, I, 1}, {1, 0, U, 0xFFFFFFFFu}, {2, 0, E, 3}});
  for (const auto& [wait_kind, prefix] : {std::pair<std::uint8_t, std::string>{6, "choice-"}, {4, "ui-"}}) {
    const TextLayoutSnapshot s = layout_of(page, wait_kind);
    ASSERT_EQ(s.blocks.size(), 3u);
    EXPECT_EQ(s.blocks[0].id, prefix + "0");
    EXPECT_EQ(s.blocks[0].text, "う");
    EXPECT_EQ(s.blocks[1].id, prefix + "1");
    EXPECT_EQ(s.blocks[1].text, "い");
    EXPECT_EQ(s.blocks[2].id, prefix + "2");
    EXPECT_EQ(s.blocks[2].text, "あえ");
    const std::vector<LayoutCluster> expected = {box(0, 3, 16, 8), box(3, 6, 16, 72)};
    EXPECT_EQ(s.blocks[2].clusters, expected);
  }
}

TEST(BuildTextLayout, OverlaysOnlyWithoutTextAndNothingWithoutCanvas) {
  const TextPage page = page_of({{0, 0, A}});
  const std::vector<OverlayItem> overlays = {
      {"ui-0", "はい", {box(0, 3, 300, 200), box(3, 6, 324, 200)}, WritingMode::LTR, LayoutRole::UI}};

  const TextLayoutSnapshot hidden = build_text_layout(page, TABLE, 640, 480, false, 4, 0, overlays);
  ASSERT_EQ(hidden.blocks.size(), 1u);
  EXPECT_EQ(hidden.blocks[0], overlays[0]);
  EXPECT_EQ(hidden.canvas_height, 480u);

  for (const auto& [w, h] : {std::pair{0, 400}, {640, 0}, {-640, 400}}) {
    const TextLayoutSnapshot none = build_text_layout(page, TABLE, w, h, true, 4, 0, overlays);
    EXPECT_TRUE(none.blocks.empty());
    EXPECT_EQ(none.canvas_width, 0u);
    EXPECT_EQ(none.canvas_height, 0u);
  }
}

TEST(BuildTextLayout, CellsWithoutCharacterLeaveNoTraceAndExtremeOriginsDoNotWrap) {
  TextPage page = page_of({{0, 0, PAST}, {0, 1, 0x7FFFFFFFu}, {0, 2, 0x80000000u}, {0, 3, BOM, 2}});
  EXPECT_TRUE(layout_of(page).blocks.empty());

  page.rows[0].cells[25] = {A, 0};
  page.rows[0].x_origin = 2147483647;
  const TextLayoutSnapshot s = layout_of(page);
  ASSERT_EQ(s.blocks.size(), 1u);
  EXPECT_EQ(s.blocks[0].clusters[0].x, static_cast<float>(2147483647.0 + 24.0 * 25));
}

}  // namespace
}  // namespace kovra
