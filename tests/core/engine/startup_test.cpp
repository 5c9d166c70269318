/*
 * Runs engine_start on small game directories written to disk and checks the state it returns, the
 * error it gives or the lines it logs. The helpers write the archives a profile names, with the
 * glyph set in the main one, and start the engine with a fake host and, in most tests, fake game
 * hooks. The order in which start-up looks for things matters to the expected errors: font table,
 * main archive, second archive, glyph set. Two further tests check the random number generator and
 * the frame clock on their own.
 */
#include "core/engine/startup.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/engine/engine_state.h"
#include "core/engine/host_services.h"
#include "core/games/dravoli/dravoli_hooks.h"
#include "core/games/dravoli/dravoli_state.h"
#include "core/games/game_registry.h"
#include "core/games/mirelo/mirelo_hooks.h"
#include "core/games/palvane/palvane_hooks.h"
#include "core/games/palvane/palvane_state.h"
#include "engine_test_data.h"
#include "support/fake_game.h"
#include "support/fake_host.h"
#include "support/font_writer.h"
#include "support/log_capture.h"
#include "support/temp_game_dir.h"
#include "support/vuskpack_writer.h"

namespace kovra {
namespace {

using test::PackFile;

// These bytes are packed into the archives and later compared whole with the glyphs of the started
// engine, so start-up has to hand the entry on unchanged.
const std::vector<std::uint8_t> GLYPHS = test::test_glyph_set(test::GlyphPacking::strips);

// The given files are padded with others because the engine is not told the key and has to find it
// from the archive itself. The key comes from a fixed seed, so each run writes the same archive.
void write_archive(const test::TempGameDir& dir, std::string_view name, std::vector<PackFile> files) {
  test::write_vuskpack(dir.path() / name, test::padded_archive_files(std::move(files)), test::random_vusk_key(5));
}

// A game directory with the profile's archives; the glyph set in the main archive.
void write_game(const test::TempGameDir& dir, const GameProfile& profile) {
  write_archive(dir, profile.main_archive, {{"KNJ_ALL.KNJ", GLYPHS}});
  // A profile without a second archive name gets one archive. The second one holds a scenario file
  // and no glyph set, so the glyphs cannot come from there.
  if (!profile.second_archive.empty()) write_archive(dir, profile.second_archive, {{"0001.SCN", {1, 2}}});
}

// Sets game_root in its own copy of the start-up values and passes the rest on as given. The hooks
// are the fake ones whatever the profile, so the state gets a FakeGamePart even with a real game's
// profile.
Result<std::unique_ptr<EngineState>, StartupError> start(const GameProfile& profile, const test::TempGameDir& dir,
                                                         test::FakeHost& host, EngineStartup startup = {}) {
  startup.game_root = dir.path().string();
  return engine_start(profile, test::FakeGame::hooks(), startup, host, nullptr);
}

// xorshift64* as its definition states it, for comparison.
std::uint64_t reference_draw(std::uint64_t& s) {
  // The shifts change the caller's state in place; the multiplication affects the returned value
  // alone and must not be written back. A state of zero would stay zero for good.
  s ^= s >> 12;
  s ^= s << 25;
  s ^= s >> 27;
  return s * 0x2545F4914F6CDD1Dull;
}

TEST(EngineStart, EachGameGetsItsStartValues) {
  struct Case {
    const GameProfile* profile;
    int height;
    std::uint8_t background_index;
    std::int32_t palette_count;
    Rgb entry10;
    Rgb entry15;
    bool second_archive;
  };
  // Mirelo fills its background with index 15, white in its palette, the other two with index 0.
  // Palvane is 480 lines high and starts with no palette entries in use, so its colours are
  // expected to be black.
  const Case cases[] = {
      {&MIRELO_PROFILE, 400, 15, 16, {0xEE, 0x00, 0x33}, {0xFF, 0xFF, 0xFF}, false},
      {&DRAVOLI_PROFILE, 400, 0, 16, {0x55, 0x33, 0x22}, {0x88, 0xAA, 0x99}, false},
      {&PALVANE_PROFILE, 480, 0, 0, {0, 0, 0}, {0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile->name);
    test::TempGameDir dir;
    write_game(dir, *c.profile);
    // The state keeps a plain pointer to the host, so the host is declared before the result and
    // outlives it.
    test::FakeHost host;
    EngineStartup startup;
    startup.save_root = "/saves";
    startup.start_scn = 4;
    auto result = start(*c.profile, dir, host, startup);
    ASSERT_TRUE(result.ok()) << startup_error_text(result.error());
    const EngineState& s = **result;

    EXPECT_EQ(s.display.width, 640);
    EXPECT_EQ(s.display.height, c.height);
    EXPECT_EQ(s.display.shown.size(), 640u * static_cast<unsigned>(c.height));
    EXPECT_EQ(s.background.width, 640);
    EXPECT_EQ(s.background.height, c.height);
    // The count has to reach the whole screen: 256000 pixels at 400 lines, 307200 at 480.
    EXPECT_EQ(std::count(s.background.pixels.begin(), s.background.pixels.end(), c.background_index),
              640 * c.height);
    EXPECT_EQ(s.background.palette_count, c.palette_count);
    EXPECT_EQ(s.background.palette[10], c.entry10);
    EXPECT_EQ(s.background.palette[15], c.entry15);
    // Entry 16 is the first one past the sixteen that mirelo and dravoli fill, and it stays black.
    EXPECT_EQ(s.background.palette[16], (Rgb{0, 0, 0}));
    EXPECT_EQ(std::count(s.canvas.pixels.begin(), s.canvas.pixels.end(), 0), 640 * c.height);
    EXPECT_EQ(s.canvas.palette_count, 0);
    EXPECT_EQ(s.canvas.transparent, -1);
    EXPECT_EQ(s.canvas.fill, 0);
    EXPECT_EQ(s.second_archive.has_value(), c.second_archive);
    EXPECT_EQ(s.glyphs, GLYPHS);
    EXPECT_FALSE(s.font_table.empty());  // the built-in table, as no file is there

    const ScenePoint zero{};
    EXPECT_EQ(s.save_point, zero);
    EXPECT_EQ(s.select_point, zero);
    // A default ScenePoint is not all zero, since its bg_type is 2. The two comparisons above
    // therefore do not mean that the memory is cleared.
    EXPECT_EQ(s.save_point.bg_type, 2);
    EXPECT_EQ(s.fade_level, 16);
    EXPECT_EQ(s.dim_level, 11);
    EXPECT_EQ(s.track_volume, 255);
    EXPECT_EQ(s.wait_kind, WaitKind::NONE);
    EXPECT_EQ(s.character_no, (std::array<std::int32_t, 3>{255, 255, 255}));
    EXPECT_EQ(s.frames_per_char, 1);
    EXPECT_EQ(s.bg_type, 2);
    // The requested scene 4 is kept in start_scn alone; start-up does not move the current
    // position there.
    EXPECT_EQ(s.scn, 0);
    EXPECT_EQ(s.blk, 0);
    EXPECT_EQ(s.start_scn, 4);
    EXPECT_EQ(s.save_root, "/saves");
    EXPECT_TRUE(s.read_at_once);
    EXPECT_FALSE(s.no_char_delay);
    EXPECT_TRUE(s.click_finishes_page);
    EXPECT_TRUE(s.transitions);
    EXPECT_TRUE(s.background_effects);
    EXPECT_FALSE(s.auto_mode);
    EXPECT_EQ(s.pages[0].rows[15].x_origin, 16);
    EXPECT_EQ(s.current_page, 0);
    EXPECT_EQ(s.host, &host);
    ASSERT_NE(s.progress, nullptr);
    // The game part follows the hooks, not the kind in the profile.
    EXPECT_TRUE(s.game.holds<test::FakeGamePart>());
    // Start-up makes no host call.
    EXPECT_EQ(host.presents(), 0u);
    EXPECT_TRUE(host.audio_log().empty());
    EXPECT_TRUE(host.lifecycle_log().empty());
  }
}

TEST(EngineStart, FailuresGiveTheRuntimeTexts) {
  struct Case {
    std::string label;
    const GameProfile* profile;
    std::vector<std::pair<std::string, bool>> archives;  // name, holds KNJ_ALL.KNJ
    std::string text;
  };
  // The archives are opened in order, so palvane without either of them names the main one. Glyphs
  // are looked for in the main archive alone: a glyph set in the scenario archive does not help.
  const Case cases[] = {
      {"mirelo without archive", &MIRELO_PROFILE, {}, "Can't open package KEB_DATA.PAK."},
      {"dravoli without archive", &DRAVOLI_PROFILE, {}, "Can't open package KEB2DATA.PAK."},
      {"palvane without archives", &PALVANE_PROFILE, {}, "Can't open package GOSR3DAT.PAK."},
      {"palvane without scenario archive", &PALVANE_PROFILE, {{"GOSR3DAT.PAK", true}},
       "Can't open package GOSR3SCN.PAK."},
      {"glyphs only in the scenario archive", &PALVANE_PROFILE,
       {{"GOSR3DAT.PAK", false}, {"GOSR3SCN.PAK", true}}, "Can't open KNJ_ALL.KNJ."},
      {"mirelo without glyphs", &MIRELO_PROFILE, {{"KEB_DATA.PAK", false}}, "Can't open KNJ_ALL.KNJ."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempGameDir dir;
    for (const auto& [name, glyphs] : c.archives) {
      // The same bytes are stored either way, so it is the entry's name alone that makes the glyph
      // set missing.
      write_archive(dir, name, {{glyphs ? "KNJ_ALL.KNJ" : "OTHER.DAT", GLYPHS}});
    }
    test::FakeHost host;
    auto result = start(*c.profile, dir, host);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(startup_error_text(result.error()), c.text);
  }
}

TEST(EngineStart, FileErrorTextIsPathAndError) {
  // For this kind the text is the name, a colon and the system's message, where the failures above
  // give a full sentence.
  EXPECT_EQ(startup_error_text({StartupError::Kind::FILE_ERROR, "<game>/mrqfont.tbl", "Permission denied"}),
            "<game>/mrqfont.tbl: Permission denied");

  // A font table with no built-in copy and no file: the path in the game root and the system's text,
  // before any archive is looked at.
  GameProfile profile = MIRELO_PROFILE;
  profile.font_table = "nofont.tbl";
  test::TempGameDir dir;
  test::FakeHost host;
  // The directory has no archives either. If they were opened first, the error would name the
  // missing package and not the font table.
  auto result = start(profile, dir, host);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, StartupError::Kind::FILE_ERROR);
  const std::string path = (dir.path() / "nofont.tbl").string();
  EXPECT_EQ(result.error().name, path);
  EXPECT_EQ(startup_error_text(result.error()), path + ": No such file or directory");
}

TEST(EngineStart, ArchiveNameMatchesIgnoringCase) {
  test::TempGameDir dir;
  // The profile asks for KEB_DATA.PAK. Where the file system tells capitals apart, opening that
  // name directly would miss this file, so the directory has to be searched without regard to
  // case.
  write_archive(dir, "keb_data.pak", {{"KNJ_ALL.KNJ", GLYPHS}});
  test::FakeHost host;
  EXPECT_TRUE(start(MIRELO_PROFILE, dir, host).ok());
}

TEST(EngineStart, RegisteredGamesBuildTheirOwnParts) {
  test::FakeHost host;
  for (const GameProfile* profile : {&MIRELO_PROFILE, &DRAVOLI_PROFILE, &PALVANE_PROFILE}) {
    SCOPED_TRACE(profile->name);
    test::TempGameDir dir;
    write_game(dir, *profile);
    EngineStartup startup;
    startup.game_root = dir.path().string();
    // Calls engine_start directly, because the start helper would put in the fake hooks.
    auto result = engine_start(*profile, game_hooks(profile->kind), startup, host, nullptr);
    ASSERT_TRUE(result.ok());
    EngineState& s = **result;
    // The addresses are compared, so the registry has to give the same hooks object for a kind at
    // each call, and the state refers to it without making a copy.
    EXPECT_EQ(s.hooks, &game_hooks(profile->kind));
    if (profile->kind == GameKind::DRAVOLI) {
      EXPECT_TRUE(s.game.holds<DravoliGameState>());
    }
    if (profile->kind == GameKind::PALVANE) {
      EXPECT_TRUE(s.game.holds<PalvaneGameState>());
    }
    // The accessor is checked: asking for another game's part is a fault, not a wild read.
    EXPECT_THROW(s.game.get<test::FakeGamePart>(), EngineFault);
  }
}

TEST(EngineRng, SeedsDifferingInBitZeroShareASequence) {
  for (std::uint64_t seed : {0x474F5352ull, 0ull, 0xFFFFFFFFFFFFFFFEull}) {
    EngineRng even(seed);
    EngineRng odd(seed | 1);
    // Bit 0 of the seed is cleared, so 0 and 1 start alike. The constant is odd, which makes the
    // starting state odd too and so never zero, the one value xorshift cannot leave.
    std::uint64_t ref = (seed & ~1ull) ^ 0x9E3779B97F4A7C15ull;
    // The reference is drawn once a round and compared with both generators, each of which
    // advances its own state.
    for (int i = 0; i < 5; ++i) {
      const std::uint64_t expected = reference_draw(ref);
      EXPECT_EQ(even.next(), expected);
      EXPECT_EQ(odd.next(), expected);
    }
  }
  EngineRng a(7);
  EngineRng b(7);
  const std::uint64_t full = a.next();
  // next31 uses up one full draw and keeps its top 31 bits, as 64 - 33 = 31.
  EXPECT_EQ(b.next31(), static_cast<std::uint32_t>(full >> 33));
}

// The clock gives whole milliseconds. Computing frames * 1000 / 60 in integers would agree at one
// frame (16) and three (50) but give 1000 at sixty, so it cannot replace the clock without
// changing what is read here.
TEST(FrameClock, SixtyFramesReadNineHundredNinetyNine) {
  FrameClock clock;
  EXPECT_EQ(clock.now_ms(), 0u);
  clock.advance();
  EXPECT_EQ(clock.now_ms(), 16u);
  clock.advance();
  clock.advance();
  EXPECT_EQ(clock.now_ms(), 50u);
  // Three frames have already passed, so 57 more make sixty.
  for (int i = 3; i < 60; ++i) clock.advance();
  EXPECT_EQ(clock.now_ms(), 999u);
}

// A font table of which no entry reaches the font map would leave every text blank: one log line.
TEST(EngineStart, AFontTableWithoutReadableEntriesIsLoggedOnce) {
  // Matched as the beginning of a line, so the message may go on after it.
  const std::string said = "mrqfont.tbl: no entry of the font table can be read";
  struct Case {
    std::string label;
    std::vector<std::uint8_t> table;
    std::size_t lines;
  };
  // A single byte is no full entry. A1A1 as entry 0 is the blank and does not count as readable,
  // and the pairs 0000 and 2020 lie below the first position of the map. In the last case A4A2 is
  // entry 1, and that one glyph is enough to keep the log quiet.
  const Case cases[] = {
      {"empty", {}, 1},
      {"one byte", {0xA4}, 1},
      {"only the blank glyph 0", {0xA1, 0xA1}, 1},
      {"codes outside the map", {0x00, 0x00, 0x20, 0x20}, 1},
      {"one readable entry", test::write_font_table({0xA1A1, 0xA4A2}, false), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempGameDir dir;
    write_game(dir, MIRELO_PROFILE);
    dir.write("mrqfont.tbl", c.table);
    test::FakeHost host;
    // The capture has to exist before the start, as the lines to be counted are written during it.
    test::LogCapture log;
    // A table without a readable entry is no error: the engine starts all the same.
    ASSERT_TRUE(start(MIRELO_PROFILE, dir, host).ok());
    const auto texts = log.texts();
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [&](const std::string& t) { return t.starts_with(said); }),
              static_cast<std::ptrdiff_t>(c.lines))
        << fmt::format("{}", fmt::join(texts, "\n"));
  }
}

// Without the game's own table the built-in one stands in; one line per start says which file was
// not read and why, since a glyph file ordered otherwise then shows wrong characters.
TEST(EngineStart, AFontTableThatCannotBeReadIsLoggedOnce) {
  struct Case {
    std::string label;
    std::function<void(const test::TempGameDir&)> prepare;
    std::string why;  ///< empty: no line
  };
  // A directory with the table's name is found but cannot be read, so the reason differs from that
  // of an absent file. The last case has a readable table and expects no line.
  const Case cases[] = {
      {"absent", [](const test::TempGameDir&) {}, "No such file or directory"},
      {"a directory", [](const test::TempGameDir& d) { d.make_dir("mrqfont.tbl"); }, "Is a directory"},
      {"present", [](const test::TempGameDir& d) { d.write("mrqfont.tbl", test::write_font_table({0xA1A1, 0xA4A2})); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempGameDir dir;
    write_game(dir, MIRELO_PROFILE);
    c.prepare(dir);
    test::FakeHost host;
    test::LogCapture log;
    ASSERT_TRUE(start(MIRELO_PROFILE, dir, host).ok());
    std::vector<std::string> said;
    for (const test::LogLine& l : log.lines()) {
      // The level goes in front of the text, so the comparison below also fixes the level at 1.
      if (l.text.starts_with("can't read font table")) said.push_back(fmt::format("{} {}", l.level, l.text));
    }
    std::vector<std::string> expected;
    if (!c.why.empty()) {
      expected.push_back(fmt::format("1 can't read font table {}: {}; the built-in table is used",
                                     (dir.path() / "mrqfont.tbl").string(), c.why));
    }
    // Comparing whole lists catches a repeated line as well as a missing one. The path in it is
    // the one in the game root.
    EXPECT_EQ(said, expected);
  }
}

}  // namespace
}  // namespace kovra
