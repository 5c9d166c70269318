/*
 * Makes sample inputs for the archive, LZSS, picture, font, glyph and time zone targets and hands
 * them to the caller's sink under a target and a seed name. The test writers encode well-formed
 * files; some are then cut in half, given a size that does not fit their data, or paired with a
 * time or glyph number out of range. Small helpers put a target's own leading fields before the
 * file bytes. The groups share only these helpers and the sink, so their order in format_seeds is
 * free.
 */
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "core/formats/font.h"
#include "seeds.h"
#include "support/engine_state_builder.h"
#include "support/font_writer.h"
#include "support/lzss_encoder.h"
#include "support/picture_writer.h"
#include "support/scenario_writer.h"
#include "support/tzif_writer.h"
#include "support/vuskpack_writer.h"

namespace kovra::fuzz_seeds {
namespace {

// Copies by length, so NUL bytes inside the string survive; the archive seed without entries needs
// that.
Bytes text(const std::string& s) { return {s.begin(), s.end()}; }

// The i / 5 term shifts the pattern after five pixels, so it is repetitive without being a plain
// cycle: with 4 colours it starts 0, 3, 2, 1, 0, 0. Values stay below colours, which must not be
// 0.
Bytes sample_pixels(std::size_t n, std::uint8_t colours) {
  Bytes pixels(n);
  for (std::size_t i = 0; i < n; ++i) pixels[i] = static_cast<std::uint8_t>((i * 7 + i / 5) % colours);
  return pixels;
}

test::Qk2Picture sample_qk2(std::uint16_t w, std::uint16_t h) {
  test::Qk2Picture p;
  p.x0 = 3;
  p.y0 = 5;
  p.width = w;
  p.height = h;
  p.transparent = 2;
  p.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 8, 7}};
  // The 4 matches the palette's four entries, so no pixel points past it, and the transparent
  // colour 2 does occur (i = 2 gives 14 % 4). Widening w first keeps the product of two 16-bit
  // sizes out of int arithmetic.
  p.pixels = sample_pixels(std::size_t{w} * h, 4);
  return p;
}

test::QkgPicture sample_qkg(test::QkgLayout layout) {
  test::QkgPicture p;
  // Both ends count: units 1 to 3 of 8 pixels make 24 columns, and rows 2 to 11 make 10. The pixel
  // count below is written out as 24 * 10 and has to follow any change here.
  p.left_units = 1;
  p.top = 2;
  p.last_column = 3;  // 24 pixels wide
  p.last_row = 11;    // 10 rows
  p.layout = layout;
  p.transparent = 5;
  for (std::size_t c = 0; c < 16; ++c) {
    p.palette[c] = {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(15 - c), static_cast<std::uint8_t>(c / 2)};
  }
  p.pixels = sample_pixels(24 * 10, 16);
  return p;
}

// Writes the value low byte first and keeps only its low 16 bits: 620 (0x026C) becomes 6C 02.
Bytes u16_prefix(std::uint8_t first, std::size_t value, const Bytes& rest) {
  return with_prefix({first, static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)}, rest);
}

Bytes time_prefix(std::int64_t t, const Bytes& file) {
  Bytes out;
  // Going through the unsigned type gives a negative time its two's complement bytes, low byte
  // first: -100000 becomes 60 79 FE and then five FF.
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(t) >> (8 * i)));
  out.insert(out.end(), file.begin(), file.end());
  return out;
}

void archive_seeds(const SeedSink& sink) {
  const Bytes qk2 = test::write_qk2(sample_qk2(8, 4));
  const Bytes qkg = test::write_qkg(sample_qkg(test::QkgLayout::rows));
  const Bytes scenario = test::write_scenario(test::build_script_section({{1, 2, 3}, {4, 5}}),
                                              test::message_section({{'h', 'i'}}));
  const std::vector<test::PackFile> files = {
      {"KNJ_ALL.KNJ", Bytes(144, 0x18)}, {"BG01.QK2", qk2}, {"CG01.QKG", qkg}, {"scn001.dat", scenario}};
  sink("archive", "game_like", test::build_vuskpack(test::padded_archive_files(files), test::random_vusk_key(1)));
  // The explicit length 10 keeps the two zero bytes after the eight letters; without it the string
  // would end at the first of them.
  sink("archive", "no_entries", text(std::string("VUSKPACK\0\0", 10)));

  test::VuskPackWriter damaged(test::random_vusk_key(2));
  for (const auto& f : files) damaged.add(f.name, f.bytes);
  // This record is added by its numbers alone, with no file bytes behind it, after the same four
  // files as in the intact archive.
  damaged.add_record(test::vusk_name_field("PAST.DAT"), 60000, 70000);
  damaged.pad_entries(12);
  sink("archive", "damaged_record", damaged.bytes());
}

