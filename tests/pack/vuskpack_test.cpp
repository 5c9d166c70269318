#include "pack/vuskpack.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "pack/lzss.h"
#include "support/log_capture.h"
#include "support/lzss_encoder.h"
#include "support/temp_game_dir.h"
#include "support/vuskpack_writer.h"

namespace kovra {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::VuskKey;
using test::VuskPackWriter;

Result<VuskPack, IoError> open_bytes(const Bytes& bytes) { return vuskpack_open(FileData(bytes)); }

Bytes text(std::string_view s) { return {s.begin(), s.end()}; }

std::array<std::uint8_t, 12> field(std::string_view twelve) {
  std::array<std::uint8_t, 12> f{};
  for (std::size_t i = 0; i < twelve.size() && i < 12; ++i) f[i] = static_cast<std::uint8_t>(twelve[i]);
  return f;
}

const VuskKey KEY = {0x3C, 0x91, 0x07, 0xE2, 0x55, 0xA8, 0x1F, 0xC4, 0x6B, 0xFE, 0x30};

Bytes random_bytes(std::size_t n, std::mt19937& rng) {
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

TEST(VuskPackOpen, MagicAndTableErrors) {
  struct Case {
    Bytes bytes;
    const char* message;
  };
  const Case cases[] = {
      {{}, "vuskpack_open/check magic"},
      {text("VUSKPAC"), "vuskpack_open/check magic"},
      {text(std::string_view("VUSKPACX\0\0", 10)), "vuskpack_open/check magic"},
      {text(std::string_view("vuskpack\0\0", 10)), "vuskpack_open/check magic"},
      {text("VUSKPACK\x01"), "vuskpack_open/file table out of range"},  // count byte 9 reads as 0
      {text(std::string_view("VUSKPACK\x01\x00", 10)), "vuskpack_open/file table out of range"},
      {[] {
         Bytes b = text(std::string_view("VUSKPACK\x02\x00", 10));
         b.resize(47);  // two records need 48 bytes
         return b;
       }(),
       "vuskpack_open/file table out of range"},
  };
  for (const auto& c : cases) {
    auto r = open_bytes(c.bytes);
    ASSERT_FALSE(r.ok()) << c.message;
    EXPECT_EQ(r.error().kind, EINVAL);
    EXPECT_EQ(r.error().message, c.message);
  }
}

TEST(VuskPackOpen, ArchivesWithoutEntries) {
  // The count of an 8-byte file reads as 0 from beyond its end.
  for (const Bytes& bytes : {text(std::string_view("VUSKPACK\0\0", 10)), text("VUSKPACK")}) {
    auto r = open_bytes(bytes);
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(r->count, 0);
    EXPECT_EQ(r->kind, 4);
    EXPECT_TRUE(r->entries.empty());
    EXPECT_EQ(vuskpack_find(*r, "A.B"), std::nullopt);
    EXPECT_EQ(vuskpack_read(*r, 0), std::nullopt);
  }
}

TEST(VuskPackOpen, KindByCount) {
  const std::pair<std::uint16_t, std::uint8_t> cases[] = {{403, 0}, {507, 1}, {584, 2}, {993, 2}, {114, 3},
                                                          {0, 4},   {12, 4},  {404, 4}, {992, 4}};
  for (auto [count, kind] : cases) EXPECT_EQ(vuskpack_kind(count), kind) << count;
}

// Builds one archive with name fields chosen by the test, then checks names and lookup names.
TEST(VuskPackOpen, NamesFromRecords) {
  struct Case {
    std::string_view field;  // 12 bytes: base, extension, unused byte
    std::string name;
    std::string_view lookup;  // 13 bytes
  };
  using sv = std::string_view;
  const Case cases[] = {
      {sv("KNJ_ALL KNJ\0", 12), "KNJ_ALL.KNJ", sv("KNJ_ALL.KNJ\0\0", 13)},
      {sv("ABCDEFGHXYZ\0", 12), "ABCDEFGH.XYZ", sv("ABCDEFGH.XYZ\0", 13)},
      // A NUL before any space: the base keeps all 8 bytes, so the name ends before the dot.
      {sv("ABCDE\0\0\0XYZ\0", 12), "ABCDE", sv("ABCDE\0\0\0.\0\0\0\0", 13)},
      {sv("AB  CD  TXT\0", 12), "AB.TXT", sv("AB.TXT\0\0\0\0\0\0\0", 13)},
      {sv("MAP1    D\0T\0", 12), "MAP1.D", sv("MAP1.D\0\0\0\0\0\0\0", 13)},
      {sv("AB      \0\0\0\0", 12), "AB.", sv("AB.\0\0\0\0\0\0\0\0\0\0", 13)},
  };
  VuskPackWriter w(KEY);
  w.set_unused_fill(0xA5);
  for (const auto& c : cases) w.add_raw(field(c.field), text("data"));
  w.pad_entries();
  auto pack = open_bytes(w.bytes());
  ASSERT_TRUE(pack.ok()) << pack.error().message;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(pack->entries[i].name, cases[i].name);
    EXPECT_EQ(std::string_view(pack->names[i].data(), 13), cases[i].lookup) << cases[i].name;
  }
}

TEST(VuskPackOpen, DirectoryMayOverlapTheHeader) {
  // Three records in a 72-byte file: the directory is the whole file, header included. The plain
  // directory is chosen first; key bytes 0..9 are whatever turns it into "VUSKPACK" 03 00.
  Bytes plain(72, 0);
  const std::string_view names[] = {"ABCDEFGHQRS", "B       DAT", "C       DAT"};
  for (std::size_t k = 0; k < 3; ++k) {
    std::copy(names[k].begin(), names[k].end(), plain.begin() + 24 * k);
    plain[24 * k + 12] = static_cast<std::uint8_t>(10 * k);  // offset
    plain[24 * k + 16] = 5;                                  // length
  }
  const Bytes head = text(std::string_view("VUSKPACK\x03\x00", 10));
  VuskKey key{};
  for (std::size_t j = 0; j < 10; ++j) key[j] = static_cast<std::uint8_t>(head[j] - plain[j]);
  key[10] = 0x77;
  Bytes file(72);
  for (std::size_t j = 0; j < 72; ++j) file[j] = static_cast<std::uint8_t>(plain[j] + key[j % 11]);
  ASSERT_EQ(Bytes(file.begin(), file.begin() + 10), head);

  auto pack = open_bytes(file);
  ASSERT_TRUE(pack.ok()) << pack.error().message;
  EXPECT_EQ(pack->key, key);
  EXPECT_EQ(pack->entries[0].name, "ABCDEFGH.QRS");
  EXPECT_EQ(pack->entries[2].name, "C.DAT");
  EXPECT_EQ(pack->entries[2].offset, 20u);
  EXPECT_EQ(pack->entries[2].length, 5u);
}

TEST(VuskPackFind, MatchesIgnoringAsciiCaseOnly) {
  VuskPackWriter w(KEY);
  w.add("KNJ_ALL.KNJ", text("k"));
  w.add("Bg01.qk2", text("VUSK256 first"));
  w.add("BG01.QK2", text("VUSK256 second"));
  w.add("IMG[1].DAT", text("i"));
  w.pad_entries();
  auto pack = open_bytes(w.bytes());
  ASSERT_TRUE(pack.ok()) << pack.error().message;

  struct Case {
    std::string_view query;
    std::optional<std::size_t> index;
  };
  const Case cases[] = {
      {"knj_all.knj", 0},
      {"KNJ_ALL.KNJ", 0},
      {"KNJ_ALL.KN", std::nullopt},
      {"KNJ_ALL.KNJX", std::nullopt},
      {std::string_view("KNJ_ALL.KNJ\0more", 16), 0},
      {"bg01.QK2", 1},               // two names equal but for case: the first in directory order
      {"IMG{1}.DAT", std::nullopt},  // '[' and '{' differ by the case bit but are not letters
      {"img[1].dat", 3},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(vuskpack_find(*pack, c.query), c.index) << c.query;
}

TEST(VuskPackRead, EntryRangesAndKeyRemoval) {
  const Bytes first = text("hello, archive");  // 14 bytes: the key wraps once inside it
  VuskPackWriter w(KEY);
  w.add("FIRST.DAT", first);
  w.add("EMPTY.DAT", {});
  // Header and data: 10 + 14 bytes, then 9 one-byte padding entries; 13 records follow, so the
  // file is 24 + 9 + 13 * 24 = 345 bytes.
  const std::uint32_t file_length = 345;
  w.add_record(field("PAST    DAT"), file_length - 2, 5);
  w.add_record(field("TAIL    DAT"), file_length - 4, 4);
  w.pad_entries(13);
  const Bytes file = w.bytes();
  ASSERT_EQ(file.size(), file_length);
  auto pack = open_bytes(file);
  ASSERT_TRUE(pack.ok()) << pack.error().message;

  EXPECT_EQ(vuskpack_read(*pack, 0), first);
  EXPECT_EQ(vuskpack_read(*pack, 1), Bytes{});
  const auto past = vuskpack_find(*pack, "past.dat");
  ASSERT_TRUE(past.has_value());
  EXPECT_EQ(vuskpack_read(*pack, *past), std::nullopt);
  // An entry that ends exactly at the end of the file reads; its key starts at its own offset.
  Bytes tail(4);
  for (std::size_t i = 0; i < 4; ++i) tail[i] = static_cast<std::uint8_t>(file[file_length - 4 + i] - KEY[i]);
  EXPECT_EQ(vuskpack_read(*pack, 3), tail);
  EXPECT_EQ(vuskpack_read(*pack, 13), std::nullopt);
  EXPECT_EQ(vuskpack_read(*pack, static_cast<std::size_t>(-1)), std::nullopt);
}

// Archives shaped like the games': pictures with their magic, scenario files, sounds.
std::vector<test::PackFile> game_like_files(std::size_t count, std::size_t max_size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<test::PackFile> files;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t size = rng() % max_size;
    Bytes bytes = random_bytes(size, rng);
    std::string name;
    switch (i % 4) {
      case 0: {
        name = fmt::format("BG{:03}.QK2", i);
        const Bytes magic = text("VUSK256");
        bytes.insert(bytes.begin(), magic.begin(), magic.end());
        break;
      }
      case 1: {
        name = fmt::format("CG{:04}.QKG", i);
        const Bytes magic = text("VUSKCODE");
        bytes.insert(bytes.begin(), magic.begin(), magic.end());
        break;
      }
      case 2: name = fmt::format("SCN{:03}.DAT", i); break;
      default: name = fmt::format("SE{:02}.WAV", i % 100); break;
    }
    files.push_back({name, std::move(bytes)});
  }
  return files;
}

TEST(VuskPackKey, RecoveredFromRandomKeysOverGameSizedArchives) {
  struct Case {
    std::size_t count;
    std::size_t max_size;  // 993 entries of up to 40000 bytes pass 16 MiB
    std::uint8_t kind;
  };
  const Case cases[] = {{12, 30000, 4}, {114, 60000, 3}, {993, 40000, 2}};
  for (const auto& c : cases) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
      const VuskKey key = test::random_vusk_key(seed * 1000 + static_cast<std::uint32_t>(c.count));
      const auto files = game_like_files(c.count, c.max_size, seed);
      VuskPackWriter w(key);
      w.set_unused_fill(static_cast<std::uint8_t>(seed * 0x55));
      for (const auto& f : files) w.add(f.name, f.bytes);
      test::LogCapture log;
      auto pack = open_bytes(w.bytes());
      ASSERT_TRUE(pack.ok()) << c.count << " entries, seed " << seed << ": " << pack.error().message;
      EXPECT_TRUE(log.lines().empty()) << log.texts().front();
      EXPECT_EQ(pack->key, key);
      EXPECT_EQ(pack->count, c.count);
      EXPECT_EQ(pack->kind, c.kind);
      ASSERT_EQ(pack->entries.size(), c.count);
      for (std::size_t i = 0; i < c.count; ++i) {
        ASSERT_EQ(pack->entries[i].name, files[i].name);
        ASSERT_EQ(vuskpack_read(*pack, i), files[i].bytes) << files[i].name;
      }
    }
  }
}

