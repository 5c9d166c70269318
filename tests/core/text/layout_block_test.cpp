// What enters a block list: cuts at character boundaries, cluster checks, the 64-block limit and
// replacement by id.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/text/layout_block.h"

namespace kovra {
namespace {

// Both are rejected as a box coordinate or size, in contrast to finite sizes below 1, which are
// widened.
constexpr float INF = std::numeric_limits<float>::infinity();
const float NaN = std::nanf("");

// The defaults give a valid 24 by 24 box at the origin, so a case that is about byte ranges needs
// to name only s and e.
LayoutCluster cl(std::uint32_t s, std::uint32_t e, float x = 0, float y = 0, float w = 24, float h = 24) {
  return {s, e, x, y, w, h};
}

// Starts from an empty list, so the result holds one block or none. Tests that index [0] without a
// size check rely on their input being recorded.
std::vector<LayoutBlock> record_one(std::string id, std::string text, std::vector<LayoutCluster> clusters) {
  std::vector<LayoutBlock> blocks;
  record_text_block(blocks, id, LayoutRole::UI, WritingMode::LTR, std::move(text), std::move(clusters));
  return blocks;
}

TEST(RecordTextBlock, KeepsOnlyValidClustersAndWidensSmallBoxes) {
  // "aあb": a 0..1, あ 1..4, b 4..5.
  const std::string text = "a\xE3\x81\x82" "b";
  struct Case {
    const char* name;
    LayoutCluster in;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"whole character", cl(1, 4, 1, 2), true},
      {"last byte", cl(4, 5), true},
      {"two characters", cl(0, 4), true},
      {"empty", cl(1, 1), false},
      {"reversed", cl(4, 1), false},
      {"past the text", cl(4, 6), false},
      {"start inside a character", cl(2, 4), false},
      {"end inside a character", cl(1, 3), false},
      {"x infinite", cl(0, 1, INF), false},
      {"y NaN", cl(0, 1, 0, NaN), false},
      {"w infinite", cl(0, 1, 0, 0, INF), false},
      {"h negative infinite", cl(0, 1, 0, 0, 24, -INF), false},
  };
  // Each candidate goes in beside a cluster that is valid, 0..1. The block is therefore recorded
  // even when the candidate is dropped, and the count of 2 or 1 shows which happened.
  for (const Case& c : cases) {
    const auto blocks = record_one("ui-0", text, {cl(0, 1, 9, 9), c.in});
    ASSERT_EQ(blocks.size(), 1u) << c.name;
    EXPECT_EQ(blocks[0].clusters.size(), c.kept ? 2u : 1u) << c.name;
  }

