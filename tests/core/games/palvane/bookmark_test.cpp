/*
 * Checks the byte layout of bookmark files and how the save and load functions use them. The
 * format tests encode and decode in memory, with sample_point(), counting_vars() and
 * sample_bytes() describing one bookmark as fields, as variables and as bytes. The file tests then
 * run the same data through an engine state: its save point and saved variables go to a bookmark,
 * while variables 80 and 81 and the seen flags go to the system file, palvane99.dat. Those files
 * sit in the working directory, since most of the states are built without a save root.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/engine/snapshot.h"
#include "core/games/game_registry.h"
#include "core/games/palvane/palvane_bookmark.h"
#include "palvane_fixture.h"

namespace kovra::test {
namespace {

Bytes8 read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_bytes(const std::filesystem::path& path, const Bytes8& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The multi-byte fields are built from distinct bytes, so a swapped byte order or two swapped
// fields would show: bg_no 0x0506 has to appear as 5, then 6.
ScenePoint sample_point() {
  ScenePoint p;
  p.scn_offset = 0x01020304;
  p.bg_no = 0x0506;
  p.character_no = {0x0708, 0x090A, 255};
  p.scn = 0x0B0C;
  p.blk = 0x0D0E;
  p.current_music = 0x11;
  p.bg_type = 1;
  return p;
}

// Each value equals its index and stays within 255, so it survives being stored in one byte.
PalvaneVars counting_vars() {
  PalvaneVars v{};
  for (std::size_t k = 0; k < v.size(); ++k) v[k] = static_cast<std::int32_t>(k);
  return v;
}

// An 18-byte head comes first: scn, blk, scn_offset, bg_no, the three character numbers, bg_type
// and current_music. One byte for each of the 256 variables follows, which makes 274 bytes.
Bytes8 sample_bytes() {
  Bytes8 b = {0x0B, 0x0C, 0x0D, 0x0E, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 255, 1, 0x11};
  for (int k = 0; k < 256; ++k) b.push_back(static_cast<std::uint8_t>(k));
  return b;
}

TEST(PalvaneBookmarkFormatTest, EncodeWritesTheBigEndianLayout) {
  EXPECT_EQ(encode_palvane_bookmark(sample_point(), counting_vars()), sample_bytes());
  // Values too wide for their place lose their high bits: scn 0x12345 is stored as 0x23 0x45,
  // music 0x1FF as 0xFF and variable 0x1FE as 0xFE.
  ScenePoint wide = sample_point();
  wide.scn = 0x12345;
  wide.current_music = 0x1FF;
  PalvaneVars vars{};
  vars[0] = 0x1FE;
  const Bytes8 b = encode_palvane_bookmark(wide, vars);
  EXPECT_EQ(b[0], 0x23);
  EXPECT_EQ(b[1], 0x45);
  EXPECT_EQ(b[17], 0xFF);
  EXPECT_EQ(b[18], 0xFE);
}

TEST(PalvaneBookmarkFormatTest, DecodeOfCompleteAndShortFiles) {
  ScenePoint p;
  PalvaneVars v{};
  decode_palvane_bookmark(sample_bytes(), p, v);
  EXPECT_EQ(p, sample_point());
  EXPECT_EQ(v, counting_vars());

  // All 274 bytes are present here, so the zeros are real values, and bg_type 0 is kept.
  decode_palvane_bookmark(Bytes8(274, 0), p, v);
  EXPECT_EQ(p, (ScenePoint{0, 0, {0, 0, 0}, 0, 0, 0, 0}));
  EXPECT_EQ(v, PalvaneVars{});

  decode_palvane_bookmark(Bytes8{0x05}, p, v);
  // Bytes past the end count as -1. The offset is -(2^24 + 2^16 + 2^8 + 1), the sum of four such
  // bytes at their places, while the 16-bit fields come out as plain -1, even scn, whose first
  // byte is there.
  EXPECT_EQ(p, (ScenePoint{-16843009, -1, {-1, -1, -1}, -1, -1, -1, 2}));
  PalvaneVars minus{};
  minus.fill(-1);
  EXPECT_EQ(v, minus);

  Bytes8 odd = sample_bytes();
  // A bg_type outside the known values becomes 2, just as a missing one does.
  odd[16] = 7;
  // Byte 4 is the top byte of scn_offset, so 0x80 sets the sign bit.
  odd[4] = 0x80;
  decode_palvane_bookmark(odd, p, v);
  EXPECT_EQ(p.bg_type, 2);
  EXPECT_EQ(p.scn_offset, static_cast<std::int32_t>(0x80020304u));
  EXPECT_LT(p.scn_offset, 0);
}

TEST(PalvaneBookmarkFormatTest, InspectSaveDescribesBookmarksAndTheSystemFile) {
  const auto bookmark = inspect_save(game_list(), "palvane3.dat", sample_bytes());
  ASSERT_TRUE(bookmark.has_value());
  EXPECT_TRUE(bookmark->complete);
  EXPECT_EQ(bookmark->slot, std::optional<std::int32_t>(3));
  EXPECT_EQ(bookmark->point, std::optional<ScenePoint>(sample_point()));
  // The system file is two variable bytes plus 339 seen bytes, 341 in all, and holds no scene
  // point.
  const auto system = inspect_save(game_list(), "palvane99.dat", Bytes8(341, 0));
  ASSERT_TRUE(system.has_value());
  EXPECT_TRUE(system->complete);
  EXPECT_FALSE(system->point.has_value());
}

class PalvaneBookmarkFilesTest : public PalvaneTest {};

TEST_F(PalvaneBookmarkFilesTest, PathsWithoutASaveRootAreInTheWorkingDirectory) {
  EngineState& s = build({});
  EXPECT_EQ(palvane_slot_path(s, 0).string(), "./palvane0.dat");
  EXPECT_EQ(palvane_slot_path(s, 4).string(), "./palvane4.dat");
  EXPECT_EQ(palvane_slot_path(s, 99).string(), "./palvane99.dat");
}

TEST_F(PalvaneBookmarkFilesTest, SystemFileReadsAndDefaults) {
  EngineState& s = build({});
  // Without a file the save state and the seen flags are reset, but variables 80 and 81 must keep
  // their values.
  game().vars[80] = 12;
  game().vars[81] = 13;
  game().seen[4] = 0xFF;
  s.save_point.scn = 40;
  game().savepoint_vars[9] = 9;
  load_palvane_system_file(s);  // no file yet
  EXPECT_EQ(s.save_point, (ScenePoint{0, 0, {255, 255, 255}, 0, 1, 0, 2}));
  EXPECT_EQ(game().savepoint_vars[9], 0);
  EXPECT_EQ(game().savepoint_vars[171], 3);
  EXPECT_EQ(game().savepoint_vars[173], 1);
  EXPECT_EQ(game().seen[4], 0u);
  EXPECT_EQ(game().vars[80], 12);
  EXPECT_EQ(game().vars[81], 13);

  // Two bytes fill just the two variables. The seen entries then read as missing, and -1 in an
  // unsigned entry sets all its bits.
  write_bytes("palvane99.dat", {7, 8});
  load_palvane_system_file(s);
  EXPECT_EQ(game().vars[80], 7);
  EXPECT_EQ(game().vars[81], 8);
  EXPECT_EQ(game().seen[0], 0xFFFFFFFFu);
  EXPECT_EQ(game().seen[338], 0xFFFFFFFFu);
}

TEST_F(PalvaneBookmarkFilesTest, SaveWritesTheSystemFileAndTheBookmark) {
  EngineState& s = build({});
  s.save_point = sample_point();
  game().savepoint_vars = counting_vars();
  game().vars[80] = 0x101;
  game().vars[81] = 2;
  game().seen[0] = 0x0F;
  game().seen[338] = 0x180;
  // Bookmark numbers count from one here but file names from zero, so number 2 lands in
  // palvane1.dat.
  save_palvane_bookmark(s, 2);
  EXPECT_EQ(read_bytes("palvane1.dat"), sample_bytes());
  Bytes8 system(341, 0);
  system[0] = 1;
  system[1] = 2;
  system[2] = 0x0F;
  // Entry 338 is the last byte, 2 + 338 = 340, and 0x180 is cut to 0x80.
  system[340] = 0x80;
  EXPECT_EQ(read_bytes("palvane99.dat"), system);

  // Clearing both first proves that the values come back from the file.
  s.save_point = ScenePoint{};
  game().savepoint_vars = PalvaneVars{};
  load_palvane_bookmark(s, 2);
  EXPECT_EQ(s.save_point, sample_point());
  EXPECT_EQ(game().savepoint_vars, counting_vars());

  load_palvane_bookmark(s, 5);  // missing: the new game's save state
  EXPECT_EQ(s.save_point.blk, 1);
  EXPECT_EQ(game().savepoint_vars[171], 3);
}

TEST_F(PalvaneBookmarkFilesTest, WriteFailureIsLoggedAndTimesOfMissingFilesAreZero) {
  EngineStartup startup = quick_startup();
  startup.save_root = "no_such_dir/deeper";
  EngineState& s = build({}, {}, startup);
  save_palvane_bookmark(s, 1);
  // The line carries the system's error text alone, not the path.
  EXPECT_EQ(logs.count(std::string("PalvaneSave: ") + std::strerror(ENOENT)), 2u);  // system file and bookmark

  logs.clear();
  EngineState& t = build({});
  // Times are indexed by the number in the file name, so this file fills entry 2.
  write_bytes("palvane2.dat", sample_bytes());
  palvane_read_bookmark_times(t);
  EXPECT_EQ(game().bookmark_times[0], 0);
  EXPECT_GT(game().bookmark_times[2], 1600000000);
  EXPECT_TRUE(logs.lines().empty());
}

}  // namespace
}  // namespace kovra::test