TEST(VuskPackKey, TooFewRecordsToRevealTheKey) {
  // The zero bytes that reveal the key: the top byte of every length; the top byte of every offset
  // in a file under 16 MiB; the two upper bytes of both under 64 KiB; the three upper bytes under
  // 256 bytes. Record k's bytes 12+b and 16+b use key positions (24k + 12 + b) mod 11 and
  // (24k + 16 + b) mod 11; the archive opens when those cover all eleven positions.
  struct Case {
    std::size_t count;
    std::size_t size;
    bool opens;
  };
  const Case cases[] = {
      {1, 10, false},        // under 256 bytes: positions 2,3,4,6,7,8
      {2, 10, false},        // adds 4,5,6,8,9,10
      {3, 10, true},         // adds 6,7,8,10,0,1
      {3, 100, false},       // under 64 KiB: 3,4,7,8, 5,6,9,10, 7,8,0,1
      {4, 100, true},        // adds 9,10,2,3
      {8, 10000, false},     // offsets and lengths' top bytes: 2k+4 for k = 0..9, no 3
      {9, 10000, true},      // 2k+4 for k = 0..10
      {10, 1700000, false},  // over 16 MiB, lengths only: 2k+8 for k = 0..9, no 6
      {11, 1600000, true},   // 2k+8 for k = 0..10
  };
  for (const auto& c : cases) {
    VuskPackWriter w(test::random_vusk_key(static_cast<std::uint32_t>(c.count * 7 + c.size)));
    const Bytes data(c.size, 0x11);
    for (std::size_t i = 0; i < c.count; ++i) w.add(fmt::format("E{}.DAT", i), data);
    auto pack = open_bytes(w.bytes());
    EXPECT_EQ(pack.ok(), c.opens) << c.count << " x " << c.size;
    if (!pack.ok()) {
      EXPECT_EQ(pack.error().kind, EINVAL);
      EXPECT_EQ(pack.error().message, "vuskpack_open/key not found");
    }
  }
}

