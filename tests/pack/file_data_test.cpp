/*
 * Checks how pack files get into memory, either mapped or read whole, and what callers learn when
 * that fails. Each test makes its files in its own TempGameDir and compares the bytes or the error
 * that comes back. An error carries an errno value as its kind and a message with its context in
 * front: the path, or "mmap" once the file is open. FileData stands for both mapped and owned
 * bytes, so its moves are tested across the two kinds.
 */
#include "pack/file_data.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/temp_game_dir.h"

namespace kovra {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::TempGameDir;

TEST(MapFile, MapsTheWholeFileReadOnly) {
  TempGameDir dir;
  const Bytes content = {'V', 'U', 'S', 'K', 0, 1, 2, 0xFF};
  const auto path = dir.write("a.pak", content);
  auto data = map_file(path.string());
  ASSERT_TRUE(data.ok()) << data.error().message;
  EXPECT_TRUE(data->is_mapped());
  EXPECT_EQ(Bytes(data->bytes().begin(), data->bytes().end()), content);
}

TEST(MapFile, Errors) {
  TempGameDir dir;
  dir.write("empty.pak", Bytes{});
  dir.make_dir("folder");
  const std::string missing = (dir.path() / "missing.pak").string();
  struct Case {
    std::string path;
    int kind;
    std::string message;
  };
  // The NUL path is built with an explicit length, since a plain literal would end at "a". An
  // empty file opens, but mmap refuses length 0 with EINVAL. The byte FF is not valid UTF-8 and
  // appears in the message as U+FFFD.
  const Case cases[] = {
      {missing, ENOENT, missing + ": No such file or directory"},
      {(dir.path() / "empty.pak").string(), EINVAL, "mmap: Invalid argument"},
      {std::string("a\0b.pak", 7), EINVAL,
       std::string("a\0b.pak", 7) + ": file name contained an unexpected NUL byte"},
      {"\xFF"
       "x.pak",
       ENOENT,
       "\xEF\xBF\xBD"
       "x.pak: No such file or directory"},
  };
  for (const auto& c : cases) {
    auto r = map_file(c.path);
    ASSERT_FALSE(r.ok()) << c.message;
    EXPECT_EQ(r.error().kind, c.kind) << c.message;
    EXPECT_EQ(r.error().message, c.message);
  }
  // A directory opens but cannot be mapped.
  auto folder = map_file((dir.path() / "folder").string());
  ASSERT_FALSE(folder.ok());
  // Only the prefix is compared; the system's reason for refusing a directory is left open.
  EXPECT_EQ(folder.error().message.rfind("mmap: ", 0), 0u) << folder.error().message;
}

TEST(FileData, MovingKeepsTheBytesAndLeavesTheSourceEmpty) {
  TempGameDir dir;
  const auto path = dir.write("b.pak", Bytes{1, 2, 3});
  auto mapped = map_file(path.string());
  ASSERT_TRUE(mapped.ok());
  FileData a = std::move(mapped.value());
  FileData b(Bytes{9, 8});
  // Assignment goes from a mapped source to a target that owns a buffer, so the target has to
  // change its kind as well as its bytes.
  b = std::move(a);  // releases b's buffer, takes the map
  EXPECT_TRUE(b.is_mapped());
  EXPECT_EQ(Bytes(b.bytes().begin(), b.bytes().end()), (Bytes{1, 2, 3}));
  EXPECT_EQ(a.size(), 0u);  // NOLINT: a moved-from FileData is empty by contract
  EXPECT_FALSE(a.is_mapped());

  FileData owned(Bytes{4, 5, 6});
  FileData moved(std::move(owned));
  EXPECT_FALSE(moved.is_mapped());
  EXPECT_EQ(Bytes(moved.bytes().begin(), moved.bytes().end()), (Bytes{4, 5, 6}));
  EXPECT_EQ(owned.size(), 0u);  // NOLINT
}

TEST(IoErrorWithContext, CutsBeforeTheLastOsErrorSuffix) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Only the last suffix is cut, so "(os error 1)" in the middle stays. A text that is nothing but
  // the suffix, with no space before it, is kept whole.
  const Case cases[] = {
      {"No such file or directory (os error 2)", "ctx: No such file or directory"},
      {"a (os error 1) b (os error 2)", "ctx: a (os error 1) b"},
      {"Invalid argument", "ctx: Invalid argument"},
      {"", "ctx: "},
      {"(os error 5)", "ctx: (os error 5)"},
  };
  for (const auto& c : cases) {
    const IoError e = io_error_with_context("ctx", IoError{EIO, c.text});
    EXPECT_EQ(e.kind, EIO);
    EXPECT_EQ(e.message, c.message) << c.text;
  }
}

TEST(ReadWholeFile, ReadsContentOrNamesThePath) {
  TempGameDir dir;
  Bytes big(200000);
  // 31 is odd, so the low byte takes all 256 values before it repeats; i = 9 gives 279, stored as
  // 23.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 31);
  const auto path = dir.write("font.tbl", big);
  auto r = read_whole_file(path);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value(), big);

  // An empty file is a success here, with no bytes, whereas map_file reports EINVAL for one.
  auto empty = read_whole_file(dir.write("empty.tbl", Bytes{}));
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());

  const auto missing = dir.path() / "none.tbl";
  auto m = read_whole_file(missing);
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error().kind, ENOENT);
  EXPECT_EQ(m.error().message, missing.string() + ": No such file or directory");
}

}  // namespace
}  // namespace kovra
