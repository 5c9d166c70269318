/*
 * Checks how paths and log text are rewritten so that a root shows as a placeholder such as
 * <game>. One test feeds single paths to redact_path, the next builds the placeholder table that
 * redact_text searches with, and the last covers the length cut of redact_text.
 */
#include "plugin/redaction.h"

#include <gtest/gtest.h>

#include "support/temp_game_dir.h"

namespace kovra::test {
namespace {

namespace fs = std::filesystem;

TEST(RedactPath, ShowsPathsAgainstTheRoots) {
  const PathRoots roots{"/data/g", "/data/g/DATA", "/data/s", fs::path("/data/c")};
  // Matching goes by whole path components, so /data/gx is not inside /data/g. Outside the roots
  // just the last component is kept, and nothing at all where that is empty or "..".
  const std::vector<std::pair<fs::path, std::string>> cases = {
      {"/data/g", "<game>"},
      {"/data/g/", "<game>"},
      {"/data/g/file.pak", "<game>/file.pak"},
      {"/data/g/DATA/bgm", "<game>/DATA/bgm"},
      {"/data/gx/file", "<external>/file"},
      {"/data/s/mirelo1.dat", "<save>/mirelo1.dat"},
      {"/data/c/kovra_log.log", "<cache>/kovra_log.log"},
      {"/elsewhere/music/cd", "<external>/cd"},
      {"/", "<external>"},
      {"/a/..", "<external>"},
      {"/data/g/a\\b", "<game>/a/b"},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(redact_path(roots, path), want) << path;
  const PathRoots no_cache{"/g", "/g", "/s", std::nullopt};
  EXPECT_EQ(redact_path(no_cache, "/c/x"), "<external>/x");
  const PathRoots slashed{"/g/", "/g/", "/s/", fs::path("/c/")};  // roots given with a trailing slash
  EXPECT_EQ(redact_path(slashed, "/s/mirelo1.dat"), "<save>/mirelo1.dat");
}

TEST(Placeholders, PlainAndCanonicalFormsLongestFirst) {
  TempGameDir dir;
  const fs::path real = dir.make_dir("real");
  fs::create_directory_symlink(real, dir.path() / "link");
  std::vector<Placeholder> table;
  build_path_placeholders(table, dir.path() / "link", "<game>");
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].path, (dir.path() / "link").string());
  // A root reached through a link gets a second entry, because text may name either form.
  EXPECT_EQ(table[1].path, fs::canonical(real).string());
  std::vector<Placeholder> once;
  build_path_placeholders(once, fs::canonical(real), "<game>");
  EXPECT_EQ(once.size(), 1u);
  std::vector<Placeholder> missing;
  // A path that does not exist has no canonical form to add.
  build_path_placeholders(missing, "/nonexistent/kovra", "<save>");
  EXPECT_EQ(missing.size(), 1u);

  const auto sorted = build_placeholder_table("/nonexistent/g", "/nonexistent/g", "/nonexistent/g/save", std::nullopt);
  ASSERT_EQ(sorted.size(), 3u);
  // With <game> tried first, the save path would read <game>/save/a.dat.
  EXPECT_EQ(sorted[0].placeholder, "<save>");
  EXPECT_EQ(redact_text(sorted, "open /nonexistent/g/save/a.dat and /nonexistent/g/x", 512),
            "open <save>/a.dat and <game>/x");
}

TEST(RedactText, CutsAtACharacterBoundary) {
  EXPECT_EQ(redact_text({}, std::string(600, 'a'), 512), std::string(512, 'a'));
  const std::string three_byte = "\xe3\x81\x82";  // bytes 511..513 (from 1) form one character
  // 510 + 3 bytes pass the limit of 512 by one, so the whole character goes and 510 bytes stay.
  const std::string line = std::string(510, 'b') + three_byte + "tail";
  EXPECT_EQ(redact_text({}, line, 512), std::string(510, 'b'));
  // An entry with an empty path must match nowhere.
  EXPECT_EQ(redact_text({{"", "<game>"}}, "keep", 512), "keep");
}

}  // namespace
}  // namespace kovra::test
