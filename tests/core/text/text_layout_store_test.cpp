// The store: sequence numbers, copy results, the cached document, poisoning, and a whole page going
// from the text page to the host's JSON.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/text/allocation_failure.h"
#include "core/text/text_layout_store.h"
#include "core/text/text_page_export.h"

namespace kovra {
namespace {

// Unlike the box size, the position has no default: it is what the expected JSON and the sequence
// steps depend on.
LayoutCluster cl(std::uint32_t s, std::uint32_t e, float x, float y, float w = 24, float h = 24) {
  return {s, e, x, y, w, h};
}

// One valid block whose x can be moved to change the content. Passing 0 for width and height turns
// the same block into a layout that counts as no content.
TextLayoutSnapshot one_block(float x = 16.0f, std::uint32_t width = 640, std::uint32_t height = 400) {
  TextLayoutSnapshot s;
  s.blocks.push_back({"dialogue-0", "a", {cl(0, 1, x, 8)}, WritingMode::LTR, LayoutRole::DIALOGUE});
  s.canvas_width = width;
  s.canvas_height = height;
  return s;
}

// The document for one_block() with its defaults as the first publish of a new store. Its size
// leaves out the terminating NUL, as the length returned by copy_text_layout does.
const std::string ONE_BLOCK_JSON =
    R"({"schema":1,"sequence":1,"canvas_width":640,"canvas_height":400,"blocks":[)"
    R"({"block_id":"dialogue-0","role":"dialogue","writing_mode":"ltr","utf8_text":"a",)"
    R"("clusters":[{"s":0,"e":1,"x":16.0,"y":8.0,"w":24.0,"h":24.0}]}]})";

// A size query that also asks for the sequence number. The odd start value would show up in the
// caller's comparison if the store wrote nothing; a poisoned store fails the check here.
std::uint64_t sequence_of(TextLayoutStore& store) {
  std::uint64_t seq = 12345;
  EXPECT_GE(copy_text_layout(store, &seq, nullptr, 0), 0);
  return seq;
}

// Asks for the length first, then copies into a buffer with one more byte for the NUL, which is
// checked and removed. The two calls agree only while nothing is published between them. No layout
// and an error both give an empty string, so callers that must tell them apart check the result
// themselves.
std::string document_of(TextLayoutStore& store) {
  const std::int32_t length = copy_text_layout(store, nullptr, nullptr, 0);
  if (length <= 0) return {};
  std::string out(static_cast<std::size_t>(length) + 1, '?');
  EXPECT_EQ(copy_text_layout(store, nullptr, out.data(), out.size()), length);
  EXPECT_EQ(out.back(), '\0');
  out.pop_back();
  return out;
}

TEST(TextLayoutStore, NewStoreHasNoLayout) {
  TextLayoutStore store;
  std::uint64_t seq = 99;
  char buffer[8] = "xxxxxxx";
  // With no layout the buffer is still written: its first byte becomes NUL, so a caller that
  // ignores the result reads an empty string instead of old bytes.
  EXPECT_EQ(copy_text_layout(store, &seq, buffer, sizeof buffer), 0);
  EXPECT_EQ(seq, 0u);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(copy_text_layout(store, nullptr, nullptr, 0), 0);
}

TEST(TextLayoutStore, CopyResultsByCapacity) {
  TextLayoutStore store;
  publish_text_layout(store, one_block());
  const auto L = static_cast<std::int32_t>(ONE_BLOCK_JSON.size());
  EXPECT_EQ(copy_text_layout(store, nullptr, nullptr, 0), L);
  EXPECT_EQ(copy_text_layout(store, nullptr, nullptr, 1000), L) << "no buffer is a size query";

  struct Case {
    std::size_t capacity;
    std::int32_t result;
    std::string contents;
  };
  // The document needs its length plus one byte for the NUL. Capacity 0 leaves the buffer
  // untouched; from 1 up to the exact length only the first byte is set to NUL, with no partial
  // document. The '#' filling shows that nothing is written after the NUL in the cases that fit.
  const std::vector<Case> cases = {
      {0, -2, std::string(400, '#')},
      {1, -2, std::string(1, '\0') + std::string(399, '#')},
      {ONE_BLOCK_JSON.size(), -2, std::string(1, '\0') + std::string(399, '#')},
      {ONE_BLOCK_JSON.size() + 1, L, ONE_BLOCK_JSON + '\0' + std::string(399 - ONE_BLOCK_JSON.size(), '#')},
      {400, L, ONE_BLOCK_JSON + '\0' + std::string(399 - ONE_BLOCK_JSON.size(), '#')},
  };
  for (const Case& c : cases) {
    std::string buffer(400, '#');
    std::uint64_t seq = 0;
    EXPECT_EQ(copy_text_layout(store, &seq, buffer.data(), c.capacity), c.result) << c.capacity;
    EXPECT_EQ(buffer, c.contents) << c.capacity;
    // The sequence number is written even when the result is -2, so a caller with too small a
    // buffer still learns which layout it missed.
    EXPECT_EQ(seq, 1u);
  }
}

TEST(TextLayoutStore, SequenceFollowsContentChanges) {
  enum class Op { PUBLISH, CLEAR, PUBLISH_EMPTY_CANVAS, PUBLISH_NO_BLOCKS };
  struct Step {
    const char* name;
    Op op;
    float x;
    std::uint64_t sequence;
    const char* x_written;  // nullptr: no document
  };
  // The steps share one store and build on each other, so their order matters. Content is compared
  // as it would be written, in tenths: 16.04 rounds to 160 tenths like 16.0 and keeps sequence 1,
  // while 16.1 is 161 and moves to 2. Going from content to none counts as one change, and none to
  // none as no change, whichever call caused it.
  const std::vector<Step> steps = {
      {"first content", Op::PUBLISH, 16.0f, 1, "16.0"},
      {"same content", Op::PUBLISH, 16.0f, 1, "16.0"},
      {"move under a tenth", Op::PUBLISH, 16.04f, 1, "16.0"},
      {"move of a tenth", Op::PUBLISH, 16.1f, 2, "16.1"},
      {"clear", Op::CLEAR, 0, 3, nullptr},
      {"clear again", Op::CLEAR, 0, 3, nullptr},
      {"publish again", Op::PUBLISH, 16.1f, 4, "16.1"},
      {"canvas 0 x 0 is no content", Op::PUBLISH_EMPTY_CANVAS, 16.1f, 5, nullptr},
      {"still none", Op::PUBLISH_NO_BLOCKS, 0, 5, nullptr},
      {"content back", Op::PUBLISH, 16.1f, 6, "16.1"},
  };
  TextLayoutStore store;
  for (const Step& s : steps) {
    switch (s.op) {
      case Op::PUBLISH: publish_text_layout(store, one_block(s.x)); break;
      case Op::CLEAR: clear_text_layout(store); break;
      case Op::PUBLISH_EMPTY_CANVAS: publish_text_layout(store, one_block(s.x, 0, 0)); break;
      case Op::PUBLISH_NO_BLOCKS: publish_text_layout(store, TextLayoutSnapshot{{}, 640, 400}); break;
    }
    EXPECT_EQ(sequence_of(store), s.sequence) << s.name;
    const std::string doc = document_of(store);
    if (s.x_written == nullptr) {
      EXPECT_EQ(doc, "") << s.name;
      continue;
    }
    const std::string head = R"({"schema":1,"sequence":)" + std::to_string(s.sequence) + ",";
    // rfind with position 0 can match only at the start, so this is a prefix check. The comma that
    // ends head keeps sequence 1 from matching 10.
    EXPECT_EQ(doc.rfind(head, 0), 0u) << s.name << ": " << doc;
    EXPECT_NE(doc.find(std::string(R"("x":)") + s.x_written + ","), std::string::npos) << s.name;
  }
}

TEST(TextLayoutStore, SequenceWrapsToOneAndNeverToZero) {
  // The content is filled in by hand because the largest sequence number cannot be reached by
  // publishing. One more would be 0, which is what a store that never had a layout reports, so the
  // count goes on at 1.
  TextLayoutContent content;
  content.blocks = one_block().blocks;
  content.canvas_width = 640;
  content.canvas_height = 400;
  content.sequence = std::numeric_limits<std::uint64_t>::max();
  const SequenceState state = update_layout_sequence(content);
  EXPECT_EQ(state.sequence, 1u);
  EXPECT_TRUE(state.has_content);
  EXPECT_NE(content.content_hash, 0u);
}

TEST(TextLayoutStore, FaultWhileBuildingPoisonsForGood) {
  TextLayoutStore store;
  publish_text_layout(store, one_block());
  std::uint64_t seq = 0;
  // The flag covers only the copy. The publish before it has to succeed, and the test macros may
  // allocate too, so the result is kept in a variable and checked once allocation works again.
  // Even a size query has to build the document, which is where the fault hits.
  test::fail_allocations = true;
  const std::int32_t faulted = copy_text_layout(store, &seq, nullptr, 0);
  test::fail_allocations = false;
  EXPECT_EQ(faulted, -1);

  seq = 77;
  char buffer[4] = "abc";
  EXPECT_EQ(copy_text_layout(store, &seq, buffer, sizeof buffer), -1);
  EXPECT_EQ(seq, 77u) << "a poisoned store writes no sequence";
  EXPECT_STREQ(buffer, "abc");
  // Neither new content nor a clear brings the store back: the copy after them still returns -1,
  // although allocation works again.
  publish_text_layout(store, one_block(30));
  clear_text_layout(store);
  EXPECT_EQ(copy_text_layout(store, nullptr, nullptr, 0), -1);
}

// A page with main text in rows 0, 1 and 3, two attribute groups, and two overlay items, through
// build, publish and copy. Glyphs: 1 あ, 2 い, 3 う.
const std::vector<std::uint8_t> TABLE = {0, 0, 0x24, 0x22, 0x24, 0x24, 0x24, 0x26};

// A cell's box starts at the row's x origin plus 24 per column, and at 8 plus 32 per row. Row 3,
// column 2 is therefore at x 16 + 48 = 64 and y 8 + 96 = 104, and row 1 starts at x 40 because its
// origin is moved.
TextPage end_to_end_page() {
  TextPage page;
  page.rows[0].cells[0] = {1, 0};
  page.rows[0].cells[1] = {2, 0};
  page.rows[0].cells[3] = {3, 0x80000001u};  // a negative attribute: the first group
  page.rows[1].x_origin = 40;
  page.rows[1].cells[0] = {3, 0};
  page.rows[3].cells[2] = {1, 0};
  page.rows[3].cells[4] = {2, 5};
  page.rows[3].cells[5] = {1, 0x80000001u};
  return page;
}

// The second item exercises the number rules: 10.25 is written as 10.3, -0.04 as 0.0 without a
// sign, and the width 0.5 is widened to 1.0.
std::vector<OverlayItem> end_to_end_overlays() {
  return {
      {"ui-0", "はい", {cl(0, 3, 300, 200), cl(3, 6, 324, 200)}, WritingMode::LTR, LayoutRole::UI},
      {"ui-1", "Q\"", {cl(0, 1, 10.25f, -0.04f), cl(1, 2, 20, 0, 0.5f, 24)}, WritingMode::LTR, LayoutRole::UI},
  };
}

const std::string E2E_HEAD = R"({"schema":1,"sequence":1,"canvas_width":640,"canvas_height":400,"blocks":[)";
// Cluster offsets count bytes of the text before escaping: Q" is two bytes, so its clusters are
// 0..1 and 1..2 even though the quote takes two characters in the JSON.
const std::string E2E_OVERLAYS =
    R"({"block_id":"ui-0","role":"ui","writing_mode":"ltr","utf8_text":"はい","clusters":[)"
    R"({"s":0,"e":3,"x":300.0,"y":200.0,"w":24.0,"h":24.0},{"s":3,"e":6,"x":324.0,"y":200.0,"w":24.0,"h":24.0}]},)"
    R"({"block_id":"ui-1","role":"ui","writing_mode":"ltr","utf8_text":"Q\"","clusters":[)"
    R"({"s":0,"e":1,"x":10.3,"y":0.0,"w":24.0,"h":24.0},{"s":1,"e":2,"x":20.0,"y":0.0,"w":1.0,"h":24.0}]})";
// Rows 0 and 1 join directly, while the empty row 2 puts one line break at byte 9. No cluster
// covers that byte, so the last one starts at 10.
const std::string E2E_DIALOGUE =
    R"({"block_id":"dialogue-0","role":"dialogue","writing_mode":"ltr","utf8_text":"あいう\nあ","clusters":[)"
    R"({"s":0,"e":3,"x":16.0,"y":8.0,"w":24.0,"h":24.0},{"s":3,"e":6,"x":40.0,"y":8.0,"w":24.0,"h":24.0},)"
    R"({"s":6,"e":9,"x":40.0,"y":40.0,"w":24.0,"h":24.0},{"s":10,"e":13,"x":64.0,"y":104.0,"w":24.0,"h":24.0}]})";

// Block 0 holds the cells with attribute 0x80000001, which is negative as a signed number and so
// sorts before 5. Its two cells lie in rows 0 and 3 but join without a line break, so the second
// cluster starts at byte 3. Only the id prefix and the role depend on the wait kind.
std::string group_blocks(const std::string& prefix, const std::string& role) {
  return R"({"block_id":")" + prefix + R"(0","role":")" + role +
         R"(","writing_mode":"ltr","utf8_text":"うあ","clusters":[)"
         R"({"s":0,"e":3,"x":88.0,"y":8.0,"w":24.0,"h":24.0},{"s":3,"e":6,"x":136.0,"y":104.0,"w":24.0,"h":24.0}]},)"
         R"({"block_id":")" + prefix + R"(1","role":")" + role +
         R"(","writing_mode":"ltr","utf8_text":"い","clusters":[)"
         R"({"s":0,"e":3,"x":112.0,"y":104.0,"w":24.0,"h":24.0}]})";
}

