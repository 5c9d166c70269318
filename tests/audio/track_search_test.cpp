/*
 * Checks how a track number is turned into a music source: a loose audio file in a root directory
 * first, then an entry of that root's pack file, and finally a search over several roots. Each
 * case builds real files in a temporary directory, since links, FIFOs and the stored case of names
 * matter to the result. Lookups answer with one of three alternatives, a source, TrackNotFound or
 * a SourceError, and much of the testing is about which of the last two a bad root or pack gives.
 * The stem and extension rank tests pin down the order that the loose file search follows.
 */
#include "audio/track_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/audio/music_pack_writer.h"
#include "support/temp_game_dir.h"

namespace fs = std::filesystem;

namespace kovra {
namespace {

using test::TempGameDir;

// What a case puts in its root: a file, a directory, a symbolic link (to a file in a side
// directory, or dangling) or a FIFO.
enum class Kind { File, Dir, Link, Dangling, Fifo };
// The kind defaults to a file, so most cases can give just a name.
struct Item {
  std::string name;
  Kind kind = Kind::File;
};

// Fills the root of one case. Link targets go to "side", next to the root and not in it, so the
// target is never a candidate itself. It returns void because ASSERT_EQ needs that.
void make_items(const TempGameDir& dir, const fs::path& root, const std::vector<Item>& items) {
  fs::create_directories(root);
  for (const Item& item : items) {
    const fs::path p = root / item.name;
    switch (item.kind) {
      // The writer is given a path relative to the temporary directory, hence the conversion. The
      // one byte of content is enough, as the search goes by name and file type.
      case Kind::File: dir.write((root / item.name).lexically_relative(dir.path()).string(), std::vector<std::uint8_t>{1}); break;
      case Kind::Dir: fs::create_directories(p); break;
      case Kind::Link: fs::create_symlink(dir.write("side/target.bin", std::vector<std::uint8_t>{1}), p); break;
      case Kind::Dangling: fs::create_symlink(dir.path() / "side" / "nothing", p); break;
      case Kind::Fifo: ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); break;
    }
  }
}

TEST(FindLooseTrack, ChoosesByTheSearchRules) {
  struct Case {
    const char* what;
    std::vector<Item> items;
    std::int32_t track;
    const char* expected;  // file name as stored, or nullptr for not found
  };
  // Exact names are tried first, by stem and then by extension; only then names that start with
  // the two-digit number. For track 7, "07 Opening.ogg" beats "07 Opening.mp3" by rank 0 against
  // 1, and "07 A.ogg" beats "07 b.ogg" because "07 a.ogg" sorts first. "070.ogg" belongs to
  // neither group, as a digit follows the prefix. The Kelvin sign U+212A lowercases to a plain
  // 'k', which an ASCII-only lowercasing would miss.
  const std::vector<Case> cases = {
      {"names compare lowercased, the path keeps the stored name", {{"Track07.OGG"}}, 7, "Track07.OGG"},
      {"a directory is never a candidate", {{"track07.ogg", Kind::Dir}}, 7, nullptr},
      {"a symbolic link is", {{"track07.ogg", Kind::Link}}, 7, "track07.ogg"},
      {"even a dangling one", {{"track07.ogg", Kind::Dangling}}, 7, "track07.ogg"},
      {"a FIFO is no track; the next name is", {{"track07.ogg", Kind::Fifo}, {"track07.mp3"}}, 7, "track07.mp3"},
      {"stem order before extension order", {{"07.ogg"}, {"track07.mp3"}}, 7, "track07.mp3"},
      {"extension order within a stem", {{"track07.mp3"}, {"track07.ogg"}}, 7, "track07.ogg"},
      {"stem 2", {{"track07.cdda.flac"}}, 7, "track07.cdda.flac"},
      {"stem 3", {{"track 07.wav"}}, 7, "track 07.wav"},
      {"stem 4", {{"track7.ogg"}}, 7, "track7.ogg"},
      {"stem 5", {{"07.flac"}}, 7, "07.flac"},
      {"stem 6", {{"7.mp3"}}, 7, "7.mp3"},
      {"stems 1 and 4 coincide for 12", {{"track12.wav"}}, 12, "track12.wav"},
      {"three digits stay three", {{"track100.ogg"}}, 100, "track100.ogg"},
      {"an exact name beats a numbered prefix", {{"07 Intro.ogg"}, {"track07.wav"}}, 7, "track07.wav"},
      {"numbered prefix: lower rank wins", {{"07 Opening.mp3"}, {"07 Opening.ogg"}}, 7, "07 Opening.ogg"},
      {"numbered prefix: ties go to the first lowercased name", {{"07 b.ogg"}, {"07 A.ogg"}}, 7, "07 A.ogg"},
      {"a digit after the prefix disqualifies", {{"070.ogg"}, {"079.ogg"}}, 7, nullptr},
      {"while 07.ogg is an exact name", {{"070.ogg"}, {"07.ogg"}}, 7, "07.ogg"},
      {"no extension, other extension, text after the last dot",
       {{"07"}, {"07.txt"}, {"07.ogg.bak"}, {"07 x.ogg", Kind::Dir}}, 7, nullptr},
      {"prefix needs something after it", {{"07"}}, 7, nullptr},
      {"a dash after the prefix is fine", {{"07-.wav"}}, 7, "07-.wav"},
      {"the full Unicode lowercase mapping (Kelvin sign)", {{"TRAC\u212A07.OGG"}}, 7, "TRAC\u212A07.OGG"},
      {"a name that is not UTF-8 is skipped", {{"track07\xff.ogg"}, {"07\xff.ogg"}}, 7, nullptr},
      {"track 0 finds nothing", {{"track00.ogg"}, {"00.ogg"}}, 0, nullptr},
      {"negative numbers find nothing", {{"track-1.ogg"}, {"-1.ogg"}}, -1, nullptr},
  };
  for (const Case& c : cases) {
    // A new directory for each case, so files of an earlier one cannot answer for it.
    TempGameDir dir;
    const fs::path root = dir.path() / "root";
    make_items(dir, root, c.items);
    auto found = find_loose_track(root, c.track);
    if (c.expected == nullptr) {
      EXPECT_TRUE(std::holds_alternative<TrackNotFound>(found)) << c.what;
    } else {
      ASSERT_TRUE(std::holds_alternative<fs::path>(found)) << c.what;
      // Comparing the full path checks that the name comes back as stored, not in the lowercased
      // form used for matching.
      EXPECT_EQ(std::get<fs::path>(found), root / c.expected) << c.what;
    }
  }
}

TEST(FindLooseTrack, UnlistableRootIsAnErrorForEveryNumber) {
  TempGameDir dir;
  // In a root that can be listed, zero and negative numbers are simply not found. Here they must
  // give the error too, so the number may not be ruled out before the directory has been listed.
  for (std::int32_t n : {7, 0, -3}) {
    auto found = find_loose_track(dir.path() / "missing", n);
    ASSERT_TRUE(std::holds_alternative<SourceError>(found)) << n;
    EXPECT_EQ(std::get<SourceError>(found).text, "No such file or directory");
    EXPECT_TRUE(std::holds_alternative<SourceError>(find_track_in_root(dir.path() / "missing", n)));
  }
}

TEST(TrackNameStems, InSearchOrder) {
  using Stems = std::array<std::string, 6>;
  // The number is padded to two digits in all but the fourth and sixth stems. From 10 on the
  // padding changes nothing, so for 12 the first and fourth stems are equal, as are the last two;
  // duplicates stay in the list and the six positions keep their meaning.
  EXPECT_EQ(track_name_stems(7), (Stems{"track07", "track07.cdda", "track 07", "track7", "07", "7"}));
  EXPECT_EQ(track_name_stems(12), (Stems{"track12", "track12.cdda", "track 12", "track12", "12", "12"}));
  EXPECT_EQ(track_name_stems(100), (Stems{"track100", "track100.cdda", "track 100", "track100", "100", "100"}));
}

TEST(AudioExtensionRank, LooksAtTheTextAfterTheLastDot) {
  // A lower rank is preferred. "a.OGG" has none because the comparison is with lower case only, so
  // a caller has to lowercase the name first.
  const std::vector<std::pair<const char*, std::optional<int>>> cases = {
      {"a.ogg", 0}, {"a.mp3", 1}, {"a.flac", 2}, {"a.wav", 3}, {"x.wav.ogg", 0},
      {"a.ogg.bak", std::nullopt}, {"ogg", std::nullopt}, {"a.", std::nullopt}, {"a.OGG", std::nullopt}};
  for (auto [name, rank] : cases) EXPECT_EQ(audio_extension_rank(name), rank) << name;
}

// Gives every entry four bytes of data, so a pack of n names is 8 + 44 * n bytes long and offsets
// are easy to work out.
std::vector<std::uint8_t> pack_with(std::vector<std::string> names) {
  std::vector<test::PackFile> files;
  for (auto& n : names) files.push_back({n, {0x4F, 0x67, 0x67, 0x53}});
  return test::build_music_pack(files);
}

TEST(FindPackTrack, FindsTheEntryOfTheRootsPack) {
  TempGameDir dir;
  const auto path = dir.write("BgmFile.Pak", pack_with({"mus00.ogg", "MUS05.OGG"}));
  // Track 7 asks for number 5, stored here as "MUS05.OGG". The pack's own name is matched without
  // regard to case, but the path in the result keeps it as stored.
  auto found = find_pack_track(dir.path(), 7);
  ASSERT_TRUE(std::holds_alternative<MusicSource>(found));
  // Header 8 + two entries of 40; the second entry's data follows the first's 4 bytes.
  EXPECT_EQ(std::get<MusicSource>(found), MusicSource(PackEntry{path, "mus05.ogg", 92, 4}));
  // Track 3 asks for number 1, which is neither present nor one past the highest number, 5.
  EXPECT_TRUE(std::holds_alternative<TrackNotFound>(find_pack_track(dir.path(), 3)));
}

TEST(FindPackTrack, DamagedOrAbsentPacksAreNotFoundUnreadableOnesAreErrors) {
  struct Case {
    const char* what;
    std::function<void(const TempGameDir&)> make;
    const char* outcome;  // "found", "not found", "error"
  };
  // The last two cases differ in where the file ends. Without its last byte the pack has 51 bytes:
  // the table is whole but its entry ends at 52, so the pack is ignored. Cut to 20 bytes, it ends
  // 12 bytes into the 40-byte entry, and reading the table fails with an error.
  const std::vector<Case> cases = {
      {"no pack", [](const TempGameDir&) {}, "not found"},
      {"a directory of that name", [](const TempGameDir& d) { d.make_dir("BGMFILE.PAK"); }, "not found"},
      {"a link to a pack counts", [](const TempGameDir& d) {
         // The target has another name and lies in a subdirectory, so only the link can be taken
         // for the root's pack.
         fs::create_symlink(d.write("side/p.bin", pack_with({"mus00.ogg"})), d.path() / "bgmfile.pak");
       }, "found"},
      {"a longer name does not", [](const TempGameDir& d) { d.write("BGMFILE.PAK2", pack_with({"mus00.ogg"})); }, "not found"},
      {"a wrong magic", [](const TempGameDir& d) {
         auto b = pack_with({"mus00.ogg"});
         b[0] = 'X';
         d.write("BGMFILE.PAK", b);
       }, "not found"},
      {"an entry past the end", [](const TempGameDir& d) {
         auto b = pack_with({"mus00.ogg"});
         b.pop_back();
         d.write("BGMFILE.PAK", b);
       }, "not found"},
      {"a table cut short", [](const TempGameDir& d) {
         auto b = pack_with({"mus00.ogg"});
         b.resize(20);
         d.write("BGMFILE.PAK", b);
       }, "error"},
  };
  for (const Case& c : cases) {
    TempGameDir dir;
    c.make(dir);
    // Track 2 asks for number 0, the mus00.ogg that each pack in these cases was built with.
    auto found = find_pack_track(dir.path(), 2);
    const char* outcome = std::holds_alternative<MusicSource>(found) ? "found"
                          : std::holds_alternative<TrackNotFound>(found) ? "not found" : "error";
    EXPECT_STREQ(outcome, c.outcome) << c.what;
  }
}

TEST(FindPackTrack, OfTwoNamesDifferingInCaseTheFirstListedIsUsed) {
  TempGameDir dir;
  dir.write("BGMFILE.PAK", pack_with({"mus00.ogg"}));
  dir.write("bgmfile.pak", pack_with({"mus01.ogg"}));
  fs::path first;
  // The order of a directory listing is not specified, so the test looks up which name comes first
  // and relies on a second listing giving the same order.
  for (const auto& e : fs::directory_iterator(dir.path())) {
    first = e.path();
    break;
  }
  // Asks for the track that only the first listed pack can play: number 0 for BGMFILE.PAK, number
  // 1 for the other. The wrong pack has no such entry and no mus99.ogg to fall back on, so using
  // it would give TrackNotFound.
  auto found = find_pack_track(dir.path(), first.filename() == "BGMFILE.PAK" ? 2 : 3);
  ASSERT_TRUE(std::holds_alternative<MusicSource>(found));
  EXPECT_EQ(std::get<PackEntry>(std::get<MusicSource>(found)).pack_path, first);
}

TEST(FindTrackInRoot, LooseFileBeforeThePack) {
  TempGameDir dir;
  const auto loose = dir.write("track07.ogg", std::vector<std::uint8_t>{1});
  // mus05.ogg is also track 7, so both places could answer and only the order decides.
  dir.write("BGMFILE.PAK", pack_with({"mus05.ogg"}));
  EXPECT_EQ(find_track_in_root(dir.path(), 7), TrackLookup(MusicSource(LooseFile{loose})));
}

TEST(DiscoverMusicRoots, BaseThenMusicSubdirectoriesInByteOrder) {
  TempGameDir dir;
  const fs::path base = dir.path();
  dir.make_dir("Music");
  dir.make_dir("BGM");
  dir.make_dir("cd-da");
  dir.make_dir("Other");
  // A plain file is not a root, whatever its name.
  dir.write("cd", std::vector<std::uint8_t>{1});
  fs::create_symlink(dir.make_dir("elsewhere"), base / "audio");  // links are not followed
  // Byte order puts upper case before lower case, so "cd-da" comes after "Music"; an order that
  // ignores case would place it between "BGM" and "Music".
  const std::vector<fs::path> expected = {base, base / "BGM", base / "Music", base / "cd-da"};
  EXPECT_EQ(discover_music_roots(base), expected);
  // The base is returned even when it does not exist; the error appears only once a track is
  // looked up there.
  EXPECT_EQ(discover_music_roots(base / "none"), std::vector<fs::path>{base / "none"});
}

TEST(TrackPresentInRoots, ErrorsCountAsAbsent) {
  TempGameDir dir;
  dir.write("good/track03.wav", std::vector<std::uint8_t>{1});
  // The root that cannot be listed comes first, so finding track 3 shows that its error does not
  // end the search.
  const std::vector<fs::path> roots = {dir.path() / "missing", dir.path() / "good"};
  EXPECT_TRUE(track_present_in_roots(roots, 3));
  EXPECT_FALSE(track_present_in_roots(roots, 4));
  EXPECT_FALSE(track_present_in_roots({}, 3));
}

}  // namespace
}  // namespace kovra