void lzss_seeds(const SeedSink& sink) {
  // The opening words come back after the semicolon, which gives the encoder an earlier copy to
  // refer to.
  const Bytes prose = text("the quick brown fox jumps over the lazy dog; the quick brown fox again, and again.");
  const Bytes runs = sample_pixels(600, 3);
  sink("lzss", "archive_prose", u16_prefix(0, prose.size(), test::lzss_encode(prose)));
  // The size in the prefix is the room for the output: 100 here for a stream that unpacks to 600
  // bytes, and 620 in the next seed, 20 more than its stream yields. The leading 0 or 1 tells the
  // archive packing from the plain one.
  sink("lzss", "archive_runs_short_dst", u16_prefix(0, 100, test::lzss_encode(runs)));
  sink("lzss", "plain_runs", u16_prefix(1, runs.size() + 20, test::lzss_encode_plain(runs)));
  sink("lzss", "plain_literals", u16_prefix(1, prose.size(), test::lzss_encode_literals_plain(prose)));
}

void picture_seeds(const SeedSink& sink) {
  sink("qk2", "small", test::write_qk2(sample_qk2(8, 4)));
  sink("qk2", "odd_width", test::write_qk2(sample_qk2(13, 7)));
  sink("qk2", "header_only", test::write_qk2_header(sample_qk2(5, 5)));
  Bytes cut = test::write_qk2(sample_qk2(16, 16));
  cut.resize(cut.size() / 2);
  sink("qk2", "truncated", cut);
  sink("qkg", "rows", test::write_qkg(sample_qkg(test::QkgLayout::rows)));
  sink("qkg", "column_pairs", test::write_qkg(sample_qkg(test::QkgLayout::column_pairs)));
  test::QkgPicture big_size = sample_qkg(test::QkgLayout::column_pairs);
  // Far more than the 24 * 10 = 240 pixels that the picture really holds.
  big_size.unpacked_size = 100000;
  sink("qkg", "declared_larger", test::write_qkg(big_size));
}

void font_seeds(const SeedSink& sink) {
  // 0xA4A2 stands in the table twice, so the seed covers a repeated code.
  sink("font", "codes", test::write_font_table({0xA1A1, 0xA2A3, 0xA4A2, 0x213F, 0x6372, 0xA4A2}, true));
  for (const char* name : {"mrqfont.tbl", "yvfont.tbl"}) {
    // The result is dereferenced at once, so the names listed must be ones that have a built-in
    // table.
    const auto table = builtin_font_table(name);
    sink("font", name, Bytes(table->begin(), table->end()));
  }
  Bytes glyphs;
  // Three glyphs, numbered 0 to 2, so number 9 in the last seed below lies past the set.
  for (std::size_t i = 0; i < 3 * GLYPH_BYTES; ++i) glyphs.push_back(static_cast<std::uint8_t>(i * 37));
  // Glyph number, x and y (signed bytes), then the set.
  sink("glyph", "inside", with_prefix({2, 0, 8, 3}, glyphs));
  // 0xF0 as a signed byte is -16, so this glyph starts left of the origin.
  sink("glyph", "crossing_edges", with_prefix({1, 0, 0xF0, 20}, glyphs));
  sink("glyph", "past_the_set", with_prefix({9, 0, 0, 0}, glyphs));
}

// A file that cannot be opened gives empty bytes rather than an error; zone_seeds relies on that
// to pass over missing system zones.
Bytes read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void zone_seeds(const SeedSink& sink) {
  // The times tried below fall between the two steps (4000), after both (6000) and before both
  // (-100000).
  const test::TzifZone steps{{1000, 5000}, {1, 0}, {3600, -18000}};
  sink("zone", "v1_steps", time_prefix(4000, test::write_tzif_v1(steps)));
  sink("zone", "v2_steps", time_prefix(6000, test::write_tzif_v2(steps)));
  sink("zone", "v2_before_all", time_prefix(-100000, test::write_tzif_v2(steps)));
  // The system's own zone files (tzdata), when present.
  const std::pair<const char*, const char*> system_zones[] = {{"system_tokyo", "/usr/share/zoneinfo/Asia/Tokyo"},
                                                             {"system_new_york", "/usr/share/zoneinfo/America/New_York"}};
  for (const auto& [name, path] : system_zones) {
    const Bytes file = read_file(path);
    if (!file.empty()) sink("zone", name, time_prefix(1700000000, file));
  }
  // zone_diff builds its file from fields: version, time, types, transitions.
  sink("zone_diff", "v2_three_types", Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 3, 0x10, 0xE, 0, 0, 0x20, 0x1C, 0, 0, 0x90, 0x5F, 1, 0, 4,
                                            9, 9, 9, 9, 9, 9, 9, 9, 0xFF, 0, 0, 0, 1, 0x10, 0, 0, 0, 2, 0x20, 0, 0, 0, 0});
  sink("zone_diff", "v1_two_types", Bytes{1, 0x40, 0x42, 0x0F, 0, 2, 0x10, 0xE, 0, 0, 0x70, 0x17, 0, 0, 3, 0, 0x10, 0, 0, 0,
                                          0x40, 0x0D, 0x03, 0, 1, 0x40, 0x0D, 0x03, 0, 0});
}

}  // namespace

void format_seeds(const SeedSink& sink) {
  archive_seeds(sink);
  lzss_seeds(sink);
  picture_seeds(sink);
  font_seeds(sink);
  zone_seeds(sink);
}

}  // namespace kovra::fuzz_seeds
