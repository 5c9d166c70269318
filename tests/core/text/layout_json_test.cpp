// Writing the layout document: numbers with one decimal, string escaping, and the size budget.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/text/layout_json.h"

namespace kovra {
namespace {

TEST(LayoutJson, NumbersHaveExactlyOneDecimal) {
  struct Case {
    float v;
    const char* written;
    std::int32_t tenths;
  };
  const std::vector<Case> cases = {
      {16.0f, "16.0", 160},
      {640.0f, "640.0", 6400},
      {-2.5f, "-2.5", -25},
      {1.25f, "1.3", 13},
      {-1.25f, "-1.3", -13},
      {-0.04f, "0.0", 0},
      {-0.0f, "0.0", 0},
      {0.04f, "0.0", 0},
      {0.05f, "0.1", 1},
      {-0.05f, "-0.1", -1},
      {123456.7f, "123456.7", 1234567},
      {std::numeric_limits<float>::quiet_NaN(), "0.0", 0},
      {std::numeric_limits<float>::infinity(), "0.0", 0},
      {-std::numeric_limits<float>::infinity(), "0.0", 0},
      // Beyond the 32-bit range of tenths the value saturates rather than overflowing.
      {1e30f, "214748364.7", 2147483647},
      {-1e30f, "-214748364.8", -2147483647 - 1},
      {std::numeric_limits<float>::max(), "214748364.7", 2147483647},
  };
  for (const Case& c : cases) {
    std::string out;
    write_layout_number(out, c.v);
    EXPECT_EQ(out, c.written) << c.v;
    EXPECT_EQ(layout_tenths(c.v), c.tenths) << c.v;
  }
}

TEST(LayoutJson, StringsEscapeQuotesBackslashesAndControls) {
  struct Case {
    std::string in;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"", R"("")"},
      {"a\"b\\c/d", R"("a\"b\\c/d")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1b\x1f", 4), R"("\u0000\u0001\u001b\u001f")"},
      {"\x7f \xE3\x81\x82 \xF0\x9F\x98\x80", "\"\x7f \xE3\x81\x82 \xF0\x9F\x98\x80\""},
  };
  for (const Case& c : cases) {
    std::string out = "x";
    write_json_string(out, c.in);
    EXPECT_EQ(out, "x" + c.written);
  }
}

// A block with one cluster over its first byte, written out by hand.
std::string block_json(const std::string& id, const std::string& text) {
  return R"({"block_id":")" + id + R"(","role":"dialogue","writing_mode":"ltr","utf8_text":")" + text +
         R"(","clusters":[{"s":0,"e":1,"x":0.0,"y":0.0,"w":1.0,"h":1.0}]})";
}

LayoutBlock block(const std::string& id, std::size_t text_bytes) {
  return LayoutBlock{id, std::string(text_bytes, 'a'), {{0, 1, 0, 0, 1, 1}}, WritingMode::LTR,
                     LayoutRole::DIALOGUE};
}

const std::string HEAD = R"({"schema":1,"sequence":7,"canvas_width":640,"canvas_height":400,"blocks":[)";

TEST(LayoutJson, BlocksThatWouldPassTheBudgetAreLeftOutWithAllLaterOnes) {
  // 31 blocks of 8192 text bytes fill most of the budget; the 32nd is sized so that the document is
  // exactly the limit, and one byte more pushes it out (with the small block after it).
  std::vector<LayoutBlock> blocks;
  std::string body;
  for (int i = 0; i < 31; ++i) {
    const std::string id = fmt::format("b{}", 100 + i);
    blocks.push_back(block(id, 8192));
    if (i > 0) body += ",";
    body += block_json(id, std::string(8192, 'a'));
  }
  const std::size_t fixed = HEAD.size() + body.size() + 1 + block_json("b131", "").size() + 2;
  ASSERT_LT(fixed, LAYOUT_JSON_MAX_BYTES);
  const std::size_t fitting = LAYOUT_JSON_MAX_BYTES - fixed;
  ASSERT_LE(fitting, 8192u);

  blocks.push_back(block("b131", fitting));
  const std::string full = HEAD + body + "," + block_json("b131", std::string(fitting, 'a')) + "]}";
  ASSERT_EQ(full.size(), LAYOUT_JSON_MAX_BYTES);
  EXPECT_EQ(build_layout_json(7, 640, 400, blocks), full);

  blocks.back() = block("b131", fitting + 1);
  blocks.push_back(block("b132", 1));
  EXPECT_EQ(build_layout_json(7, 640, 400, blocks), HEAD + body + "]}");
}

TEST(LayoutJson, AtMost64BlocksAreWritten) {
  std::vector<LayoutBlock> blocks;
  std::string expected = HEAD;
  for (int i = 0; i < 65; ++i) {
    const std::string id = fmt::format("b{}", i);
    blocks.push_back(block(id, 1));
    if (i > 0 && i < 64) expected += ",";
    if (i < 64) expected += block_json(id, "a");
  }
  EXPECT_EQ(build_layout_json(7, 640, 400, blocks), expected + "]}");
  EXPECT_EQ(build_layout_json(7, 640, 400, {}), HEAD + "]}");
}

}  // namespace
}  // namespace kovra
