/*
 * Checks the game's own state from creation to startup: the values it begins with, the digest that
 * sums it up, the search for petal sprites inside the executable, and the loading of startup
 * resources. The digest tests hash the expected bytes with a separate FNV helper and compare. The
 * startup tests write an executable to disk, build an archive beside it, and run the loader once
 * for each outcome. Since the executable stays on disk between the steps of a test, each step
 * depends on what the one before it left there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/games/palvane/palvane_hooks.h"
#include "core/games/palvane/palvane_state.h"
#include "palvane_fixture.h"
#include "support/executable_writer.h"

namespace kovra::test {
namespace {

// FNV-1a 64, worked out byte by byte.
std::uint64_t fnv_of(const Bytes8& bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  // The xor comes before the multiplication, as FNV-1a requires, and the product wraps modulo 2^64
  // because the type is unsigned.
  for (std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
  return h;
}
// Zero bytes still change the hash through the multiplication, so the result depends on n and a
// digest over the wrong length is noticed.
std::uint64_t fnv_of_zero_bytes(std::size_t n) { return fnv_of(Bytes8(n, 0)); }

// Binary mode keeps bytes equal to a newline unchanged on every platform, and an existing file is
// replaced. The stream closes on return, so the caller can read the file straight away.
void write_file(const std::filesystem::path& path, const Bytes8& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(PalvaneStateTest, FreshStateHoldsTheNewGameDayOnlyInTheSavePointVariables) {
  GamePart part = palvane_game_state_new();
  const PalvaneGameState& g = part.get<PalvaneGameState>();
  EXPECT_EQ(g.savepoint_vars[171], 3);
  EXPECT_EQ(g.savepoint_vars[173], 1);
  // The same index is 3 in the save point copy and 0 here: the live and select point variables
  // start empty.
  EXPECT_EQ(g.vars[171], 0);
  EXPECT_EQ(g.selectpoint_vars[171], 0);
  EXPECT_EQ(g.drawn_slots, (std::array<std::int32_t, 2>{-1, -1}));
  EXPECT_EQ(g.overlay_level, 16);
  ASSERT_EQ(g.time_of_day_frames.size(), 21u);
  EXPECT_EQ(g.time_of_day_frames[7].name, std::optional<std::string>("OC_07.QK2"));
  EXPECT_EQ(g.time_of_day_frames[7].x, 160);
  EXPECT_EQ(g.time_of_day_frames[7].kind, 3);
  EXPECT_EQ(g.time_of_day_frames[20].kind, 0);
  ASSERT_EQ(g.calendar_steps.size(), 11u);
  EXPECT_EQ(g.calendar_steps[4].y, 56);
  // A step's index is not the number in its picture's name: step 8 uses CBAK_07.
  EXPECT_EQ(g.calendar_steps[8].name, std::optional<std::string>("CBAK_07.QK2"));
  EXPECT_EQ(g.calendar_steps[9].ms, 300u);
  EXPECT_EQ(g.calendar_steps[9].kind, 7);
}

TEST(PalvaneStateTest, DigestOfAFreshStateAndOfSeenWordsWithUpperBits) {
  GamePart part = palvane_game_state_new();
  PalvaneGameState& g = part.get<PalvaneGameState>();
  StateDigest d = palvane_state_digest_of(g);
  EXPECT_EQ(d.registers, std::vector<std::int32_t>(256, 0));
  // The hash covers 339 words of four bytes, 1356 in all. Eight counted bits a word would make
  // 2712, so the total of 2710 is a value of its own and not words times eight.
  EXPECT_EQ(d.seen_total, 2710u);
  EXPECT_EQ(d.seen_count, 0u);
  EXPECT_EQ(d.seen_digest, fnv_of_zero_bytes(1356));
  EXPECT_EQ(d.registers_digest, fnv_of_zero_bytes(1024));
  const std::vector<std::pair<std::string, std::int32_t>> named = {
      {"date", 0}, {"weekday", 0}, {"time", 0}, {"calendar_day", 0}, {"sakura_num", 0}, {"rain_num", 0}};
  EXPECT_EQ(d.named_values, named);

  // 0x1FF sets a bit above the low byte, which separates the two rules: the count ignores that
  // bit, the hash includes it. Index 338 is the last word.
  g.seen[0] = 0x1FF;
  g.seen[338] = 0x3;
  g.vars[171] = 9;
  g.vars[174] = 2;
  g.petal_max = 30;
  g.rain_count = 50;
  g.calendar_day = 12;
  d = palvane_state_digest_of(g);
  EXPECT_EQ(d.seen_count, 10u);  // 8 from the low byte of 0x1FF, 2 from 0x3
  // Every word counts with all four bytes, low byte first.
  Bytes8 seen_bytes(1356, 0);
  seen_bytes[0] = 0xFF;
  seen_bytes[1] = 0x01;
  seen_bytes[4 * 338] = 0x03;
  EXPECT_EQ(d.seen_digest, fnv_of(seen_bytes));
  Bytes8 var_bytes(1024, 0);
  var_bytes[4 * 171] = 9;
  var_bytes[4 * 174] = 2;
  EXPECT_EQ(d.registers_digest, fnv_of(var_bytes));
  EXPECT_EQ(d.registers[171], 9);
  // The vector comparison checks order as well as values, so reordering the named values fails
  // here.
  const std::vector<std::pair<std::string, std::int32_t>> named2 = {
      {"date", 9}, {"weekday", 0}, {"time", 2}, {"calendar_day", 12}, {"sakura_num", 30}, {"rain_num", 50}};
  EXPECT_EQ(d.named_values, named2);
}

TEST(PalvaneStateTest, PetalSpritesAreFoundAfterTheDataSection) {
  struct Case {
    const char* name;
    Bytes8 exe;
    std::optional<std::uint64_t> offset;
    std::optional<PetalSearchError> error;
  };
  // The 0xEE filler holds no other copy of the name, which leaves the one at byte 1 as the only
  // candidate.
  Bytes8 at_one(64, 0xEE);
  for (int i = 0; i < 4; ++i) at_one[1 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>("data"[i]);
  at_one[5] = 0;
  // The arguments are file size, position of the section name, base and position of the signature,
  // with -1 for none. The sprites begin 17 bytes before the signature: 202 - 17 = 185 and 300 - 17
  // = 283. With base 0, a signature at 16 would give -1 and is refused, while 17 gives the valid
  // offset 0.
  const std::vector<Case> cases = {
      {"signature at base + 2", write_petal_executable(400, 100, 200, 202), 185, std::nullopt},
      {"signature at base + 1 is the first position", write_petal_executable(400, 100, 200, 201), std::nullopt,
       PetalSearchError::NO_SIGNATURE},
      {"no signature", write_petal_executable(400, 100, 200, -1), std::nullopt, PetalSearchError::NO_SIGNATURE},
      {"file shorter than base + 14", write_petal_executable(210, 100, 200, -1), std::nullopt, PetalSearchError::NO_SIGNATURE},
      {"section name at 1025", write_petal_executable(1200, 1025, 200, 300), std::nullopt, PetalSearchError::NO_SECTION_NAME},
      {"section name at 1024", write_petal_executable(1200, 1024, 200, 300), 283, std::nullopt},
      {"section name at 1", at_one, std::nullopt, PetalSearchError::NO_SECTION_NAME},
      // With a small base the sprites would start before the file: no match, not a huge offset.
      {"base 0, signature at 2", write_petal_executable(200, 100, 0, 2), std::nullopt, PetalSearchError::NO_SIGNATURE},
      {"base 0, signature at 16", write_petal_executable(200, 100, 0, 16), std::nullopt, PetalSearchError::NO_SIGNATURE},
      {"base 0, sprites at the file's first byte", write_petal_executable(200, 100, 0, 17), 0, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto r = palvane_find_petal_sprites(c.exe);
    // This asks whether an offset is expected, not whether it is non-zero, so the case with offset
    // 0 takes the success branch.
    if (c.offset) {
      ASSERT_TRUE(r.ok()) << c.name;
      EXPECT_EQ(*r, *c.offset) << c.name;
    } else {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.error(), *c.error) << c.name;
    }
  }
}

TEST(PalvaneStateTest, ExecutableIsFoundByNameIgnoringCase) {
  namespace fs = std::filesystem;
  // The second name differs in more than case: it ends in .Ex, and it is expected to be found too.
  for (const char* name : {"GOSR3.EXE", "Gosr3.Ex"}) {
    // += joins the text without a separator, giving root_GOSR3.EXE, so each spelling gets a
    // directory to itself.
    const fs::path root = fs::path("root_") += name;
    fs::create_directories(root);
    write_file(root / name, {1, 2, 3});
    const auto bytes = palvane_read_executable(root);
    ASSERT_TRUE(bytes.has_value()) << name;
    EXPECT_EQ(*bytes, (Bytes8{1, 2, 3})) << name;
  }
  const fs::path dir_only = "root_dir";
  // A directory with the right name does not count as the executable, and a root that does not
  // exist gives an empty result.
  fs::create_directories(dir_only / "gosr3.exe");
  EXPECT_FALSE(palvane_read_executable(dir_only).has_value());
  EXPECT_FALSE(palvane_read_executable("no_such_root").has_value());
}

class PalvaneStartupTest : public PalvaneTest {
 protected:
  // Seven calendar pictures of 8 by 4 pixels placed at x 16, plus the palette file unless a test
  // wants it to be the missing one.
  std::vector<PackFile> resources(bool with_palettes = true) {
    std::vector<PackFile> files;
    for (const char* name :
         {"CBAK.QK2", "CBAK_00.QK2", "CBAK_01.QK2", "CBAK_02.QK2", "CBAK_03.QK2", "CBAK_04.QK2", "CBAK_05.QK2"}) {
      files.push_back(picture_file(name, 8, 4, 1, 16, 2));
    }
    if (with_palettes) files.push_back(PackFile{"CHR_PAL.DAT", Bytes8(720, 7)});
    return files;
  }
};

TEST_F(PalvaneStartupTest, AllResourcesPresentPreparesTheGame) {
  write_file("gosr3.exe", write_petal_executable(400, 100, 200, 202));
  EngineState& s = build({}, resources());
  // Values other than the expected ones are put in first, so the checks below show that startup
  // really resets them.
  s.save_point.scn = 9;
  game().petal_live = 5;
  EXPECT_EQ(palvane_load_startup_resources(s), FLOW_GO_ON);
  EXPECT_EQ(game().petal_max, 0);
  EXPECT_EQ(game().petal_live, 0);
  EXPECT_EQ(game().petal_sprite_offset, 185u);
  ASSERT_EQ(game().calendar_sources.size(), 7u);
  ASSERT_EQ(game().calendar_layers.size(), 7u);
  const IndexedImage& layer = game().calendar_layers[0];
  EXPECT_EQ(layer.x0, 16);
  EXPECT_EQ(layer.width, 8);
  EXPECT_EQ(layer.height, 4);
  // The layer takes position and size from its picture but starts with 8 * 4 = 32 zero pixels.
  EXPECT_EQ(layer.pixels, Bytes8(32, 0));
  EXPECT_EQ(game().character_palettes.size(), 720u);
  const ScenePoint expected{0, 0, {255, 255, 255}, 0, 1, 0, 2};
  EXPECT_EQ(s.save_point, expected);
  EXPECT_EQ(s.display.palette[233], 0x7F7F7Fu);
  EXPECT_EQ(s.canvas.fill, 232);
  EXPECT_EQ(s.background.fill, 232);
}

TEST_F(PalvaneStartupTest, EachMissingResourceEndsTheGameWithItsLine) {
  {
    write_file("gosr3.exe", write_petal_executable(400, 100, 200, 202));
    EngineState& s = build({}, resources(false));
    EXPECT_EQ(palvane_load_startup_resources(s), FlowCode(2));
    EXPECT_TRUE(logs.contains("Can't open CHR_PAL.DAT."));
  }
  {
    // Without this, a line logged by an earlier step could satisfy a later check.
    logs.clear();
    write_file("gosr3.exe", write_petal_executable(400, 100, 200, -1));
    EngineState& s = build({}, resources());
    EXPECT_EQ(palvane_load_startup_resources(s), FlowCode(2));
    EXPECT_TRUE(logs.contains("Can't find sakura data in gosr3.exe"));
  }
  {
    logs.clear();
    // The name at 1100 lies past 1024, the last position accepted, so the search ends before it
    // looks for a signature.
    write_file("gosr3.exe", write_petal_executable(1200, 1100, 200, -1));
    EngineState& s = build({}, resources());
    EXPECT_EQ(palvane_load_startup_resources(s), FlowCode(2));
    EXPECT_TRUE(logs.contains("Can't find rdata segment in gosr3.exe"));
  }
  {
    logs.clear();
    std::filesystem::remove("gosr3.exe");
    EngineState& s = build({}, resources());
    EXPECT_EQ(palvane_load_startup_resources(s), FlowCode(2));
    EXPECT_TRUE(logs.contains("Can't open exefile gosr3.exe."));
  }
  {
    logs.clear();
    std::vector<PackFile> files = resources();
    // Removes CBAK_02. The executable is still deleted from the step above, yet the calendar line
    // is the one expected, so the pictures must be loaded before the executable is read.
    files.erase(files.begin() + 3);
    EngineState& s = build({}, files);
    EXPECT_EQ(palvane_load_startup_resources(s), FlowCode(2));
    EXPECT_TRUE(logs.contains("can't load calendar images..."));
    // Loading stops at the first picture that fails and keeps the three before it.
    EXPECT_EQ(game().calendar_sources.size(), 3u);
  }
}

}  // namespace
}  // namespace kovra::test
