/*
 * Checks the two halves of the save file code against fixed inputs. describe_save turns a save's
 * bytes and optional JSON metadata into a JSON document in the caller's buffer, and its status
 * tells whether a document was produced. refresh_save_list scans a directory into a list the
 * caller keeps between calls, together with a generation number that moves only when a scan finds
 * a difference. The list tests therefore depend on the order of their refreshes, each being
 * compared with the one before.
 */
#include "plugin/save_files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "plugin/game_dir.h"
#include "support/temp_game_dir.h"

namespace kovra::test {
namespace {

namespace fs = std::filesystem;

// The buffer starts filled with 'x' so that a refused call can be shown to leave its first byte
// untouched. A status other than 1 yields nullopt, even when it is the wanted one.
std::optional<Json> describe(const std::vector<std::uint8_t>& data, const char* metadata, std::int32_t want = 1) {
  std::vector<char> buffer(4096, 'x');
  const std::int32_t status = describe_save(data.data(), data.size(), metadata, buffer.data(), buffer.size());
  EXPECT_EQ(status, want);
  if (status != 1) {
    EXPECT_EQ(buffer[0], 'x');
    return std::nullopt;
  }
  return Json::parse(buffer.data());
}

TEST(DescribeSave, DefaultNamesByLength) {
  const auto doc = describe(std::vector<std::uint8_t>(286, 0), nullptr);
  ASSERT_TRUE(doc);
  EXPECT_EQ((*doc)["game"], "gosr2");
  EXPECT_EQ((*doc)["title"], "dravoli");
  EXPECT_EQ((*doc)["slot"], 1);
  EXPECT_EQ((*doc)["complete"], true);
  EXPECT_EQ((*doc)["shared"], false);
  EXPECT_EQ((*doc)["size"], 286);
  // Counting the keys catches a field added to the document without being checked here.
  EXPECT_EQ(doc->size(), 13u);
  EXPECT_FALSE(describe(std::vector<std::uint8_t>(100, 0), "not json", 0));
  EXPECT_FALSE(describe(std::vector<std::uint8_t>(100, 0), "[1]", 0));
}

TEST(DescribeSave, TheSystemFileStoresNoScene) {
  // The name ends in 99, yet the slot is expected to be null and shared to be true.
  const auto doc = describe(std::vector<std::uint8_t>(341, 0), R"({"path":"/sdcard/saves/PALVANE99.DAT"})");
  ASSERT_TRUE(doc);
  EXPECT_EQ(*doc, Json::parse(R"({"background":null,"block":null,"complete":true,"empty":false,"engine":"kovra",
      "game":"gosr3","music_track":null,"offset":null,"scenario":null,"shared":true,"size":341,"slot":null,
      "title":"Pal Vane"})"));
}

TEST(DescribeSave, FileNameFromTheMetadata) {
  const std::vector<std::uint8_t> none;
  // A file_name that is not a string is passed over, and name supplies slot 3.
  auto doc = describe(none, R"({"file_name":5,"name":"mirelo3.dat"})");
  ASSERT_TRUE(doc);
  EXPECT_EQ((*doc)["slot"], 3);
  EXPECT_EQ((*doc)["size"], 0);
  EXPECT_EQ((*doc)["complete"], false);
  EXPECT_EQ((*doc)["empty"], true);
  EXPECT_FALSE(describe(none, R"({"file_name":""})", 0));
  EXPECT_FALSE(describe(none, R"({"path":"/saves/.."})", 0));
  EXPECT_FALSE(describe(none, R"({"path":"/./"})", 0));
  // Doubled slashes and a trailing "." are dropped, leaving mirelo2.dat as the name.
  EXPECT_TRUE(describe(none, R"({"path":"saves//mirelo2.dat/."})"));
  EXPECT_FALSE(describe(none, R"({"name":"notes.txt"})", 0));
  EXPECT_FALSE(describe(none, R"({"name":"mirelo123.dat"})", 0));
  // A null data pointer counts as no data; the name still comes from the given length.
  std::vector<char> buffer(4096);
  ASSERT_EQ(describe_save(nullptr, 232, nullptr, buffer.data(), buffer.size()), 1);
  EXPECT_EQ(Json::parse(buffer.data())["size"], 0);
  EXPECT_EQ(describe_save(nullptr, 232, nullptr, nullptr, 0), -2);
}

TEST(SaveList, ListsEveryGamesSaveFilesSorted) {
  TempGameDir dir;
  dir.write_text("mirelo1.dat", "abc");
  // Differs from the previous file only in case, so the test needs a case-sensitive file system.
  dir.write_text("MIRELO1.DAT", "ab");
  dir.write_text("dravoli4.dat", "");
  dir.write_text("notes.txt", "");
  dir.write_text("mirelo123.dat", "");
  // A directory with a matching name is expected in the list too.
  dir.make_dir("palvane1.dat");
  std::vector<SaveFileEntry> list;
  std::uint64_t generation = 0;
  refresh_save_list(dir.path(), list, generation);
  std::vector<std::string> names;
  for (const SaveFileEntry& e : list) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"MIRELO1.DAT", "dravoli4.dat", "mirelo1.dat", "palvane1.dat"}));
  EXPECT_EQ(list[2].size, 3u);
  EXPECT_EQ(generation, 1u);
  refresh_save_list(dir.path(), list, generation);
  EXPECT_EQ(generation, 1u);

  // New content of the same size still changes the time.
  const fs::path file = dir.path() / "mirelo1.dat";
  // UTIME_OMIT keeps the access time; the modification time becomes 1000 s and 5 ns, expected
  // below as 1000000000005 ns.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1000, 5}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  refresh_save_list(dir.path(), list, generation);
  EXPECT_EQ(generation, 2u);
  EXPECT_EQ(list[2].modified, static_cast<unsigned __int128>(1000) * 1000000000u + 5u);

  std::vector<SaveFileEntry> none;
  std::uint64_t unchanged = 0;
  // Scanning a missing directory into an empty list counts as no change.
  refresh_save_list(dir.path() / "missing", none, unchanged);
  EXPECT_EQ(unchanged, 0u);
}

}  // namespace
}  // namespace kovra::test
