/*
 * Checks the byte layout of a bookmark's scene head, with its offset stored highest byte first,
 * and how a head that ends early is read.
 */
#include "core/engine/bookmark_bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace kovra::test {
namespace {

ScenePoint sample_point() {
  ScenePoint p;
  p.scn = 0x1FE;  // only the low byte is stored
  p.blk = 3;
  p.scn_offset = 0x12345678;
  p.bg_type = 1;
  p.bg_no = 40;
  p.character_no = {7, 255, 9};
  return p;
}

TEST(BookmarkBytes, SceneHeadLayoutAndRoundTrip) {
  std::array<std::uint8_t, SCENE_HEAD_SIZE> head{};
  // A fill other than zero shows up any byte the writer skips, such as the 0 expected after the
  // picture number 40.
  head.fill(0xAA);
  write_scene_head(head, sample_point());
  EXPECT_EQ(head, (std::array<std::uint8_t, SCENE_HEAD_SIZE>{0xFE, 3, 0x12, 0x34, 0x56, 0x78, 1, 40, 0, 7, 255, 9}));
  ScenePoint back;
  read_scene_head(head, back);
  ScenePoint expected = sample_point();
  expected.scn = 0xFE;
  EXPECT_EQ(back, expected);
}

// Every truncation reads without fault; the missing bytes read -1, also inside the offset's sum.
TEST(BookmarkBytes, TruncatedHeadReadsMissingBytesAsMinusOne) {
  std::array<std::uint8_t, SCENE_HEAD_SIZE> head{};
  write_scene_head(head, sample_point());
  // Stops short of the full size, so the last character byte is missing in every round and always
  // reads -1.
  for (std::size_t n = 0; n < SCENE_HEAD_SIZE; ++n) {
    ScenePoint p;
    read_scene_head(std::span<const std::uint8_t>(head.data(), n), p);
    EXPECT_EQ(p.scn, n > 0 ? 0xFE : -1) << n;
    EXPECT_EQ(p.character_no[2], -1) << n;
    // The type is at index 6. When it is missing, its -1 is turned into type 2.
    EXPECT_EQ(p.bg_type, n > 6 ? 1 : 2) << n;
  }
  ScenePoint p;
  read_scene_head(std::span<const std::uint8_t>(head.data(), 4), p);
  // 0x12000000 + 0x340000 + 0xFFFFFFFF * 0x100 + 0xFFFFFFFF, modulo 2^32.
  EXPECT_EQ(p.scn_offset, 0x1233FEFF);
  EXPECT_EQ(read_scene_offset({}, 0), -0x1010101);  // 0xFEFEFEFF
}

TEST(BookmarkBytes, PictureTypeOfStoredByte) {
  // 0 and 1 stay as they are; the larger value and the -1 of a missing byte become 2.
  const std::array<std::pair<std::int32_t, std::uint8_t>, 5> cases = {{{0, 0}, {1, 1}, {2, 2}, {200, 2}, {-1, 2}}};
  for (const auto& [stored, type] : cases) EXPECT_EQ(stored_bg_type(stored), type) << stored;
}

}  // namespace
}  // namespace kovra::test