TEST(TextLayoutEndToEnd, PageAndOverlaysBecomeTheDocument) {
  struct Case {
    std::uint8_t wait_kind;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // Line choice: the groups are choices, after the overlays and the dialogue.
      {6, E2E_HEAD + E2E_OVERLAYS + "," + E2E_DIALOGUE + "," + group_blocks("choice-", "choice") + "]}"},
      // Click wait: the groups are "ui-0" and "ui-1" and take over the overlay items' places.
      {4, E2E_HEAD + group_blocks("ui-", "ui") + "," + E2E_DIALOGUE + "]}"},
  };
  const TextPage page = end_to_end_page();
  const std::vector<OverlayItem> overlays = end_to_end_overlays();
  for (const Case& c : cases) {
    // A new store for each case, so that both documents carry sequence 1 as E2E_HEAD expects.
    TextLayoutStore store;
    publish_text_layout(store, build_text_layout(page, TABLE, 640, 400, true, c.wait_kind, 0, overlays));
    std::uint64_t seq = 0;
    // Exactly the document plus its NUL, the smallest capacity that succeeds. The comparison below
    // reads up to that NUL.
    std::vector<char> buffer(c.expected.size() + 1, '#');
    EXPECT_EQ(copy_text_layout(store, &seq, buffer.data(), buffer.size()),
              static_cast<std::int32_t>(c.expected.size()));
    EXPECT_EQ(seq, 1u);
    EXPECT_EQ(std::string(buffer.data()), c.expected) << "wait kind " << int{c.wait_kind};
  }
}

}  // namespace
}  // namespace kovra
