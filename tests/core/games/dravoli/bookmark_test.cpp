/*
 * Checks how a Dravoli bookmark is packed into 286 bytes, read back and saved under a numbered
 * file name. The encode and decode functions are tried on plain bytes first, then through save and
 * load, which take the scene point from the engine state and the slot number and variable words
 * from the game's own state. Decoding writes into a point and a variable array that already exist,
 * so some tests prefill these to see which words the file leaves alone. The last test reads the
 * same bytes through the save inspector.
 */
#include "core/games/dravoli/dravoli_bookmark.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/engine/snapshot.h"
#include "core/games/game_registry.h"
#include "dravoli_fixture.h"
#include "support/temp_game_dir.h"

namespace kovra::test {
namespace {

class DravoliBookmarkTest : public DravoliTest {};

ScenePoint sample_point() {
  ScenePoint p;
  p.scn_offset = 300;
  p.bg_no = 17;
  p.character_no = {3, 255, 4};
  p.scn = 12;
  p.blk = 2;
  p.current_music = 9;
  p.bg_type = 1;
  return p;
}

// Word i holds i + 1 (low byte stored), so every stored position is told apart.
DravoliVars numbered_vars() {
  DravoliVars v{};
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::int32_t>(i + 1);
  return v;
}

TEST_F(DravoliBookmarkTest, EncodesTheDocumentedLayout) {
  const DravoliVars v = numbered_vars();
  const auto bytes = encode_dravoli_bookmark(sample_point(), v);
  ASSERT_EQ(bytes.size(), 286u);
  EXPECT_EQ(Bytes8(bytes.begin(), bytes.begin() + 12),
            (Bytes8{0x0C, 0x02, 0x00, 0x00, 0x01, 0x2C, 0x01, 0x11, 0x00, 0x03, 0xFF, 0x04}));
  // After 12 bytes of scene point come words 0 to 176, then the flags 222 to 249, then words 177
  // to 244, and the music number last: 12 + 177 + 28 + 68 + 1 = 286. Words 222 to 244 are thus
  // stored twice.
  for (std::size_t i = 0; i < 177; ++i) EXPECT_EQ(bytes[12 + i], (i + 1) & 0xFF) << i;
  for (std::size_t i = 0; i < 28; ++i) EXPECT_EQ(bytes[189 + i], (222 + i + 1) & 0xFF) << i;
  for (std::size_t i = 0; i < 68; ++i) EXPECT_EQ(bytes[217 + i], (177 + i + 1) & 0xFF) << i;
  EXPECT_EQ(bytes[285], 9);

  ScenePoint back;
  // Starts as a copy because words from 250 on are not in the file and could not be compared
  // otherwise.
  DravoliVars decoded = v;
  decode_dravoli_bookmark(bytes, back, decoded);
  EXPECT_EQ(back, sample_point());
  EXPECT_EQ(decoded, v);  // every stored word is below 256 here
}

TEST_F(DravoliBookmarkTest, ValuesKeepTheirLowByte) {
  DravoliVars v{};
  v[5] = 300;
  ScenePoint p = sample_point();
  p.bg_no = 0x1FF;
  const auto bytes = encode_dravoli_bookmark(p, v);
  // 300 - 256 = 44; the high part is lost without an error.
  EXPECT_EQ(bytes[12 + 5], 44);
  EXPECT_EQ(bytes[7], 0xFF);
}

TEST_F(DravoliBookmarkTest, ShortFilesReadMissingBytesAsMinusOne) {
  ScenePoint p;
  DravoliVars v{};
  // Seven bytes reach as far as bg_type. The offset is big-endian, so 0, 0, 0, 5 reads as 5.
  decode_dravoli_bookmark(Bytes8{7, 1, 0, 0, 0, 5, 0}, p, v);
  EXPECT_EQ(p.scn, 7);
  EXPECT_EQ(p.blk, 1);
  EXPECT_EQ(p.scn_offset, 5);
  EXPECT_EQ(p.bg_type, 0);
  EXPECT_EQ(p.bg_no, -1);
  EXPECT_EQ(p.character_no, (std::array<std::int32_t, 3>{-1, -1, -1}));
  EXPECT_EQ(p.current_music, -1);
  for (std::size_t i = 0; i < 250; ++i) EXPECT_EQ(v[i], -1) << i;
  for (std::size_t i = 250; i < 281; ++i) EXPECT_EQ(v[i], 0) << i;

  decode_dravoli_bookmark(Bytes8{}, p, v);
  EXPECT_EQ(p.scn, -1);
  EXPECT_EQ(p.blk, -1);
  // -1 at each of the four places: -16777216 - 65536 - 256 - 1.
  EXPECT_EQ(p.scn_offset, -16843009);
  // A missing type byte, like any unknown type, falls back to 2.
  EXPECT_EQ(p.bg_type, 2);

  // An offset of 2^31 or more comes back negative.
  decode_dravoli_bookmark(Bytes8{0, 0, 0x80, 0, 0, 1}, p, v);
  EXPECT_EQ(p.scn_offset, -2147483647);
}

TEST_F(DravoliBookmarkTest, TheSecondCopyOfSavePointFlagsWins) {
  Bytes8 bytes(286, 0);
  for (std::size_t i = 189; i < 217; ++i) bytes[i] = 1;
  // The second block starts at 217 with word 177, so word 222 lies at 217 + 45 = 262. It runs to
  // word 244, which leaves flags 23 to 27 with their first and only copy.
  for (std::size_t i = 262; i < 285; ++i) bytes[i] = 2;
  bytes[6] = 7;  // no known type
  ScenePoint p;
  DravoliVars v{};
  decode_dravoli_bookmark(bytes, p, v);
  for (std::size_t f = 0; f < 28; ++f) EXPECT_EQ(v[222 + f], f <= 22 ? 2 : 1) << f;
  EXPECT_EQ(p.bg_type, 2);
}

TEST_F(DravoliBookmarkTest, SaveAndLoadGoThroughTheSaveRoot) {
  TempGameDir dir;
  EngineState& s = build({});
  s.save_root = dir.path().string();
  game().siori_no = 3;
  s.save_point = sample_point();
  game().vars = numbered_vars();
  save_dravoli_bookmark(s);
  EXPECT_EQ(dravoli_bookmark_path(s, 3), dir.path() / "dravoli3.dat");
  ASSERT_TRUE(std::filesystem::exists(dir.path() / "dravoli3.dat"));

  s.save_point = ScenePoint{};
  // 500 does not fit in a byte, so a word that still holds it was not read from the file.
  for (auto& w : game().vars) w = 500;
  load_dravoli_bookmark(s);
  EXPECT_EQ(s.save_point, sample_point());
  EXPECT_EQ(vars()[10], 11);
  // Not in the file: the select-point flags and the colour words keep their values.
  EXPECT_EQ(vars()[250], 500);
  EXPECT_EQ(vars()[280], 500);

  // No file: a fresh bookmark, nothing logged.
  game().siori_no = 1;
  logs.clear();
  load_dravoli_bookmark(s);
  EXPECT_EQ(s.save_point, dravoli_fresh_save_point());
  EXPECT_EQ(vars()[10], 0);
  EXPECT_EQ(vars()[249], 0);
  EXPECT_EQ(vars()[250], 500);
  // Unlike a load from a file, a fresh bookmark clears the colour words; the select-point flags
  // stay in both cases.
  EXPECT_EQ(vars()[280], 0);
  EXPECT_TRUE(logs.lines().empty());
}

TEST_F(DravoliBookmarkTest, WithoutASaveRootTheCurrentDirectoryIsUsed) {
  EngineState& s = build({});
  s.save_root.clear();
  EXPECT_EQ(dravoli_bookmark_path(s, 0), std::filesystem::path(".") / "dravoli0.dat");
}

TEST_F(DravoliBookmarkTest, AWriteFailureIsOnlyLogged) {
  TempGameDir dir;
  EngineState& s = build({});
  // A directory under the file's name makes the write fail.
  dir.make_dir("dravoli0.dat");
  s.save_root = dir.path().string();
  save_dravoli_bookmark(s);
  ASSERT_EQ(logs.lines().size(), 1u);
  EXPECT_EQ(logs.lines()[0].text.rfind("MireloSave: ", 0), 0u);
  // A directory in the file's place reads as no file.
  s.save_point.scn = 9;
  load_dravoli_bookmark(s);
  EXPECT_EQ(s.save_point, dravoli_fresh_save_point());
}

TEST_F(DravoliBookmarkTest, SaveSummariesDecodeThroughTheHook) {
  const auto bytes = encode_dravoli_bookmark(sample_point(), DravoliVars{});
  const auto info = inspect_save(game_list(), "dravoli2.dat", bytes);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->game, GameKind::DRAVOLI);
  EXPECT_EQ(info->slot, 2);
  EXPECT_TRUE(info->complete);
  EXPECT_EQ(info->point, sample_point());
  // One byte too many: the save no longer counts as complete, yet its scene point is still
  // decoded.
  const auto longer = inspect_save(game_list(), "dravoli2.dat", cat({bytes, {1}}));
  ASSERT_TRUE(longer.has_value());
  EXPECT_FALSE(longer->complete);
  EXPECT_EQ(longer->point, sample_point());
}

}  // namespace
}  // namespace kovra::test
