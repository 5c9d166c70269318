#include "core/screen/palette_expand.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/expand_paths.h"

namespace kovra {
namespace {

using PaletteExpand = test::ExpandPathTest;

// Runs of every length class (short ones take the table, long ones the vector path with a
// remainder), starting at every offset within a vector's width, with one and two targets.
TEST_P(PaletteExpand, EveryIndexTakesItsEntryIntoBothTargets) {
  std::mt19937 rng(77);
  Palette32 palette;
  for (std::uint32_t& entry : palette) entry = rng() & 0x00FFFFFFu;
  std::vector<std::uint8_t> indices(4096 + 64);
  for (std::uint8_t& index : indices) index = static_cast<std::uint8_t>(rng());
  // Every one of the 256 entries, in order and reversed, at the start of a long run.
  for (int i = 0; i < 256; ++i) {
    indices[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    indices[static_cast<std::size_t>(256 + i)] = static_cast<std::uint8_t>(255 - i);
  }
  for (std::size_t n : {0, 1, 63, 64, 255, 256, 257, 511, 640, 4096}) {
    for (std::size_t offset : {0, 1, 17, 63}) {
      for (bool two : {false, true}) {
        SCOPED_TRACE(testing::Message() << "n " << n << ", offset " << offset << ", two " << two);
        std::vector<std::uint32_t> out(n + 2, 0xEE000000u), also(n + 2, 0xEE000000u);
        palette_expand(&indices[offset], &out[1], two ? &also[1] : nullptr, n, palette);
        std::vector<std::uint32_t> expected(n + 2, 0xEE000000u);
        for (std::size_t i = 0; i < n; ++i) expected[i + 1] = palette[indices[offset + i]];
        ASSERT_EQ(out, expected);
        ASSERT_EQ(also, two ? expected : std::vector<std::uint32_t>(n + 2, 0xEE000000u));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, PaletteExpand, testing::ValuesIn(test::expand_paths_here()), test::expand_path_case_name);

// The limit keeps the expansion at or below the chosen path and is lifted by the fastest one.
TEST(ExpandPathLimit, ChoosesTheFastestPathAtOrBelowIt) {
  for (const ExpandPath path : test::expand_paths_here()) {
    expand_path_limit(path);
    EXPECT_EQ(expand_path(), path);
  }
  expand_path_limit(ExpandPath::AVX512);
  EXPECT_EQ(expand_path(), expand_path_best());
  expand_path_limit(ExpandPath::PORTABLE);
  EXPECT_EQ(expand_path(), ExpandPath::PORTABLE);
  expand_path_limit(expand_path_best());
  EXPECT_EQ(expand_path(), expand_path_best());
}

}  // namespace
}  // namespace kovra
