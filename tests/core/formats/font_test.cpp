/*
 * Checks the path from a two-byte character code to the bytes of its glyph. A font table is a list
 * of codes in glyph order, loaded from a file or from the built-in copy; build_font_map turns it
 * round, so that a code's position gives the glyph number, and glyph_bytes finds that glyph in a
 * glyph set read from an archive. Positions are worked out here a second time by jis_position, so
 * the map is not checked against its own arithmetic. Glyph number 0 means both the blank and no
 * glyph.
 */
#include "core/formats/font.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/font_writer.h"
#include "support/temp_game_dir.h"
#include "support/vuskpack_writer.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::GlyphPacking;
using test::write_font_table;

// Independent of the code under test: row * 94 + cell from the JIS row and cell (0x21..0x7E).
std::size_t jis_position(std::uint16_t code) {
  // Dropping the top bits makes A4A2 and 2422 the same: (0x24 - 0x21) * 94 + (0x22 - 0x21) = 283.
  // Both bytes must be at least 0x21 without the top bit; a lower row gives a negative number that
  // turns into a huge index.
  return static_cast<std::size_t>(((code >> 8) & 0x7F) - 0x21) * 94 + ((code & 0x7F) - 0x21);
}

std::uint16_t entry(std::span<const std::uint8_t> table, std::size_t j) {
  // The high byte comes first. The caller has to make sure that 2 * j + 1 lies inside the table.
  return static_cast<std::uint16_t>(table[2 * j] << 8 | table[2 * j + 1]);
}

// A table left in the working directory would be found by every later lookup, so the files a
// test puts there are removed afterwards.
class FontTableFiles : public testing::Test {
 protected:
  void TearDown() override {
    // GoogleTest runs this even when a test stops at a failed ASSERT, so a file is not left behind
    // for the next test.
    for (const fs::path& p : in_cwd_) fs::remove(p);
  }
  void write_in_cwd(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before a test loads it.
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    in_cwd_.push_back(name);
  }
  test::TempGameDir game_;
  // Refers into game_, which therefore has to be declared first.
  const fs::path& root_ = game_.path();
  std::vector<fs::path> in_cwd_;
};

TEST_F(FontTableFiles, BuiltInTableForEachGameNameWhenNoFileExists) {
  // Each size is two bytes an entry plus one closing byte, for example 1851 * 2 + 1 = 3703.
  const std::pair<const char*, std::size_t> cases[] = {
      {"mrqfont.tbl", 3703}, {"dvkfont.tbl", 4171}, {"yvfont.tbl", 5543}};
  for (const auto& [name, size] : cases) {
    SCOPED_TRACE(name);
    auto table = load_font_table(name, root_);
    ASSERT_TRUE(table.ok()) << table.error().message;
    EXPECT_EQ(table->size(), size);
    auto builtin = builtin_font_table(name);
    ASSERT_TRUE(builtin.has_value());
    EXPECT_TRUE(std::equal(table->begin(), table->end(), builtin->begin(), builtin->end()));
  }
}

TEST_F(FontTableFiles, FileInGameRootWinsOverBuiltIn) {
  // Three bytes that make no sensible table: loading returns a file as it is and does not check
  // its content.
  const std::vector<std::uint8_t> odd{'x', 'y', 'z'};
  game_.write("dvkfont.tbl", odd);
  auto table = load_font_table("dvkfont.tbl", root_);
  ASSERT_TRUE(table.ok());
  EXPECT_EQ(*table, odd);
}

TEST_F(FontTableFiles, FileInWorkingDirectoryWinsOverGameRoot) {
  // The two files differ in content and length, so the result shows which was read. The order is
  // working directory, game root, built-in copy.
  game_.write("mrqfont.tbl", std::vector<std::uint8_t>{1, 2});
  write_in_cwd("mrqfont.tbl", {3, 4, 5});
  auto table = load_font_table("mrqfont.tbl", root_);
  ASSERT_TRUE(table.ok());
  EXPECT_EQ(*table, (std::vector<std::uint8_t>{3, 4, 5}));
}

