/*
 * Checks the 232-byte Mirelo bookmark record, first as pure encoding and decoding and then through
 * save and load on disk. The sample builders supply a scene point, seen marks and flags together
 * with the bytes they must become, and most tests compare against that one set. Fields narrow to
 * bytes on the way out, so values outside 0..255 come back changed, and bytes absent from the end
 * of a record come back as -1. The file tests use a temporary save root, where siori_no picks the
 * file.
 */
#include "core/games/mirelo/mirelo_bookmark.h"

#include <gtest/gtest.h>

#include "core/engine/snapshot.h"
#include "core/games/game_registry.h"
#include "mirelo_fixture.h"
#include "support/temp_game_dir.h"

namespace kovra::test {
namespace {

ScenePoint sample_point() {
  ScenePoint p;
  p.scn = 17;
  p.blk = 4;
  // Four different bytes, so that a wrong byte order in the offset cannot pass unnoticed.
  p.scn_offset = 0x01020304;
  p.bg_type = 1;
  p.bg_no = 33;
  p.character_no = {0x21, 255, 0x9A};
  p.current_music = 12;
  return p;
}

MireloSeenFlags sample_marks() {
  MireloSeenFlags marks{};
  marks[0] = 3;
  marks[3] = 300;  // stored as 300 mod 256 = 44
  // Index 204 is the last mark; together with index 0 it pins both ends of the block.
  marks[204] = 9;
  return marks;
}

MireloFlags sample_flags() {
  MireloFlags flags{};
  flags[0] = 2;
  flags[1] = -1;  // stored as 255
  flags[13] = 7;
  return flags;
}

// The record written out by hand from the layout: scn, blk, the big-endian offset, bg_type, bg_no,
// a reserved 0, the three characters, 205 marks from 12, 14 flags from 217, the music at 231.
Bytes8 sample_bytes() {
  // 12 header bytes + 205 marks + 14 flags + 1 music byte = 232. Byte 8 keeps the 0 it gets here.
  Bytes8 b(232, 0);
  b[0] = 17;
  b[1] = 4;
  b[2] = 0x01;
  b[3] = 0x02;
  b[4] = 0x03;
  b[5] = 0x04;
  b[6] = 1;
  b[7] = 33;
  b[9] = 0x21;
  b[10] = 255;
  b[11] = 0x9A;
  b[12 + 0] = 3;
  b[12 + 3] = 44;
  b[12 + 204] = 9;
  b[217 + 0] = 2;
  b[217 + 1] = 255;
  b[217 + 13] = 7;
  b[231] = 12;
  return b;
}

TEST(MireloBookmarkTest, EncodesTheExactLayout) {
  EXPECT_EQ(encode_mirelo_bookmark(sample_point(), sample_marks(), sample_flags()), sample_bytes());
}

TEST(MireloBookmarkTest, DecodesEveryFieldAndReencodesToTheSameBytes) {
  Bytes8 bytes = sample_bytes();
  bytes[8] = 0x77;  // reserved: never read, written back as 0
  ScenePoint point;
  MireloSeenFlags marks{};
  MireloFlags flags{};
  decode_mirelo_bookmark(bytes, point, marks, flags);
  ScenePoint expected = sample_point();
  expected.character_no = {0x21, 255, 0x9A};
  EXPECT_EQ(point, expected);
  EXPECT_EQ(marks[3], 44);
  EXPECT_EQ(marks[204], 9);
  EXPECT_EQ(flags[1], 255);
  // Decoding skipped the 0x77, so the encoder can only write 0 here; the expected bytes must say
  // the same.
  bytes[8] = 0;
  EXPECT_EQ(encode_mirelo_bookmark(point, marks, flags), bytes);

  // Extra bytes are ignored.
  Bytes8 longer = sample_bytes();
  longer.resize(240, 0xEE);
  ScenePoint point2;
  decode_mirelo_bookmark(longer, point2, marks, flags);
  EXPECT_EQ(point2, expected);
}

// Decoding has no failure result: even empty input fills all the fields. A background kind of -1
// is neither 0 nor 1 and becomes 2.
TEST(MireloBookmarkTest, ShortFilesReadMissingBytesAsMinusOne) {
  ScenePoint point;
  MireloSeenFlags marks{};
  MireloFlags flags{};
  decode_mirelo_bookmark({}, point, marks, flags);
  EXPECT_EQ(point.scn, -1);
  EXPECT_EQ(point.blk, -1);
  EXPECT_EQ(point.scn_offset, -16843009);  // 0xFEFEFEFF: four -1 bytes in the weighted sum
  EXPECT_EQ(point.bg_type, 2);
  EXPECT_EQ(point.bg_no, -1);
  EXPECT_EQ(point.character_no, (std::array<std::int32_t, 3>{-1, -1, -1}));
  EXPECT_EQ(static_cast<std::uint32_t>(point.current_music), 4294967295u);
  for (std::int32_t m : marks) ASSERT_EQ(m, -1);
  for (std::int32_t f : flags) ASSERT_EQ(f, -1);

  // Seven bytes end just after the background kind, so the offset is whole and the kind is a real
  // 0, while the background number is already missing.
  const Bytes8 seven = {1, 2, 0x10, 0x20, 0x30, 0x40, 0};
  decode_mirelo_bookmark(seven, point, marks, flags);
  EXPECT_EQ(point.scn_offset, 0x10203040);
  EXPECT_EQ(point.bg_type, 0);
  EXPECT_EQ(point.bg_no, -1);

  const Bytes8 four = {1, 2, 0x12, 0x34};
  decode_mirelo_bookmark(four, point, marks, flags);
  // The two absent low bytes add -1 * 256 and -1 * 1, which is -257 in total.
  EXPECT_EQ(point.scn_offset, 0x12 * 16777216 + 0x34 * 65536 - 257);
}

TEST(MireloBookmarkTest, EveryTruncationReadsThePresentBytesAndMinusOneForTheRest) {
  const Bytes8 full = sample_bytes();
  for (std::size_t n = 0; n <= full.size(); ++n) {
    SCOPED_TRACE(n);
    // Models the rule under test: a byte inside the first n reads as itself, and one beyond them
    // as -1.
    const auto at = [&](std::size_t i) { return i < n ? std::int32_t{full[i]} : -1; };
    ScenePoint point;
    MireloSeenFlags marks{};
    MireloFlags flags{};
    decode_mirelo_bookmark(std::span(full.data(), n), point, marks, flags);
    EXPECT_EQ(point.scn, at(0));
    EXPECT_EQ(point.blk, at(1));
    EXPECT_EQ(point.bg_no, at(7));
    EXPECT_EQ(point.character_no[2], at(11));
    EXPECT_EQ(point.bg_type, n > 6 ? 1 : 2);
    EXPECT_EQ(marks[3], at(15));
    EXPECT_EQ(marks[204], at(216));
    EXPECT_EQ(flags[0], at(217));
    EXPECT_EQ(flags[13], at(230));
    EXPECT_EQ(point.current_music, at(231));
    // Shorter inputs mix real bytes with weighted -1 values in the offset, so the plain value
    // holds only once bytes 2 to 5 are all present.
    if (n >= 6) {
      EXPECT_EQ(point.scn_offset, 0x01020304);
    }
  }
}

TEST(MireloBookmarkTest, OffsetsAreSignedAndOddBackgroundKindsReadAsScene) {
  Bytes8 bytes(232, 0);
  // 0x80 as the top byte sets the sign bit, which makes the offset the lowest 32-bit value.
  bytes[2] = 0x80;
  bytes[6] = 7;
  ScenePoint point;
  MireloSeenFlags marks{};
  MireloFlags flags{};
  decode_mirelo_bookmark(bytes, point, marks, flags);
  EXPECT_EQ(point.scn_offset, -2147483648LL);
  EXPECT_EQ(point.bg_type, 2);
  // Kind 7 was read as 2 and is written as 2, so re-encoding does not restore an odd kind byte.
  EXPECT_EQ(encode_mirelo_bookmark(point, marks, flags)[6], 2);
}

TEST(MireloBookmarkTest, InspectSaveDescribesAMireloFile) {
  const auto inspected = inspect_save(game_list(), "mirelo2.dat", sample_bytes());
  ASSERT_TRUE(inspected.has_value());
  // The slot number can only come from the file name, since the record has no field for it.
  EXPECT_EQ(inspected->slot, 2);
  EXPECT_TRUE(inspected->complete);
  ASSERT_TRUE(inspected->point.has_value());
  EXPECT_EQ(inspected->point->scn, 17);
  EXPECT_EQ(inspected->point->scn_offset, 0x01020304);
}

// Runs the engine with its save root in a temporary directory. GoogleTest creates a new fixture
// object for each test, so files from one test do not reach the next.
class BookmarkFileTest : public MireloTest {
 protected:
  EngineState& with_root(const std::filesystem::path& root) {
    EngineStartup startup = quick_startup();
    startup.save_root = root.string();
    return build({}, startup);
  }
  TempGameDir dir;
};

TEST_F(BookmarkFileTest, SaveAndLoadRoundTripThroughTheSlotsFile) {
  EngineState& s = with_root(dir.path());
  game().siori_no = 3;
  s.save_point = sample_point();
  game().seen_flag = sample_marks();
  game().savepoint_flags = sample_flags();
  save_mirelo_bookmark(s);
  EXPECT_EQ(read_file_bytes(dir.path() / "mirelo3.dat"), sample_bytes());

  // Wipes what was saved so that matching values after the load must have come from the file.
  s.save_point = ScenePoint{};
  game().seen_flag.fill(0);
  game().savepoint_flags.fill(0);
  game().flags[4] = 6;
  load_mirelo_bookmark(s);
  EXPECT_EQ(s.save_point, sample_point());
  EXPECT_EQ(game().seen_flag[3], 44);
  EXPECT_EQ(game().savepoint_flags[1], 255);
  EXPECT_EQ(game().flags[4], 6);  // the live flags are not touched
}

// A missing file is not decoded as an empty record, which would give -1 throughout. Marks and
// saved flags go to 0 instead, apart from flag slot 1, which keeps its 5, and nothing is logged.
TEST_F(BookmarkFileTest, AMissingFileGivesTheFreshStateKeepingFlagSlotOne) {
  EngineState& s = with_root(dir.path());
  game().siori_no = 1;
  game().seen_flag.fill(5);
  game().savepoint_flags.fill(5);
  s.save_point = sample_point();
  load_mirelo_bookmark(s);
  EXPECT_EQ(s.save_point, mirelo_fresh_save_point());
  for (std::int32_t m : game().seen_flag) ASSERT_EQ(m, 0);
  EXPECT_EQ(game().savepoint_flags, (MireloFlags{0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(logs.lines().empty());

  // A directory in the file's place reads the same way.
  dir.make_dir("mirelo2.dat");
  game().siori_no = 2;
  s.save_point = sample_point();
  load_mirelo_bookmark(s);
  EXPECT_EQ(s.save_point, mirelo_fresh_save_point());
}

TEST_F(BookmarkFileTest, SlotZeroIsUsedBeforeAnyPickAndAFailedWriteOnlyLogs) {
  EngineState& s = with_root(dir.path());
  save_mirelo_bookmark(s);
  EXPECT_EQ(read_file_bytes(dir.path() / "mirelo0.dat").size(), 232u);

  // This save root does not exist, so the write fails. The save must return normally, leave the
  // save point as it was and add a single log line.
  EngineState& t = with_root(dir.path() / "missing");
  t.save_point = sample_point();
  save_mirelo_bookmark(t);
  ASSERT_EQ(logs.lines().size(), 1u);
  // rfind from position 0 tests for a prefix. The next check only asks for some text after it,
  // because the wording of the error is not fixed here.
  EXPECT_EQ(logs.lines()[0].text.rfind("MireloSave: ", 0), 0u);
  EXPECT_GT(logs.lines()[0].text.size(), std::string("MireloSave: ").size());
  EXPECT_EQ(t.save_point, sample_point());
}

}  // namespace
}  // namespace kovra::test
