/*
 * Tests how scenarios, pictures and data entries are found in archives built in memory, and how
 * save paths are formed. Loads go through an EngineState whose archives hold the given files; a
 * result lands in the state or is returned, and a failed lookup leaves a log line and a key in the
 * state's missing list. A scenario that can't be loaded throws EngineFault, while a picture or
 * data entry comes back empty. The tests also pin down the limits for damaged sizes, cut files and
 * bad directory records.
 */
#include "core/engine/resources.h"

#include <gtest/gtest.h>

#include "core/engine/engine_state.h"
#include "core/games/dravoli/dravoli_hooks.h"
#include "core/games/mirelo/mirelo_hooks.h"
#include "core/games/palvane/palvane_hooks.h"
#include "support/engine_state_builder.h"
#include "support/fake_game.h"
#include "support/fake_host.h"
#include "support/log_capture.h"
#include "support/picture_writer.h"
#include "support/scenario_writer.h"

namespace kovra {
namespace {

using test::PackFile;

// Blocks start after the two unused bytes and the table: block 0 at 8, 1 at 10, 2 at 13.
const std::vector<std::uint8_t> SCRIPT =
    test::build_script_section({{0x10, 0x11}, {0x20, 0x21, 0x22}, {0x30}});
// Bytes follow the zero, so a loader that stopped at a string end would fail the comparisons.
const std::vector<std::uint8_t> MESSAGE = {'m', 'e', 's', 's', 'a', 'g', 'e', 0, 1, 2};

std::vector<std::uint8_t> picture_bytes() {
  test::Qk2Picture p;
  p.width = 2;
  p.height = 1;
  p.transparent = 255;
  p.palette = {{1, 2, 3}, {4, 5, 6}};
  p.pixels = {1, 0};
  return test::write_qk2(p);
}

// An empty second list means that no second archive is opened, which matters because an open one
// takes over scenario lookups. It can't stand for an archive that is open but empty.
std::unique_ptr<EngineState> state_with(test::FakeHost& host, const GameProfile& profile,
                                        const std::vector<PackFile>& main,
                                        const std::vector<PackFile>& second = {}) {
  test::EngineStateBuilder builder(profile);
  builder.archive(main);
  if (!second.empty()) builder.second_archive(second);
  return builder.build(host);
}

TEST(ScenarioBlock, LoadsSectionsAndPointsAtTheBlock) {
  test::FakeHost host;
  auto s = state_with(host, MIRELO_PROFILE, {{"scn007.dat", test::write_scenario(SCRIPT, MESSAGE)}});
  load_scenario_block(*s, 7, 1);
  EXPECT_EQ(s->script, SCRIPT);
  EXPECT_EQ(s->message, MESSAGE);
  EXPECT_EQ(s->scn, 7);
  EXPECT_EQ(s->blk, 1);
  EXPECT_EQ(s->block_start, 10u);
  EXPECT_EQ(s->script_position, 10u);
  EXPECT_TRUE(s->save_point_pending);

  // Asking again for the loaded block rewinds without reading the file.
  s->script[10] = 0x99;
  // Moves the position off the block start and clears the pending flag, so the repeated load has
  // to restore both.
  s->script_position = 12;
  s->save_point_pending = false;
  load_scenario_block(*s, 7, 1);
  EXPECT_EQ(s->script[10], 0x99);
  EXPECT_EQ(s->script_position, 10u);
  EXPECT_TRUE(s->save_point_pending);

  // Another block re-reads the file.
  load_scenario_block(*s, 7, 2);
  // The 0x99 written at offset 10 is gone, which shows that the file was read again although the
  // scenario number stayed 7.
  EXPECT_EQ(s->script, SCRIPT);
  EXPECT_EQ(s->block_start, 13u);

  // A block whose table entry lies beyond the section starts at 0.
  load_scenario_block(*s, 7, 100);
  // The section is 14 bytes long, and with two-byte table entries after the two unused bytes,
  // entry 100 would sit at 2 + 100 * 2 = 202.
  EXPECT_EQ(s->block_start, 0u);
  EXPECT_EQ(s->script_position, 0u);
}

TEST(ScenarioBlock, FileNamesPerGame) {
  struct Case {
    const GameProfile* profile;
    std::int32_t scn;
    std::string name;
  };
  // Palvane names use four lowercase hex digits, so 26 becomes 001a; mirelo uses decimal. The
  // width is a minimum, so 1234 is kept whole in scn1234.dat.
  const Case cases[] = {
      {&MIRELO_PROFILE, 7, "scn007.dat"},     {&DRAVOLI_PROFILE, 7, "007.scn"},
      {&PALVANE_PROFILE, 7, "0007.SCN"},      {&MIRELO_PROFILE, 1234, "scn1234.dat"},
      {&PALVANE_PROFILE, 26, "001a.SCN"},     {&DRAVOLI_PROFILE, 0, "000.scn"},
  };
  for (const Case& c : cases) EXPECT_EQ(scenario_file_name(*c.profile, c.scn), c.name);
}

TEST(ScenarioBlock, SecondArchiveIsPreferred) {
  test::FakeHost host;
  const auto in_second = test::write_scenario(SCRIPT, MESSAGE);
  // The main archive holds an empty scenario under the wanted name, so reading the wrong archive
  // would show. The second spells the extension in lower case, so the lookup must ignore case.
  auto s = state_with(host, PALVANE_PROFILE, {{"001a.SCN", test::write_scenario({}, {})}},
                      {{"001a.scn", in_second}});
  load_scenario_block(*s, 26, 0);
  EXPECT_EQ(s->script, SCRIPT);
  EXPECT_EQ(s->block_start, 8u);
}

TEST(ScenarioBlock, MissingFileIsAFaultNotAnExit) {
  struct Case {
    const GameProfile* profile;
    std::vector<PackFile> main;
    std::vector<PackFile> second;
    std::string name;
  };
  const auto file = test::write_scenario(SCRIPT, MESSAGE);
  const Case cases[] = {
      {&MIRELO_PROFILE, {{"scn008.dat", file}}, {}, "scn007.dat"},
      // Only in the main archive while the scenario archive is open: not found.
      {&PALVANE_PROFILE, {{"0007.SCN", file}}, {{"0001.SCN", file}}, "0007.SCN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeHost host;
    auto s = state_with(host, *c.profile, c.main, c.second);
    test::LogCapture log;
    // Caught by hand rather than with EXPECT_THROW so that the message can be compared;
    // ADD_FAILURE is reached only when nothing was thrown.
    try {
      load_scenario_block(*s, 7, 1);
      ADD_FAILURE() << "no fault";
    } catch (const EngineFault& fault) {
      EXPECT_EQ(std::string(fault.what()), "can't load scenario:" + c.name);
    }
    EXPECT_TRUE(log.contains("can't load scenario:" + c.name));
    ASSERT_EQ(s->missing.keys().size(), 1u);
    EXPECT_EQ(s->missing.keys().back(), "scn:" + c.name);
    // The failed scenario must not be recorded as current, or the next request for it could take
    // the path that rewinds without reading.
    EXPECT_EQ(s->scn, 0);
  }
}

// Each section is sized to its declared size and zero-filled where its stream ends, whatever the
// stream could unpack to; only a size beyond the fixed cap is cut.
TEST(ScenarioBlock, SectionsTakeTheirDeclaredSizeUpToTheCap) {
  struct Case {
    const char* name;
    std::uint32_t script_size;
    std::uint32_t message_size;
    std::uint64_t script_expected;
    std::uint64_t message_expected;
  };
  // In the first case the message declares 10 + 10 = 20 bytes, so its last ten must be zero. The
  // last case declares more than the cap for both sections, and each is cut to
  // SCENARIO_SECTION_MAX.
  const Case cases[] = {
      {"stream ends early", 100000, static_cast<std::uint32_t>(MESSAGE.size() + 10), 100000, MESSAGE.size() + 10},
      {"at the cap", static_cast<std::uint32_t>(SCENARIO_SECTION_MAX), 0, SCENARIO_SECTION_MAX, 0},
      {"beyond the cap", 0xFFFFFFFFu, static_cast<std::uint32_t>(SCENARIO_SECTION_MAX + 1), SCENARIO_SECTION_MAX,
       SCENARIO_SECTION_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeHost host;
    test::ScenarioOptions sizes;
    sizes.script_size = c.script_size;
    sizes.message_size = c.message_size;
    const auto file = test::write_scenario(SCRIPT, MESSAGE, sizes);
    auto s = state_with(host, MIRELO_PROFILE, {{"scn001.dat", file}});
    load_scenario_block(*s, 1, 0);
    // The sizes are asserted, not just expected, because the comparisons below read through
    // iterators that need that many bytes.
    ASSERT_EQ(s->script.size(), c.script_expected);
    ASSERT_EQ(s->message.size(), c.message_expected);
    // The script stream runs on into the message section, so only its own bytes are known.
    EXPECT_TRUE(std::equal(SCRIPT.begin(), SCRIPT.end(), s->script.begin()));
    // In the case that declares no message bytes this is 0, and both message checks then run over
    // empty ranges.
    const std::size_t message_kept = std::min<std::size_t>(MESSAGE.size(), s->message.size());
    EXPECT_TRUE(std::equal(MESSAGE.begin(), MESSAGE.begin() + static_cast<std::ptrdiff_t>(message_kept),
                           s->message.begin()));
    EXPECT_TRUE(std::all_of(s->message.begin() + static_cast<std::ptrdiff_t>(message_kept), s->message.end(),
                            [](std::uint8_t b) { return b == 0; }));
  }
}

// Stores every prefix of one file, from no bytes to the whole, as its own scenario. Separate
// numbers make each load read its entry afresh, and starting at 100 gives three digits without
// padding.
TEST(ScenarioBlock, EveryTruncationLoadsWithoutFault) {
  const auto file = test::write_scenario(SCRIPT, MESSAGE);
  std::vector<PackFile> files;
  for (std::size_t n = 0; n <= file.size(); ++n) {
    files.push_back({"scn" + std::to_string(100 + n) + ".dat", {file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n)}});
  }
  test::FakeHost host;
  auto s = state_with(host, MIRELO_PROFILE, files);
  for (std::size_t n = 0; n <= file.size(); ++n) {
    SCOPED_TRACE(n);
    load_scenario_block(*s, static_cast<std::int32_t>(100 + n), 1);
    EXPECT_LE(s->script.size(), SCRIPT.size());
    EXPECT_LE(s->message.size(), MESSAGE.size());
  }
  // The last pass loaded the uncut file, so the full script and the usual start of block 1 are
  // expected here.
  EXPECT_EQ(s->script, SCRIPT);
  EXPECT_EQ(s->block_start, 10u);
}

TEST(Pictures, LoadByExtensionAndLogMisses) {
  test::FakeHost host;
  auto s = state_with(host, MIRELO_PROFILE,
                      {{"BG.QK2", picture_bytes()}, {"A.B.QK2", picture_bytes()}, {"EMPTY.QK2", {}}});
  test::LogCapture log;
  for (const char* name : {"BG.QK2", "bg.qk2"}) {
    auto image = load_image(*s, name);
    ASSERT_TRUE(image.has_value()) << name;
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->pixels, (std::vector<std::uint8_t>{1, 0}));
  }
  // The same bytes load as BG.QK2, so it is the name with two dots that is refused, not the
  // content.
  EXPECT_FALSE(load_image(*s, "A.B.QK2").has_value());
  EXPECT_TRUE(log.contains("unknown image format:A.B.QK2"));
  EXPECT_FALSE(load_image(*s, "EMPTY.QK2").has_value());
  EXPECT_TRUE(s->missing.keys().empty());  // a failed decode is no missing resource

  // Two misses in a row write two log lines but one key, since the missing list skips a repeat of
  // its newest entry.
  EXPECT_FALSE(load_image(*s, "NOPE.QK2").has_value());
  EXPECT_FALSE(load_image(*s, "NOPE.QK2").has_value());
  EXPECT_EQ(log.count("can't find image:NOPE.QK2"), 2u);
  ASSERT_EQ(s->missing.keys().size(), 1u);
  EXPECT_EQ(s->missing.keys().back(), "pak:NOPE.QK2");

  IndexedImage target = image_new(4, 4);
  target.pixels[0] = 9;
  // A failed load leaves the target as it was; the successful one below replaces its size and
  // pixels, turning 4 by 4 into 2 by 1.
  load_image_into(*s, "GONE.QKG", target);
  EXPECT_EQ(target.pixels[0], 9);
  load_image_into(*s, "BG.QK2", target);
  EXPECT_EQ(target.width, 2);
  EXPECT_EQ(target.pixels, (std::vector<std::uint8_t>{1, 0}));
  // GONE.QKG is the newest key by now, so NOPE.QK2 is added a second time.
  load_image(*s, "NOPE.QK2");
  EXPECT_EQ(s->missing.keys(), (std::deque<std::string>{"pak:NOPE.QK2", "pak:GONE.QKG", "pak:NOPE.QK2"}));
}

// An entry of zero length gives an empty vector, while an absent one gives no value, so callers
// can tell them apart. The missing key has the same "pak:" prefix as for pictures; the log text is
// what differs.
TEST(Pictures, DataEntriesHaveTheirOwnMessages) {
  test::FakeHost host;
  auto s = state_with(host, PALVANE_PROFILE, {{"SE01.P16", {1, 2, 3, 4}}, {"ZERO.P16", {}}});
  test::LogCapture log;
  EXPECT_EQ(read_data_entry(*s, "se01.p16"), (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(read_data_entry(*s, "ZERO.P16"), std::vector<std::uint8_t>{});
  EXPECT_FALSE(read_data_entry(*s, "SE02.P16").has_value());
  EXPECT_TRUE(log.contains("can't find data:SE02.P16"));
  EXPECT_EQ(s->missing.keys().back(), "pak:SE02.P16");
}

// An entry whose directory record points past the archive's bytes is found but cannot be read.
TEST(Pictures, EntriesOutsideTheArchiveDataAreMissing) {
  struct Case {
    std::string label;
    std::uint64_t offset_add;
    std::uint64_t length;
  };
  // In the second case offset + length wraps round to offset - 1, so a bounds check on the plain
  // sum would accept it. The other two add 1048576 to the length or the offset, far beyond these
  // small archives.
  const Case cases[] = {
      {"ends past the data", 0, 1u << 20},
      {"range overflows", 0, ~std::uint64_t{0}},
      {"starts past the data", 1u << 20, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::FakeHost host;
    const auto scenario = test::write_scenario(SCRIPT, MESSAGE);
    auto s = state_with(host, MIRELO_PROFILE,
                        {{"BG.QK2", picture_bytes()}, {"SE.DAT", {1, 2}}, {"scn003.dat", scenario}});
    // The records are changed after the archive has been opened, so the names are still found and
    // the failure comes when the bytes are read.
    for (VuskPackEntry& entry : s->main_archive.entries) {
      entry.offset += c.offset_add;
      entry.length = c.length;
    }
    test::LogCapture log;
    EXPECT_FALSE(load_image(*s, "BG.QK2").has_value());
    EXPECT_TRUE(log.contains("can't extract image:BG.QK2"));
    EXPECT_FALSE(read_data_entry(*s, "se.dat").has_value());
    EXPECT_TRUE(log.contains("can't extract data:se.dat"));
    EXPECT_THROW(load_scenario_block(*s, 3, 1), EngineFault);
    // A scenario gives the same message here as when its file is absent, unlike pictures and data,
    // which say "extract" instead of "find". The keys keep the name as the caller spelled it,
    // hence se.dat for SE.DAT.
    EXPECT_TRUE(log.contains("can't load scenario:scn003.dat"));
    EXPECT_EQ(s->missing.keys(), (std::deque<std::string>{"pak:BG.QK2", "pak:se.dat", "scn:scn003.dat"}));
    for (const test::LogLine& line : log.lines()) EXPECT_EQ(line.level, 1) << line.text;
  }
}

// A repeat is compared with the newest key alone, so A, A, B, A leaves A, B, A. Adding 0 to 32
// makes 33 keys, and the oldest, 0, drops out.
TEST(MissingResourceLog, KeepsTheLast32AndSkipsARepeatOfTheNewest) {
  MissingResourceLog log;
  log.add("pak:A");
  log.add("pak:A");
  log.add("pak:B");
  log.add("pak:A");
  EXPECT_EQ(log.keys(), (std::deque<std::string>{"pak:A", "pak:B", "pak:A"}));
  MissingResourceLog full;
  for (int i = 0; i < 33; ++i) full.add("pak:" + std::to_string(i));
  ASSERT_EQ(full.keys().size(), 32u);
  EXPECT_EQ(full.keys().front(), "pak:1");
  EXPECT_EQ(full.keys().back(), "pak:32");
}

// A relative name is joined to save_root, while an absolute one replaces it, as with operator/ of
// std::filesystem::path.
TEST(SaveFilePath, JoinsUnderTheSaveRoot) {
  test::FakeHost host;
  auto s = test::EngineStateBuilder(MIRELO_PROFILE).build(host);
  EXPECT_EQ(save_file_path(*s, "mirelo1.dat"), std::filesystem::path("./mirelo1.dat"));
  s->save_root = "/saves";
  EXPECT_EQ(save_file_path(*s, "mirelo1.dat"), std::filesystem::path("/saves/mirelo1.dat"));
  EXPECT_EQ(save_file_path(*s, "/other/mirelo1.dat"), std::filesystem::path("/other/mirelo1.dat"));
}

}  // namespace
}  // namespace kovra