TEST_F(FontTableFiles, AbsentNonBuiltInNameGivesGameRootError) {
  // Only the exact names have a built-in copy: capitals, a trailing blank or a path do not.
  for (const char* name : {"DVKFONT.TBL", "dvkfont.tbl ", "other.tbl", "./yvfont.tbl"}) {
    SCOPED_TRACE(name);
    auto table = load_font_table(name, root_);
    ASSERT_FALSE(table.ok());
    // The kind is the system's error number. The message names the path in the game root, although
    // the working directory is tried as well.
    EXPECT_EQ(table.error().kind, ENOENT);
    EXPECT_NE(table.error().message.find((root_ / name).string()), std::string::npos)
        << table.error().message;
    EXPECT_FALSE(builtin_font_table(name).has_value());
  }
}

// What is expected of one built-in table. head is compared from entry 0 on without gaps; pinned
// names single entries further in, which may lie outside the usual code range.
struct BuiltinCase {
  const char* name;
  std::size_t entries;
  std::vector<std::uint16_t> head;              ///< entries 0.. as the games give them
  std::map<std::size_t, std::uint16_t> pinned;  ///< glyph number -> pair
};

std::vector<std::uint16_t> run(std::uint16_t first, std::uint16_t last) {
  std::vector<std::uint16_t> out;
  // The end is included. The counter is wider than 16 bits, so a last code of 0xFFFF would not
  // make it wrap and loop for ever.
  for (unsigned c = first; c <= last; ++c) out.push_back(static_cast<std::uint16_t>(c));
  return out;
}