  // Width and height are raised to at least 1: 0.25 and -7 both become 1, while 1.5 and 30 stay. A
  // negative size is widened as long as it is finite, and a negative x is kept as it is.
  const auto widened = record_one("ui-0", text, {cl(0, 1, -3.5f, 2, 0.25f, -7), cl(1, 4, 5, 6, 1.5f, 30)});
  ASSERT_EQ(widened.size(), 1u);
  const std::vector<LayoutCluster> expected = {cl(0, 1, -3.5f, 2, 1, 1), cl(1, 4, 5, 6, 1.5f, 30)};
  EXPECT_EQ(widened[0].clusters, expected);
}

TEST(RecordTextBlock, RecordsNothingWithoutTextOrValidCluster) {
  EXPECT_TRUE(record_one("ui-0", "", {cl(0, 1)}).empty());
  EXPECT_TRUE(record_one("ui-0", "ab", {}).empty());
  // 0..3 runs past the two bytes of "ab" and 1..1 is empty, so no cluster is left and the block is
  // dropped with them.
  EXPECT_TRUE(record_one("ui-0", "ab", {cl(0, 3), cl(1, 1)}).empty());
}

TEST(RecordTextBlock, LooksAtTheFirst2048ClustersOnly) {
  std::vector<LayoutCluster> clusters;
  // Each cluster carries its index as x, so the last one kept can be told by its position: index
  // 2047 is the 2048th.
  for (std::uint32_t i = 0; i < 2049; ++i) clusters.push_back(cl(i, i + 1, static_cast<float>(i)));
  const auto blocks = record_one("ui-0", std::string(2049, 'x'), clusters);
  ASSERT_EQ(blocks.size(), 1u);
  ASSERT_EQ(blocks[0].clusters.size(), 2048u);
  EXPECT_EQ(blocks[0].clusters.back().x, 2047.0f);

  // Only a valid 2049th cluster: nothing of the first 2048 is valid, so no block.
  std::vector<LayoutCluster> late(2048, cl(1, 1));
  late.push_back(cl(0, 1));
  EXPECT_TRUE(record_one("ui-0", "xy", late).empty());
}

TEST(RecordTextBlock, CutsLongTextAtACharacterStart) {
  // 8190 ASCII bytes, then あ at 8190..8193 straddles the 8192-byte limit: the cut falls at 8190.
  const std::string text = std::string(8190, 'a') + "\xE3\x81\x82";
  // 8190..8193 is a whole character of the text passed in but lies past the cut, so clusters have
  // to be checked against the shortened text.
  const auto blocks = record_one("ui-0", text, {cl(0, 1), cl(8189, 8190), cl(8190, 8193)});
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].text, std::string(8190, 'a'));
  const std::vector<LayoutCluster> expected = {cl(0, 1), cl(8189, 8190)};
  EXPECT_EQ(blocks[0].clusters, expected);

  // With one-byte characters the cut falls exactly at 8192: 8191..8192 ends on it and stays,
  // 8192..8193 starts on it and goes.
  const auto ascii = record_one("ui-0", std::string(8200, 'b'), {cl(8191, 8192), cl(8192, 8193)});
  ASSERT_EQ(ascii.size(), 1u);
  EXPECT_EQ(ascii[0].text.size(), 8192u);
  EXPECT_EQ(ascii[0].clusters.size(), 1u);
}

TEST(RecordTextBlock, CutsLongIdsAtACharacterStart) {
  EXPECT_EQ(record_one(std::string(70, 'i'), "a", {cl(0, 1)})[0].id, std::string(64, 'i'));
  // あ at bytes 62..65 would be split by the 64-byte limit, so the id ends before it.
  const std::string id = std::string(62, 'i') + "\xE3\x81\x82" + "zz";
  EXPECT_EQ(record_one(id, "a", {cl(0, 1)})[0].id, std::string(62, 'i'));
}

TEST(RecordTextBlock, ReplacesBySameIdInPlaceAndStopsAt64Blocks) {
  std::vector<LayoutBlock> blocks;
  for (int i = 0; i < 64; ++i) {
    record_text_block(blocks, fmt::format("b{}", i), LayoutRole::UI, WritingMode::LTR, "x", {cl(0, 1)});
  }
  ASSERT_EQ(blocks.size(), 64u);

  record_text_block(blocks, "b64", LayoutRole::UI, WritingMode::LTR, "x", {cl(0, 1)});
  EXPECT_EQ(blocks.size(), 64u) << "a 65th id is not recorded";

  // The list is full here, yet a known id still gets through, because a replacement adds no block.
  // Text, cluster, mode and role all differ from the old b5, so the comparison below would show a
  // field left behind.
  record_text_block(blocks, "b5", LayoutRole::CHOICE, WritingMode::VERTICAL_RL, "yz", {cl(1, 2, 7, 8)});
  ASSERT_EQ(blocks.size(), 64u);
  const LayoutBlock expected{"b5", "yz", {cl(1, 2, 7, 8)}, WritingMode::VERTICAL_RL, LayoutRole::CHOICE};
  EXPECT_EQ(blocks[5], expected) << "an existing id is replaced where it stands";
  EXPECT_EQ(blocks[6].id, "b6");

  // A replacement that fails its checks leaves the old block alone.
  record_text_block(blocks, "b5", LayoutRole::UI, WritingMode::LTR, "q", {cl(0, 2)});
  // "q" has one byte, so 0..2 is no valid cluster and the call ends before it touches the list.
  EXPECT_EQ(blocks[5], expected);
}

}  // namespace
}  // namespace kovra
