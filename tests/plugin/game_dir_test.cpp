/*
 * Checks how a game directory is found, scanned and described to the host, using archives written
 * on the spot into temporary directories. Detection goes by file names, while the probe opens the
 * archives, and its results come back as a status plus a JSON document. Status 1 stands for a
 * startable game, 0 for no game or an unusable path, and -1 for a recognised game with missing or
 * broken files. The exported probe adds -2 for a buffer that cannot take the text. Some tests call
 * the document builder directly and others go through the C buffer, so both routes are held to the
 * same text.
 */
#include "plugin/game_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/log/log.h"
#include "plugin/json_text.h"
#include "plugin/probe.h"
#include "plugin/plugin_fixture.h"
#include "support/audio/audio_writers.h"
#include "support/log_capture.h"

namespace kovra::test {
namespace {

namespace fs = std::filesystem;

// The result is one less than the game's number in the series: GOSR3DAT.PAK gives 2 and
// KEB2DATA.PAK gives 1, while 255 means that nothing was found or the directory is missing.
TEST(GameDetection, HighestGameWinsAndCaseIsIgnored) {
  TempGameDir dir;
  dir.write_text("KEB_DATA.PAK", "");
  dir.write_text("gosr3dat.pak", "");
  dir.make_dir("KEB2DATA.PAK");  // a directory is no archive
  EXPECT_EQ(detect_game_kind(dir.path()), 2);
  EXPECT_EQ(detect_game_kind(dir.path() / "missing"), 255);
  TempGameDir link_only;
  // The link's target does not exist, yet its name alone counts, so detection must not insist on
  // resolving links.
  fs::create_symlink(dir.path() / "nowhere", link_only.path() / "Keb2Data.pak");
  EXPECT_EQ(detect_game_kind(link_only.path()), 1);
}

// An archive in the root beats any subdirectory, and only one level is searched. Here "a" wins
// although "b" was written first and holds a higher game, and a/deeper is not considered at all.
TEST(GameDetection, DataDirectoryIsTheRootOrItsFirstSubdirectory) {
  TempGameDir dir;
  dir.write_text("b/KEB2DATA.PAK", "");
  dir.write_text("a/KEB_DATA.PAK", "");
  dir.write_text("a/deeper/GOSR3DAT.PAK", "");
  const auto found = find_game_data_dir(dir.path());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->first, dir.path() / "a");
  EXPECT_EQ(found->second, GameKind::MIRELO);
  dir.write_text("KEB2DATA.PAK", "");
  EXPECT_EQ(find_game_data_dir(dir.path())->first, dir.path());
  TempGameDir deep;
  deep.write_text("x/y/KEB_DATA.PAK", "");
  EXPECT_FALSE(find_game_data_dir(deep.path()));
}

// The path comes back with the spelling on disk, not the one asked for, so it also opens on a
// case-sensitive file system. Directories match here, unlike in detection, and a missing directory
// gives an empty result.
TEST(GameDetection, ScanMatchesWholeNamesIgnoringCase) {
  TempGameDir dir;
  dir.write_text("keb_data.pak", "");
  dir.make_dir("GoSr3.Ex");
  EXPECT_EQ(scan_game_dir(dir.path(), "KEB_DATA.PAK"), dir.path() / "keb_data.pak");
  EXPECT_EQ(scan_game_dir(dir.path(), "gosr3.ex"), dir.path() / "GoSr3.Ex");
  EXPECT_FALSE(scan_game_dir(dir.path(), "KEB_DATA.PA"));
  EXPECT_FALSE(scan_game_dir(dir.path() / "none", "KEB_DATA.PAK"));
}

// Uses EXPECT rather than ASSERT, so a wrong status is reported and the caller still gets the
// document to compare.
Json probe(const fs::path& root, std::int32_t want_status) {
  const auto [status, doc] = build_probe_document(root);
  EXPECT_EQ(status, want_status);
  return doc;
}

TEST(Probe, NoGameGivesTheShortDocument) {
  TempGameDir dir;
  char buffer[200];
  EXPECT_EQ(probe_game_dir(dir.path().c_str(), buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, R"({"engine":"kovra","reason":"no KEB_DATA.PAK, KEB2DATA.PAK or GOSR3DAT.PAK","valid":false})");
}

// The buffer must also hold the closing NUL: text.size() bytes give -2 and one more gives 1. The
// leading 'x' shows that no failing call wrote even a partial document.
TEST(Probe, BadPathsAndSmallBuffersWriteNothing) {
  TempGameDir dir;
  write_startable_game(dir, GameKind::MIRELO);
  const std::string text = dump_json(probe(dir.path(), 1));
  std::vector<char> buffer(text.size() + 1, 'x');
  EXPECT_EQ(probe_game_dir(nullptr, buffer.data(), buffer.size()), 0);
  EXPECT_EQ(probe_game_dir("", buffer.data(), buffer.size()), 0);
  EXPECT_EQ(probe_game_dir("/tmp/\xff", buffer.data(), buffer.size()), 0);
  EXPECT_EQ(probe_game_dir(dir.path().c_str(), buffer.data(), text.size()), -2);
  EXPECT_EQ(probe_game_dir(dir.path().c_str(), nullptr, 1000), -2);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(probe_game_dir(dir.path().c_str(), buffer.data(), buffer.size()), 1);
  EXPECT_EQ(std::string(buffer.data()), text);
}

// The file on disk is lower case, but the pack is listed under the profile's own name. The 11
// files are the one entry given here plus the fillers of the archive writer.
TEST(Probe, DescribesACompleteGame) {
  TempGameDir dir;
  write_game_archive(dir.path() / "keb_data.pak", {{"knj_all.knj", {1, 2, 3}}});
  const Json doc = probe(dir.path(), 1);
  const std::uint64_t size = fs::file_size(dir.path() / "keb_data.pak");
  const Json want = {{"broken", Json::array()},
                     {"data_dir", ""},
                     {"engine", "kovra"},
                     {"full_title", "Gosr Series 1 \"MIRELLO\""},
                     {"game", "gosr1"},
                     {"game_kind", 1},
                     {"height", 400},
                     {"missing", Json::array()},
                     {"music_tracks", Json::array()},
                     {"packs", Json::array({Json{{"files", 11}, {"has_font", true}, {"name", "KEB_DATA.PAK"},
                                                 {"size", size}, {"type", "Unknown"}}})},
                     {"save_prefix", "mirelo"},
                     {"title", "mirelo"},
                     {"valid", true},
                     {"width", 640}};
  EXPECT_EQ(doc, want);
  // Keys come out in alphabetical order without blanks, and the start of the text pins that form.
  EXPECT_EQ(dump_json(doc).substr(0, 40), R"({"broken":[],"data_dir":"","engine":"kov)");
}

TEST(Probe, SaysNothingAnywhere) {
  TempGameDir dir;
  // A picture without its magic makes the archive reader warn when the archive opens.
  write_game_archive(dir.path() / "KEB_DATA.PAK", {{"KNJ_ALL.KNJ", {1}}, {"TITLE.QKG", {1, 2, 3, 4, 5, 6, 7, 8, 9}}});
  // Installed before the probe, so that a line logged through this thread's sink would be caught;
  // stderr is watched separately for direct output.
  LogCapture capture;
  char buffer[2000];
  ::testing::internal::CaptureStderr();
  const std::int32_t status = probe_game_dir(dir.path().c_str(), buffer, sizeof buffer);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, "");
  EXPECT_TRUE(capture.lines().empty());
  // The calling thread's own sink is left in place.
  log_message(1, "after the probe");
  EXPECT_TRUE(capture.contains("after the probe"));
}

// With 403 entries the pack is called "MIRELLO for Windows" although the file name makes the game
// gosr2. It holds only fillers, so has_font is false, which does not lower the status.
TEST(Probe, TypeFollowsTheEntryCountNotTheName) {
  TempGameDir dir;
  VuskPackWriter writer(random_vusk_key(3));
  writer.pad_entries(403);
  writer.write(dir.path() / "KEB2DATA.PAK");
  const Json doc = probe(dir.path(), 1);
  EXPECT_EQ(doc["game"], "gosr2");
  EXPECT_EQ(doc["packs"][0]["name"], "KEB2DATA.PAK");
  EXPECT_EQ(doc["packs"][0]["type"], "MIRELLO for Windows");
  EXPECT_EQ(doc["packs"][0]["has_font"], false);
}

// A file that exists but cannot be opened goes to "broken", not to "missing", and the title and
// size still come from the game's profile.
TEST(Probe, ReportsMissingAndBrokenFiles) {
  TempGameDir dir;
  dir.write_text("GOSR3DAT.PAK", "");  // empty: cannot be mapped
  const Json doc = probe(dir.path(), -1);
  EXPECT_EQ(doc["missing"], Json::array({"GOSR3SCN.PAK", "GOSR3.EXE"}));
  ASSERT_EQ(doc["broken"].size(), 1u);
  // rfind with position 0 tests for a prefix, which leaves the system's own error text after
  // "mmap: " open.
  EXPECT_EQ(doc["broken"][0].get<std::string>().rfind("GOSR3DAT.PAK: mmap: ", 0), 0u) << doc["broken"][0];
  EXPECT_TRUE(doc["packs"].empty());
  EXPECT_EQ(doc["full_title"], "Gosr Series 3 \"Pal Vane\"");
  EXPECT_EQ(doc["height"], 480);
}

// No GOSR3.EXE is written, so status 1 depends on gosr3.ex being accepted in its place. The data
// directory is given relative to the root.
TEST(Probe, PalvaneExecutableMayBeEightCharactersLong) {
  TempGameDir dir;
  write_startable_game(dir, GameKind::PALVANE, "DATA");
  dir.write_text("DATA/gosr3.ex", "MZ");
  const Json doc = probe(dir.path(), 1);
  EXPECT_EQ(doc["data_dir"], "DATA");
  EXPECT_EQ(doc["packs"].size(), 2u);
  EXPECT_EQ(doc["packs"][1]["has_font"], false);
}

// Track numbers are read from the names, track02.wav giving 2 and 05.wav giving 5, and the two
// directories are merged into one list. 41.wav adds no entry.
TEST(Probe, ListsTracksOfTheDataDirectoryAndTheRoot) {
  TempGameDir dir;
  write_startable_game(dir, GameKind::DRAVOLI, "DATA");
  const std::vector<std::int16_t> samples(64, 0);
  dir.write("DATA/track02.wav", make_wav(11025, 2, samples));
  dir.write("music/05.wav", make_wav(11025, 2, samples));
  dir.write("41.wav", make_wav(11025, 2, samples));
  const Json doc = probe(dir.path(), 1);
  EXPECT_EQ(doc["music_tracks"], Json::array({2, 5}));
}

}  // namespace
}  // namespace kovra::test