// A damaged directory record does not make the archive unopenable: its entry is listed (found by
// its lookup name, its name read as UTF-8 with invalid bytes replaced) and reads as none when its
// range lies beyond the file; every other entry reads as before.
TEST(VuskPackKey, OneDamagedRecordCostsOnlyItsEntry) {
  struct Case {
    const char* what;
    std::size_t record_byte;
    std::uint8_t plain;
    std::string name;    // the entry's name
    std::string lookup;  // what vuskpack_find is given
    bool reads;
  };
  const Case cases[] = {
      {"control byte in a name", 2, 0x07, "F5\x07.DAT", "f5\x07.dat", true},
      {"byte that is no UTF-8 in a name", 2, 0x80, "F5\xEF\xBF\xBD.DAT", "F5\x80.DAT", true},
      {"offset beyond the file", 14, 0x40, "F5.DAT", "F5.DAT", false},
      {"length beyond the file", 18, 0x40, "F5.DAT", "F5.DAT", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VuskPackWriter w(KEY);
    std::mt19937 rng(4);
    std::vector<Bytes> data;
    for (int i = 0; i < 12; ++i) {
      data.push_back(random_bytes(100, rng));
      w.add(fmt::format("F{}.DAT", i), data.back());
    }
    Bytes file = w.bytes();
    const std::size_t j = 24 * 5 + c.record_byte;  // record 5, counted from the directory
    file[file.size() - 12 * 24 + j] = static_cast<std::uint8_t>(c.plain + KEY[j % 11]);
    auto pack = open_bytes(file);
    ASSERT_TRUE(pack.ok()) << pack.error().message;
    EXPECT_EQ(pack->key, KEY);
    EXPECT_EQ(pack->entries[5].name, c.name);
    EXPECT_EQ(vuskpack_find(*pack, c.lookup), std::optional<std::size_t>(5));
    EXPECT_EQ(vuskpack_read(*pack, 5).has_value(), c.reads);
    for (std::size_t i = 0; i < 12; ++i) {
      if (i == 5) continue;
      EXPECT_EQ(vuskpack_read(*pack, i), data[i]) << i;
    }
  }
}

// The key check keeps its strength: a directory in which most records are implausible under the
// voted key is taken as a wrong key, not listed as made-up entries.
TEST(VuskPackKey, MostlyImplausibleRecordsRejectTheKey) {
  for (std::size_t damaged : {6u, 7u, 12u}) {
    VuskPackWriter w(KEY);
    std::mt19937 rng(4);
    for (int i = 0; i < 12; ++i) w.add(fmt::format("F{}.DAT", i), random_bytes(100, rng));
    Bytes file = w.bytes();
    for (std::size_t k = 0; k < damaged; ++k) {
      const std::size_t j = 24 * k + 1;  // a control byte in the record's name
      file[file.size() - 12 * 24 + j] = static_cast<std::uint8_t>(0x01 + KEY[j % 11]);
    }
    auto pack = open_bytes(file);
    ASSERT_FALSE(pack.ok()) << damaged;
    EXPECT_EQ(pack.error().message, "vuskpack_open/key not found") << damaged;
  }
}

TEST(VuskPackKey, WarnsForPicturesWithoutTheirMagic) {
  VuskPackWriter w(KEY);
  w.add("BG001.QK2", text("VUSK256 picture"));
  w.add("BG002.QK2", text("NOTAPICTURE"));
  w.add("CG001.QKG", text("VUSKCODE picture"));
  w.add("cg002.qkg", text("VUSK256 wrong kind"));
  w.add("SHORT.QK2", text("VUSK"));
  w.add("SCN001.DAT", text("no magic needed"));
  w.add_record(field("FAR     QK2"), 200, 300);  // runs past the end: nothing to check
  w.pad_entries();
  test::LogCapture log;
  auto pack = open_bytes(w.bytes());
  ASSERT_TRUE(pack.ok()) << pack.error().message;
  const std::vector<std::string> expected = {
      "vuskpack_open: BG002.QK2 lacks its VUSK256 magic; the archive key may be wrong",
      "vuskpack_open: cg002.qkg lacks its VUSKCODE magic; the archive key may be wrong",
      "vuskpack_open: SHORT.QK2 lacks its VUSK256 magic; the archive key may be wrong",
  };
  EXPECT_EQ(log.texts(), expected);
  for (const auto& l : log.lines()) EXPECT_EQ(l.level, 1);
}

// Every outcome of a damaged archive is an error or entries that read within the file.
void expect_safe(const Bytes& bytes) {
  auto pack = open_bytes(bytes);
  if (!pack.ok()) {
    EXPECT_TRUE(pack.error().message == "vuskpack_open/check magic" ||
                pack.error().message == "vuskpack_open/file table out of range" ||
                pack.error().message == "vuskpack_open/key not found")
        << pack.error().message;
    return;
  }
  for (std::size_t i = 0; i < pack->entries.size(); ++i) {
    const auto r = vuskpack_read(*pack, i);
    if (r)
      EXPECT_EQ(r->size(), pack->entries[i].length);
    else
      EXPECT_GT(pack->entries[i].offset + pack->entries[i].length, bytes.size());
    (void)vuskpack_find(*pack, pack->entries[i].name);
  }
}

TEST(VuskPackOpen, EveryTruncationAndRandomDamageIsSafe) {
  VuskPackWriter w(KEY);
  w.add("KNJ_ALL.KNJ", text("glyphs"));
  w.add("BG001.QK2", text("VUSK256...."));
  w.add("SCN001.DAT", test::lzss_encode(text("a scenario a scenario a scenario")));
  w.add("EMPTY.DAT", {});
  const Bytes file = w.bytes();
  ASSERT_TRUE(open_bytes(file).ok());
  test::LogCapture quiet;  // damaged pictures warn
  for (std::size_t len = 0; len < file.size(); ++len) expect_safe(Bytes(file.begin(), file.begin() + len));

  std::mt19937 rng(11);
  for (int i = 0; i < 3000; ++i) {
    Bytes damaged = file;
    for (int k = 0, n = 1 + static_cast<int>(rng() % 3); k < n; ++k)
      damaged[rng() % damaged.size()] = static_cast<std::uint8_t>(rng());
    expect_safe(damaged);
  }
}

TEST(OpenDataFile, FindsTheArchiveIgnoringCaseAndUnpacksItsEntries) {
  test::TempGameDir root;
  const auto game = root.make_dir("Game");
  std::mt19937 rng(21);
  Bytes scenario;
  for (int i = 0; i < 300; ++i) {
    const std::string line = fmt::format("line {} of the story\n", i % 17);
    scenario.insert(scenario.end(), line.begin(), line.end());
  }
  const Bytes picture = [&] {
    Bytes p = text("VUSK256");
    const Bytes rest = random_bytes(5000, rng);
    p.insert(p.end(), rest.begin(), rest.end());
    return p;
  }();
  VuskPackWriter w(test::random_vusk_key(77));
  w.add("SCN001.DAT", test::lzss_encode(scenario));
  w.add("BG001.QK2", picture);
  w.pad_entries();
  w.write(game / "keb_data.pak");

  auto pack = open_data_file(game, "KEB_DATA.PAK");
  ASSERT_TRUE(pack.ok());
  EXPECT_TRUE(pack->data.is_mapped());
  const auto scn = vuskpack_find(*pack, "scn001.dat");
  ASSERT_EQ(scn, 0u);
  const auto packed = vuskpack_read(*pack, *scn);
  ASSERT_TRUE(packed.has_value());
  Bytes unpacked(scenario.size());
  lzss_decompress(*packed, unpacked);
  EXPECT_EQ(unpacked, scenario);
  EXPECT_EQ(vuskpack_read(*pack, *vuskpack_find(*pack, "Bg001.Qk2")), picture);
}

VuskPackWriter archive_of(std::size_t count) {
  VuskPackWriter w(KEY);
  w.pad_entries(count);
  return w;
}

TEST(OpenDataFile, OrderOfAttempts) {
  namespace fs = std::filesystem;
  test::TempGameDir root;
  const auto dir = root.make_dir("game");

  // The exact name wins over one equal ignoring case.
  archive_of(12).write(dir / "KEB_DATA.PAK");
  archive_of(13).write(dir / "keb_data.pak");
  auto exact = open_data_file(dir, "KEB_DATA.PAK");
  ASSERT_TRUE(exact.ok());
  EXPECT_EQ(exact->count, 12);

  // An empty file under the exact name fails to map; the name in the current directory is next.
  root.write("game/GOSR3DAT.PAK", Bytes{});
  archive_of(14).write(fs::current_path() / "GOSR3DAT.PAK");
  auto bare = open_data_file(dir, "GOSR3DAT.PAK");
  fs::remove(fs::current_path() / "GOSR3DAT.PAK");
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(bare->count, 14);

  // Neither the exact name nor the bare name exists: the listing finds the name equal ignoring case.
  archive_of(15).write(dir / "Gosr3Scn.pak");
  auto listed = open_data_file(dir, "GOSR3SCN.PAK");
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(listed->count, 15);

  // Two listed names equal ignoring case, one of them no archive: only the first in listing order
  // is tried. The listing order is the file system's, so the two directories swap which name holds
  // the archive and the expectation follows the order actually listed; between them both outcomes
  // occur.
  const std::string names[2] = {"KEB2DATA.pak", "keb2data.PAK"};
  for (int archive_at : {0, 1}) {
    SCOPED_TRACE(archive_at);
    const auto both = root.make_dir("both" + std::to_string(archive_at));
    archive_of(16).write(both / names[archive_at]);
    root.write_text("both" + std::to_string(archive_at) + "/" + names[1 - archive_at], "not an archive");
    const std::string first_listed = fs::directory_iterator(both)->path().filename().string();
    auto first_only = open_data_file(both, "Keb2Data.Pak");
    EXPECT_EQ(first_only.ok(), first_listed == names[archive_at]) << "first listed: " << first_listed;
  }

  struct Missing {
    fs::path dir;
    std::string name;
  };
  const Missing missing[] = {
      {dir, "KEB2DATA.PAK"},
      {root.path() / "nowhere", "KEB2DATA.PAK"},
      {dir, std::string("KEB_DATA.PAK\0x", 14)},
  };
  for (const auto& m : missing) {
    auto r = open_data_file(m.dir, m.name);
    ASSERT_FALSE(r.ok()) << m.name;
    EXPECT_EQ(r.error().name, m.name);
  }
}

// A file under the asked name that does not open says why in one log line; a missing one says
// nothing (the caller names it).
TEST(OpenDataFile, AFileThatDoesNotOpenSaysWhy) {
  test::TempGameDir root;
  const auto dir = root.make_dir("game");
  archive_of(12).write(root.path() / "whole.pak");
  const Bytes whole = test::read_file_bytes(root.path() / "whole.pak");
  Bytes scrambled = whole;
  std::mt19937 rng(9);
  const Bytes noise = random_bytes(12 * VUSKPACK_RECORD_SIZE, rng);
  std::copy(noise.begin(), noise.end(), scrambled.end() - static_cast<std::ptrdiff_t>(noise.size()));
  struct Case {
    std::string label;
    Bytes bytes;
    std::string why;
  };
  const Case cases[] = {
      {"empty", {}, "KEB_DATA.PAK: mmap: "},
      {"no archive", text("no archive here!"),
       "vuskpack_open/check magic (16 bytes): not an archive, or cut short before its header"},
      {"cut short", Bytes(whole.begin(), whole.begin() + 200),
       "vuskpack_open/file table out of range (200 bytes): its directory reaches past the start of the file"},
      {"directory damaged", scrambled, "vuskpack_open/key not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    root.write("game/KEB_DATA.PAK", c.bytes);
    test::LogCapture log;
    ASSERT_FALSE(open_data_file(dir, "KEB_DATA.PAK").ok());
    ASSERT_EQ(log.lines().size(), 1u) << fmt::format("{}", fmt::join(log.texts(), "\n"));
    EXPECT_NE(log.lines()[0].text.find((dir / "KEB_DATA.PAK").string()), std::string::npos) << log.lines()[0].text;
    EXPECT_NE(log.lines()[0].text.find(c.why), std::string::npos) << log.lines()[0].text;
  }
  test::LogCapture log;
  EXPECT_FALSE(open_data_file(dir, "KEB2DATA.PAK").ok());
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace kovra
