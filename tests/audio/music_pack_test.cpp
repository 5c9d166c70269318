/*
 * Checks three layers of music pack support: parsing the entry table from bytes or from a file,
 * choosing an entry for a track number, and reading one entry's data as if it were a file of its
 * own. The packs are built in memory and then changed at chosen bytes or cut short. Table reading
 * has two kinds of failure that the tests keep apart: an error when the file is missing or ends
 * inside the table, and an empty optional when the bytes are there but the table is refused. The
 * picking tests need only lists of names, and the reader tests run over a plain 16-byte file.
 */
#include "audio/music_pack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/audio/music_pack_writer.h"
#include "support/temp_game_dir.h"

namespace kovra {
namespace {

using test::build_music_pack;
using test::pack_entry_at;
using test::PackFile;
using test::put_u32le;

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// The upper-case name shows that parsing lowercases, and the empty third entry starts at 140,
// exactly the size of the whole pack, which must still count as inside it.
std::vector<std::uint8_t> three_entry_pack() {
  const std::vector<PackFile> files = {
      {"mus00.ogg", bytes_of("first")}, {"MUS01.OGG", bytes_of("second!")}, {"x", {}}};
  return build_music_pack(files);
}

TEST(MusicPackTable, ParsesNamesOffsetsAndLengths) {
  const auto pack = three_entry_pack();
  // Header 8 + 3 entries of 40 = 128: data follows in table order.
  const std::vector<MusicPackEntry> expected = {
      {"mus00.ogg", 128, 5}, {"mus01.ogg", 133, 7}, {"x", 140, 0}};
  EXPECT_EQ(parse_music_pack_table(pack, pack.size()), expected);
}

TEST(MusicPackTable, NamesAreStoredComplemented) {
  std::vector<std::uint8_t> pack = build_music_pack(std::vector<PackFile>{{"", {}}});
  // The 40-byte entry holds the name in its first 32 bytes, so writing here leaves the offset and
  // length fields after it alone.
  const std::size_t at = pack_entry_at(0);
  // 0x92 is the complement of 'm'; 0xFF stands for a zero byte inside the name; 0 ends it.
  const std::uint8_t stored[] = {0x92, 0xFF, 0xBE, 0x00, 0x92};
  // Besides the complement, this covers the lowercasing (0xBE is the complement of 'A', expected
  // back as 'a') and the end mark: the 0x92 after the zero must not show up in the name.
  std::copy(std::begin(stored), std::end(stored), pack.begin() + static_cast<long>(at));
  auto table = parse_music_pack_table(pack, pack.size());
  ASSERT_TRUE(table.has_value());
  // The length is given because a string built from the literal alone would stop at the zero byte
  // inside it.
  EXPECT_EQ((*table)[0].name, std::string("m\0a", 3));

  // All 32 bytes used: the name runs to the end of its field.
  std::fill_n(pack.begin() + static_cast<long>(at), 32, static_cast<std::uint8_t>(~'a' & 0xFF));
  table = parse_music_pack_table(pack, pack.size());
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ((*table)[0].name, std::string(32, 'a'));
}

TEST(MusicPackTable, RefusesBrokenTables) {
  const auto good = three_entry_pack();
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    // Kept apart from the bytes so that a case can claim a smaller file while the table itself
    // stays whole: with 139 instead of 140, the second entry (133 + 7) ends one byte too far.
    std::uint64_t file_size;
  };
  // Each case changes its own copy of the good pack, so the damage of one never reaches another.
  auto with = [&](auto change) {
    auto b = good;
    change(b);
    return b;
  };
  // The 64-bit case sets the first length to 0xFFFFFFFF: 128 plus that wraps to 127 in 32 bits,
  // which would look like a valid end below 140. In the UTF-8 case the name decodes to 0xC3, which
  // must be followed by a continuation byte, but a letter follows.
  const std::vector<Case> cases = {
      {"wrong magic", with([](auto& b) { b[2] = 'X'; }), good.size()},
      {"count 0", with([](auto& b) { put_u32le(b, 4, 0); }), good.size()},
      {"count 4097", with([](auto& b) {
         put_u32le(b, 4, 4097);
         b.resize(8 + 4097 * 40);
       }), 8 + 4097 * 40},
      {"count above the entries present", with([](auto& b) { put_u32le(b, 4, 4); }), good.size()},
      {"entry one byte past the end", good, good.size() - 1},
      {"offset + length past the end in 64 bits",
       with([](auto& b) { put_u32le(b, pack_entry_at(0) + 36, 0xFFFFFFFF); }), good.size()},
      {"name not UTF-8", with([](auto& b) { b[pack_entry_at(1)] = static_cast<std::uint8_t>(~0xC3 & 0xFF); }),
       good.size()},
      {"shorter than the header", {0x4C, 0x41, 0x43}, 3},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(parse_music_pack_table(c.bytes, c.file_size).has_value()) << c.what;
  }
  // A count of exactly 4096 is allowed when the table is there.
  auto full = with([](auto& b) {
    put_u32le(b, 4, 4096);
    // Left in place, the 12 data bytes would become the start of entry 3's name. The complement of
    // 'f' (0x66) is 0x99, which cannot begin a UTF-8 character, so the table would be refused for
    // a reason that has nothing to do with its count.
    b.resize(pack_entry_at(3));  // the entries' data goes; zero entries follow
    b.resize(8 + 4096 * 40);
  });
  EXPECT_TRUE(parse_music_pack_table(full, full.size()).has_value());
}

TEST(MusicPackTable, EveryTruncationOfTheFileIsRefusedOrAnError) {
  test::TempGameDir dir;
  const auto pack = three_entry_pack();
  // One past the last entry, 8 + 3 * 40 = 128: below this size the table itself is cut, from here
  // on only the data is.
  const std::size_t table_end = pack_entry_at(3);
  for (std::size_t size = 0; size < pack.size(); ++size) {
    const auto path = dir.write("BGMFILE.PAK", std::span(pack).first(size));
    auto read = read_music_pack_table(path);
    if (size < table_end) {
      ASSERT_FALSE(read.ok()) << size;
      EXPECT_EQ(read.error().kind, SourceErrorKind::UnexpectedEof) << size;
      EXPECT_EQ(read.error().text, "unexpected end of file");
    } else {
      ASSERT_TRUE(read.ok()) << size;
      EXPECT_FALSE(read->has_value()) << size;  // an entry now reaches past the end
    }
  }
  const auto path = dir.write("BGMFILE.PAK", pack);
  // Only the full 140 bytes hold the end of the second entry, so this is the first size at which
  // the table is accepted.
  auto read = read_music_pack_table(path);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->value().size(), 3u);
}