std::vector<std::uint16_t> concat(std::initializer_list<std::vector<std::uint16_t>> parts) {
  std::vector<std::uint16_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<BuiltinCase> builtin_cases() {
  const auto start = run(0xA1A1, 0xA1A1);
  const auto square = run(0xA2A3, 0xA2A3);
  const auto capitals = run(0xA3C1, 0xA3DA);
  const auto digits = run(0xA3B0, 0xA3B9);
  const auto hiragana = run(0xA4A2, 0xA4F3);
  // The palvane blanks at 144 fall inside the hiragana, which starts at 64.
  const auto hiragana_to_143 = run(0xA4A2, 0xA4A2 + 143 - 64);
  // The numbers follow from the lengths of the runs. For yvfont.tbl 1 + 1 + 26 + 26 + 10 = 64
  // entries come before the hiragana, and 80 of those fill 64 to 143, right up to the pinned entry
  // 144.
  return {
      {"mrqfont.tbl", 1851, concat({start, square, hiragana}), {{99, 0x213F}, {104, 0x6372}}},
      {"dvkfont.tbl", 2085, concat({start, square, capitals, digits, hiragana}),
       {{209, 0x213F}, {227, 0x6372}}},
      {"yvfont.tbl", 2771,
       concat({start, square, capitals, run(0xA3E1, 0xA3FA), digits, hiragana_to_143}),
       {{144, 0x2020}, {2712, 0xA1BF}}},
  };
}

TEST(BuiltinFontTables, ShapeFirstEntriesAndSpecialPairs) {
  for (const BuiltinCase& c : builtin_cases()) {
    SCOPED_TRACE(c.name);
    auto table = builtin_font_table(c.name);
    ASSERT_TRUE(table.has_value());
    // The closing newline makes the length odd. build_font_map leaves out an odd last byte, so it
    // does not become an entry.
    ASSERT_EQ(table->size(), c.entries * 2 + 1);
    EXPECT_EQ(table->back(), '\n');
    for (std::size_t j = 0; j < c.head.size(); ++j) EXPECT_EQ(entry(*table, j), c.head[j]) << j;
    for (const auto& [j, pair] : c.pinned) EXPECT_EQ(entry(*table, j), pair) << j;
  }
}

TEST(BuiltinFontTables, EveryOtherEntryIsADistinctEucCode) {
  for (const BuiltinCase& c : builtin_cases()) {
    SCOPED_TRACE(c.name);
    auto table = *builtin_font_table(c.name);
    std::set<std::uint16_t> seen;
    for (std::size_t j = 0; j < c.entries; ++j) {
      const std::uint16_t code = entry(table, j);
      // Stands before the check for pinned entries, so those have to be distinct as well; they are
      // excused from the range check alone.
      EXPECT_TRUE(seen.insert(code).second) << "repeated code at " << j;
      if (c.pinned.count(j) != 0) continue;
      EXPECT_TRUE(code >> 8 >= 0xA1 && code >> 8 <= 0xFE && (code & 0xFF) >= 0xA1 &&
                  (code & 0xFF) <= 0xFE)
          << "entry " << j << " = " << std::hex << code;
    }
  }
}

TEST(BuiltinFontTables, MapOfEachBuiltInGivesEveryEntryItsOwnNumber) {
  for (const BuiltinCase& c : builtin_cases()) {
    SCOPED_TRACE(c.name);
    auto table = *builtin_font_table(c.name);
    const FontMap map = build_font_map(table);
    // Starts at 1 because a 0 in the map can also mean that no glyph is there, so finding entry 0
    // would prove nothing.
    for (std::size_t j = 1; j < c.entries; ++j) {
      // Setting both top bits brings pairs such as 213F to the EUC form A1BF, and leaves codes
      // already in that form unchanged.
      const std::uint16_t code = entry(table, j) | 0x8080;
      // Has to come before jis_position: 2020 is below the first row and cell, and its position
      // would be an index far outside the map.
      if ((code & 0x7F7F) < 0x2121) continue;  // the palvane blanks have no position
      EXPECT_EQ(map[jis_position(code)], j) << std::hex << code;
    }
  }
}

TEST(BuiltinFontTables, AsciiPairsTakeTheirPositions) {
  // The tables hold 213F and 6372 for some of these glyphs, yet the lookups use A1BF and E3F2.
  // Without the top bits they are the same codes, so both the map and glyph_for_code have to find
  // them.
  const struct {
    const char* name;
    std::uint16_t code;
    std::uint16_t glyph;
  } cases[] = {
      {"mrqfont.tbl", 0xA1BF, 99},  {"mrqfont.tbl", 0xE3F2, 104}, {"dvkfont.tbl", 0xA1BF, 209},
      {"dvkfont.tbl", 0xE3F2, 227}, {"yvfont.tbl", 0xA1BF, 2712}, {"mrqfont.tbl", 0xA1A1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FontMap map = build_font_map(*builtin_font_table(c.name));
    EXPECT_EQ(map[jis_position(c.code)], c.glyph) << std::hex << c.code;
    EXPECT_EQ(glyph_for_code(map, c.code >> 8, c.code & 0xFF), c.glyph);
  }
}

TEST(FontMap, BuildFromTable) {
  // The positions come from row * 94 + cell: B0A1 is 15 * 94 + 0 = 1410, and FEFE is 93 * 94 + 93
  // = 8835, the last one. FEFF would be 8836 and is dropped. With a repeated code the higher entry
  // number stays.
  const struct {
    const char* what;
    std::vector<std::uint8_t> table;
    std::map<std::size_t, std::uint16_t> expected;  ///< every other position 0
  } cases[] = {
      {"entry 5 is A4A2",
       write_font_table({0xA1A1, 0xA1A2, 0xA1A3, 0xA1A4, 0xA1A5, 0xA4A2}),
       {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {283, 5}}},
      // A lone A4 read as a pair with 0 would land at 249.
      {"odd last byte ignored",
       {0xA1, 0xA1, 0xA1, 0xA2, 0xA1, 0xA3, 0xA1, 0xA4, 0xA1, 0xA5, 0xA4},
       {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
      {"later entry wins", write_font_table({0xA1A1, 0xA4A2, 0xB0A1, 0xA4A2}),
       {{283, 3}, {1410, 2}}},
      {"ascii pair at the position of A1BF", write_font_table({0xA1A1, 0x213F}), {{30, 1}}},
      {"blanks have no position", write_font_table({0xA1A1, 0x2020, 0x2121}), {{0, 2}}},
      {"last position", write_font_table({0xA1A1, 0xFEFE}), {{8835, 1}}},
      {"beyond the last position", write_font_table({0xA1A1, 0xFEFF, 0xFFFF}), {}},
      {"empty table", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const FontMap map = build_font_map(c.table);
    FontMap expected{};
    for (const auto& [k, v] : c.expected) expected[k] = v;
    // Goes through the whole map, so an entry written to a wrong position is found as well as one
    // that is missing.
    for (std::size_t k = 0; k < FONT_MAP_SIZE; ++k) EXPECT_EQ(map[k], expected[k]) << "position " << k;
  }
}

TEST(FontMap, GlyphNumbersAreKeptToSixteenBits) {
  std::vector<std::uint16_t> codes(65538, 0xA1A1);
  // Entry 65537 is 0x10001, which leaves 1 when cut to sixteen bits.
  codes[65537] = 0xA4A2;
  EXPECT_EQ(build_font_map(write_font_table(codes))[283], 1);
}

TEST(FontMap, GlyphForCode) {
  FontMap map{};
  map[0] = 7;
  map[283] = 5;
  map[8835] = 9;
  // The two ends differ: a code below A1A1 gives the glyph of entry 0, while a code past the last
  // position gives 0. Entry 0 holds 7 here to tell these apart, although a map built from a table
  // that starts with the blank has 0 there.
  const struct {
    std::uint8_t c0, c1;
    std::uint16_t glyph;
  } cases[] = {
      {0xA1, 0xA1, 7},  // entry 0 itself
      {0x21, 0x21, 7},  // top bits are ignored
      {0x21, 0x20, 7},  // below A1A1: entry 0
      {0x00, 0x00, 7},  {0x80, 0xFF, 7},
      {0xA1, 0xA2, 0},  // a position without glyph
      {0xA4, 0xA2, 5},  {0x24, 0xA2, 5},
      {0xFE, 0xFE, 9},  // last position
      {0xFE, 0xFF, 0},  // one past the map
      {0xFF, 0xFF, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(glyph_for_code(map, c.c0, c.c1), c.glyph) << std::hex << int(c.c0) << ' ' << int(c.c1);
  }
}

TEST(GlyphSet, GlyphBytesRunFromTheGlyphToTheEndOfTheSet) {
  // Three glyphs of 72 bytes, which is 24 * 24 pixels at one bit each. Numbers start at 1, so
  // glyph 3 begins at 2 * 72 = 144 and has the last 72 bytes, while glyph 1 runs on through all
  // 216.
  GlyphSet set(3 * 72);
  for (std::size_t i = 0; i < set.size(); ++i) set[i] = static_cast<std::uint8_t>(i);
  // One whole glyph and the first 28 bytes of a second.
  GlyphSet short_set(100, 0xAA);
  const struct {
    const GlyphSet* set;
    std::uint32_t g;
    std::size_t offset;  ///< expected first byte's offset
    std::size_t size;
  } cases[] = {
      {&set, 1, 0, 216},     {&set, 3, 144, 72},     {&set, 4, 0, 0},
      {&set, 5, 0, 0},       {&set, 0, 0, 0},        {&set, 0xFFFFFFFF, 0, 0},
      {&short_set, 2, 72, 28},  // a glyph cut short by the end of the set
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.g);
    auto bytes = glyph_bytes(*c.set, c.g);
    ASSERT_EQ(bytes.size(), c.size);
    // An empty result has no first byte, so its pointer is left unchecked.
    if (c.size != 0) {
      // Comparing addresses shows that the result is a view into the set, which must therefore
      // outlive it.
      EXPECT_EQ(bytes.data(), c.set->data() + c.offset);
    }
  }
}

TEST(GlyphWriter, PixelsLandInTheirLayoutByte) {
  std::vector<std::string> picture(24, std::string(24, '.'));
  picture[0][0] = '#';
  picture[1][9] = '#';
  picture[23][23] = '#';
  // In strips the cell is cut into three columns, each 8 pixels wide and 24 bytes long, with the
  // leftmost pixel in the top bit. The pixel at x 9, y 1 is the second of strip 1, so it is bit
  // 0x40 of byte 24 + 1.
  test::GlyphBitmap strips{};
  strips[0] = 0x80;
  strips[24 + 1] = 0x40;
  strips[48 + 23] = 0x01;
  // In rows each line takes three bytes in a run, so the same pixel lies in byte 3 + 1 and the
  // last one in byte 23 * 3 + 2 = 71.
  test::GlyphBitmap rows{};
  rows[0] = 0x80;
  rows[3 + 1] = 0x40;
  rows[69 + 2] = 0x01;
  EXPECT_EQ(test::write_glyph(picture, GlyphPacking::strips), strips);
  EXPECT_EQ(test::write_glyph(picture, GlyphPacking::rows), rows);
}

// Three glyphs: a frame, a diagonal and an empty cell.
std::vector<std::vector<std::string>> glyph_pictures() {
  std::vector<std::string> frame(24, "#" + std::string(22, '.') + "#");
  frame.front() = frame.back() = std::string(24, '#');
  std::vector<std::string> diagonal(24, std::string(24, '.'));
  for (std::size_t i = 0; i < 24; ++i) diagonal[i][i] = '#';
  return {frame, diagonal, std::vector<std::string>(24, std::string(24, '.'))};
}

// The glyph set among eleven other entries, so that the archive's key can be found.
std::vector<test::PackFile> archive_with(const std::string& glyph_name, const GlyphSet& glyphs) {
  std::vector<test::PackFile> files;
  for (std::uint8_t i = 0; i < 11; ++i) {
    // Each filler has its own length, 40 to 50 bytes, and its own byte value.
    files.push_back({"FILE" + std::to_string(i) + ".DAT", std::vector<std::uint8_t>(40u + i, i)});
  }
  // Put in the middle, at index 4, so the glyph set has to be found by its name and not by being
  // first or last.
  files.insert(files.begin() + 4, {glyph_name, glyphs});
  return files;
}

TEST(GlyphSetArchive, GlyphByNumberHasItsStoredBytes) {
  const auto pictures = glyph_pictures();
  // Reading does not depend on the packing: the bytes have to come back as stored in either
  // layout, and under different keys.
  const struct {
    GlyphPacking packing;
    std::uint32_t seed;
  } cases[] = {{GlyphPacking::strips, 1}, {GlyphPacking::rows, 2}, {GlyphPacking::strips, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seed);
    const GlyphSet stored = test::write_glyph_set(pictures, c.packing);
    // The archive is opened from its bytes alone; the key it was built with is not passed on.
    auto pack = vuskpack_open(
        FileData(test::build_vuskpack(archive_with("KNJ_ALL.KNJ", stored), test::random_vusk_key(c.seed))));
    ASSERT_TRUE(pack.ok()) << pack.error().message;
    const auto set = read_glyph_set(*pack);
    ASSERT_TRUE(set.has_value());
    EXPECT_EQ(*set, stored);
    for (std::uint32_t g = 1; g <= pictures.size(); ++g) {
      const auto bytes = glyph_bytes(*set, g);
      // The bytes run on to the end of the set, so just the last glyph has exactly GLYPH_BYTES.
      // The comparison below reads as many bytes as the expected glyph has and needs at least that
      // many here.
      ASSERT_GE(bytes.size(), GLYPH_BYTES);
      const test::GlyphBitmap expected = test::write_glyph(pictures[g - 1], c.packing);
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin())) << "glyph " << g;
    }
  }
}

TEST(GlyphSetArchive, NoGlyphEntryGivesNone) {
  auto pack = vuskpack_open(FileData(test::build_vuskpack(
      archive_with("KNJ_ALL.DAT", test::write_glyph_set(glyph_pictures(), GlyphPacking::rows)),
      test::random_vusk_key(4))));
  ASSERT_TRUE(pack.ok()) << pack.error().message;
  // The archive itself opens, and the glyph bytes are in it under another extension. A missing
  // glyph set is thus an empty result and not an error.
  EXPECT_FALSE(read_glyph_set(*pack).has_value());
}

}  // namespace
}  // namespace kovra