TEST(MusicPackTable, ReadsAtMostTheLimitOfATooLargeCount) {
  test::TempGameDir dir;
  auto pack = three_entry_pack();
  // A table of 100000 entries would take 4000008 bytes, far more than either file below has.
  put_u32le(pack, 4, 100000);
  auto short_file = read_music_pack_table(dir.write("a.pak", pack));
  ASSERT_FALSE(short_file.ok());
  EXPECT_EQ(short_file.error().kind, SourceErrorKind::UnexpectedEof);

  // Room for exactly 4096 entries. The read now succeeds, so it did not ask for the bytes of all
  // 100000, and the count is then refused by the parser as an empty optional, not as an error.
  pack.resize(8 + 4096 * 40);
  auto long_enough = read_music_pack_table(dir.write("b.pak", pack));
  ASSERT_TRUE(long_enough.ok());
  EXPECT_FALSE(long_enough->has_value());

  auto missing = read_music_pack_table(dir.path() / "none.pak");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text, "No such file or directory");
}

TEST(MusicPackEntryNumber, AcceptsOnlySignedDecimalBetweenMusAndOgg) {
  struct Case {
    const char* name;
    std::optional<std::int32_t> number;
  };
  // Leading zeros and one sign are accepted, and the number must fit 32 bits: 2147483647 does,
  // 2147483648 does not. The smallest value is written as a subtraction because the literal
  // 2147483648 does not fit an int.
  const std::vector<Case> cases = {
      {"mus00.ogg", 0},         {"mus7.ogg", 7},           {"mus123.ogg", 123},
      {"mus-1.ogg", -1},        {"mus+5.ogg", 5},          {"mus2147483647.ogg", 2147483647},
      {"mus-2147483648.ogg", -2147483647 - 1},             {"mus2147483648.ogg", std::nullopt},
      {"mus.ogg", std::nullopt}, {"mus+.ogg", std::nullopt}, {"mus-.ogg", std::nullopt},
      {"mus1a.ogg", std::nullopt}, {"mus 1.ogg", std::nullopt}, {"mus+-1.ogg", std::nullopt},
      {"mus01.mp3", std::nullopt}, {"xmus01.ogg", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(mus_entry_number(c.name), c.number) << c.name;
}

TEST(MusicPackPick, MapsTrackNumbersToEntries) {
  const std::vector<std::string> names = {"mus00.ogg", "mus01.ogg", "mus02.ogg", "mus03.ogg",
                                          "mus04.ogg", "mus05.ogg", "mus99.ogg"};
  struct Case {
    std::int32_t track;
    std::optional<std::size_t> index;
  };
  // Track n asks for number n - 2, so track 2 plays mus00.ogg. The highest number here is 5, as
  // mus99.ogg is left out of that search: track 8 (number 6) is one past it and gets mus99.ogg,
  // while track 9 (number 7) gets nothing.
  const std::vector<Case> cases = {{2, 0}, {3, 1}, {7, 5}, {8, 6}, {9, std::nullopt},
                                   {1, std::nullopt}, {0, std::nullopt}, {-5, std::nullopt},
                                   {101, 6}};
  // Track 101 asks for mus99.ogg by name: the exact name wins before the "one past" rule.
  for (const Case& c : cases) EXPECT_EQ(pick_bgm_pak_entry(names, c.track), c.index) << c.track;
}

TEST(MusicPackPick, OnePastTheHighestNumberPlaysMus99) {
  struct Case {
    std::vector<std::string> names;
    std::int32_t track;
    std::optional<std::size_t> index;
  };
  const std::vector<Case> cases = {
      // mus-1 is the highest number: track 2 (number 0) is one past it.
      {{"mus-1.ogg", "mus99.ogg"}, 2, 1},
      // Three digits: track 102 plays mus100.ogg.
      {{"mus100.ogg"}, 102, 0},
      // No mus99.ogg: nothing plays.
      {{"mus00.ogg", "mus01.ogg"}, 4, std::nullopt},
      // Only mus99 and names without a number: no highest number.
      {{"mus99.ogg", "mus.ogg", "intro.ogg"}, 2, std::nullopt},
      // The first of two equal names is taken.
      {{"mus00.ogg", "mus99.ogg", "mus99.ogg"}, 3, 1},
      // The highest number is the largest 32-bit value: one past it cannot be a track number.
      {{"mus2147483647.ogg", "mus99.ogg"}, 2147483647, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(pick_bgm_pak_entry(c.names, c.track), c.index) << c.track;
}

// Sets a 6-byte entry in the middle of a longer file, with bytes on both sides, so a read or seek
// that leaves the entry returns characters other than "456789".
class PackEntryReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto path = dir_.write("p.bin", bytes_of("0123456789ABCDEF"));
    auto file = FileByteSource::open(path);
    ASSERT_TRUE(file.ok());
    // The file is handed over already standing on the entry's first byte. A failed assertion here
    // leaves reader_ null, but GoogleTest then skips the test body.
    ASSERT_TRUE((*file)->seek(SeekFrom::Start, 4).ok());
    reader_ = std::make_unique<PackEntryReader>(std::move(*file), 4, 6);  // "456789"
  }

  // Reads from the current position to the end, where a read returns 0. The 4-byte buffer is
  // smaller than the entry, so reading it all takes several calls and the last one has to be cut
  // at the entry's end. A failed read also returns, as otherwise the loop would not stop.
  std::string read_all() {
    std::string out;
    std::uint8_t buf[4];
    for (;;) {
      auto got = reader_->read(buf);
      EXPECT_TRUE(got.ok());
      if (!got.ok() || *got == 0) return out;
      out.append(reinterpret_cast<const char*>(buf), *got);
    }
  }

  // Declared before reader_, so it is destroyed after it and the reader goes first.
  test::TempGameDir dir_;
  std::unique_ptr<PackEntryReader> reader_;
};

TEST_F(PackEntryReaderTest, ReadsOnlyTheEntry) {
  EXPECT_EQ(read_all(), "456789");
  EXPECT_EQ(read_all(), "");
  EXPECT_EQ(reader_->byte_length(), 6u);
  EXPECT_TRUE(reader_->seekable());
}

TEST_F(PackEntryReaderTest, SeeksStayInsideTheEntry) {
  struct Case {
    SeekFrom from;
    std::int64_t offset;
    std::uint64_t position;
    const char* rest;
  };
  // Positions count from the entry's start, not the file's. Targets past the end stop at 6, even
  // for End plus INT64_MAX, where a plain signed sum would overflow. No case uses Current, since
  // read_all() leaves the position at the end each time.
  const std::vector<Case> cases = {
      {SeekFrom::Start, 2, 2, "6789"},   {SeekFrom::Start, 100, 6, ""},
      {SeekFrom::End, 0, 6, ""},         {SeekFrom::End, -6, 0, "456789"},
      {SeekFrom::End, -1, 5, "9"},       {SeekFrom::End, INT64_MAX, 6, ""},
  };
  for (const Case& c : cases) {
    auto moved = reader_->seek(c.from, c.offset);
    ASSERT_TRUE(moved.ok()) << c.offset;
    EXPECT_EQ(*moved, c.position);
    EXPECT_EQ(read_all(), c.rest) << c.offset;
  }
  // From 3, two back is 1, so the rest begins with the '5'.
  ASSERT_TRUE(reader_->seek(SeekFrom::Start, 3).ok());
  auto back = reader_->seek(SeekFrom::Current, -2);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, 1u);
  EXPECT_EQ(read_all(), "56789");
}

TEST_F(PackEntryReaderTest, SeekBeforeTheStartFailsAndMovesNothing) {
  const std::vector<std::pair<SeekFrom, std::int64_t>> cases = {
      {SeekFrom::Current, -1}, {SeekFrom::End, -7}, {SeekFrom::Start, -1}, {SeekFrom::End, INT64_MIN}};
  for (auto [from, offset] : cases) {
    // The previous round read to the end. Starting from 0 again is what makes Current with -1 fall
    // before the start.
    ASSERT_TRUE(reader_->seek(SeekFrom::Start, 0).ok());
    auto moved = reader_->seek(from, offset);
    ASSERT_FALSE(moved.ok()) << offset;
    EXPECT_EQ(moved.error().kind, SourceErrorKind::InvalidInput);
    EXPECT_EQ(moved.error().text, "seek before start");
    EXPECT_EQ(reader_->position(), 0u);
    // Reading the whole entry shows that the underlying file did not move either, not just the
    // reported position.
    EXPECT_EQ(read_all(), "456789");
  }
}

}  // namespace
}  // namespace kovra
