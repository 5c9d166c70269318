/*
 * Checks the QK2 and QKG picture decoders and the helper that takes a lower-case extension from a
 * file name. Files are built in memory, either by the picture writers, which give round trips, or
 * by qk2_with_stream and qkg_header, which let a test choose header fields and stream bytes by
 * hand. Each decoder is called in two forms: one returns an optional image, the other fills a
 * target the caller keeps, so that what a decode overwrites and what it leaves can both be seen.
 * Failure cases run under a LogCapture that shows what was logged.
 */
#include "core/formats/picture.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/log_capture.h"
#include "support/lzss_encoder.h"
#include "support/picture_writer.h"

namespace kovra {
namespace {

using test::LogCapture;
using test::Qk2Picture;
using test::QkgLayout;
using test::QkgPicture;

using Bytes = std::vector<std::uint8_t>;

Qk2Picture sample_qk2() {
  Qk2Picture p;
  p.x0 = 3;
  p.y0 = 5;
  p.width = 5;
  p.height = 4;
  p.transparent = 2;
  p.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {255, 0, 128}};
  // Modulo 4 keeps each index inside the four colours; the top row reads 0, 3, 2, 1, 0.
  for (int i = 0; i < 20; ++i) p.pixels.push_back(static_cast<std::uint8_t>((i * 7) % 4));
  return p;
}

// Horizontal edges count in units of 8 pixels, and the last column and last row are inclusive, so
// x1 = (2 + 1) * 8 and y1 = 6 + 1.
QkgPicture sample_qkg(QkgLayout layout) {
  QkgPicture p;
  p.left_units = 1;
  p.top = 2;
  p.last_column = 2;  // x0 = 8, x1 = 24: 16 pixels wide
  p.last_row = 6;     // y1 = 7: 5 rows
  p.layout = layout;
  p.transparent = 5;
  // Colour parts are 4-bit values here, and the decoder widens them by 17: entry 15 is (15, 0, 7)
  // and comes back as (255, 0, 119).
  for (int i = 0; i < 16; ++i) {
    p.palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(15 - i), static_cast<std::uint8_t>(i / 2)};
  }
  // Row r, column c holds (5c + r) % 16, so each row has all sixteen values and starts one higher
  // than the row above; a shifted or swapped row shows.
  for (int i = 0; i < 16 * 5; ++i) p.pixels.push_back(static_cast<std::uint8_t>((i * 5 + i / 16) % 16));
  return p;
}

// A QK2 file from a header and an already packed stream, for streams the writer would not make.
Bytes qk2_with_stream(const Qk2Picture& p, const Bytes& plain) {
  // The stream is packed from `plain` whatever its length, so it need not match the width and
  // height in the header.
  Bytes out = test::write_qk2_header(p);
  const Bytes stream = test::lzss_encode(plain);
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

// A bare 48-byte header with no stream behind it. The fields not passed in stay 0 for a test to
// set by offset: palette at 8 to 31, left edge at 32, top at 34, transparent index at 41. A last
// column and last row of 0 mean a picture of 8x1, not an empty one.
Bytes qkg_header(std::uint16_t last_column, std::uint16_t last_row, std::uint8_t layout, std::uint32_t u) {
  Bytes h(48, 0);
  const std::string magic = "VUSKCODE";
  std::copy(magic.begin(), magic.end(), h.begin());
  // Fields wider than a byte are little-endian: a last_row of 399 is stored as 0x8F, 0x01.
  h[36] = static_cast<std::uint8_t>(last_column);
  h[37] = static_cast<std::uint8_t>(last_column >> 8);
  h[38] = static_cast<std::uint8_t>(last_row);
  h[39] = static_cast<std::uint8_t>(last_row >> 8);
  h[40] = layout;
  for (int i = 0; i < 4; ++i) h[44 + i] = static_cast<std::uint8_t>(u >> (8 * i));
  return h;
}

TEST(DecodeQk2, RowsAreStoredBottomFirst) {
  Qk2Picture p;
  p.width = 2;
  p.height = 2;
  const auto img = decode_qk2(qk2_with_stream(p, {1, 2, 3, 4}));
  ASSERT_TRUE(img);
  EXPECT_EQ(img->pixels, (Bytes{3, 4, 1, 2}));
}

TEST(DecodeQk2, HeaderPaletteAndPixelsOfAWrittenPicture) {
  const Qk2Picture p = sample_qk2();
  const auto img = decode_qk2(test::write_qk2(p));
  ASSERT_TRUE(img);
  EXPECT_EQ(img->x0, 3);
  EXPECT_EQ(img->y0, 5);
  // Right and bottom edges are exclusive: 3 + 5 = 8 and 5 + 4 = 9.
  EXPECT_EQ(img->x1, 8);
  EXPECT_EQ(img->y1, 9);
  EXPECT_EQ(img->width, 5);
  EXPECT_EQ(img->height, 4);
  EXPECT_EQ(img->transparent, 2);
  EXPECT_EQ(img->palette_count, 4);
  EXPECT_EQ(img->fill, 0);
  EXPECT_EQ(img->palette[0], Rgb({10, 20, 30}));
  EXPECT_EQ(img->palette[3], Rgb({255, 0, 128}));
  EXPECT_EQ(img->palette[4], Rgb({0, 0, 0}));
  EXPECT_EQ(img->pixels, p.pixels);
}

TEST(DecodeQk2, PaletteIsStoredBlueGreenRed) {
  Bytes file = test::write_qk2_header(Qk2Picture{});
  // Byte 22 holds the palette count, and the colours start where the header ends, so three
  // appended bytes make the one colour.
  file[22] = 1;
  file.insert(file.end(), {0x11, 0x22, 0x33});
  const auto img = decode_qk2(file);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->palette[0], Rgb({0x33, 0x22, 0x11}));
}

TEST(DecodeQk2, PaletteCountZeroStillDecodesPixels) {
  Qk2Picture p = sample_qk2();
  // A count of 0 must be read as no colours and not as 256, or the start of the pixel stream would
  // be taken for a palette.
  p.palette.clear();
  const auto img = decode_qk2(test::write_qk2(p));
  ASSERT_TRUE(img);
  EXPECT_EQ(img->palette_count, 0);
  EXPECT_EQ(img->pixels, p.pixels);
}

TEST(DecodeQk2, PaletteBeyondTheFileReadsZero) {
  Bytes file = test::write_qk2_header(Qk2Picture{});
  file[22] = 3;
  file.insert(file.end(), {1, 2, 3, 4});  // colour 0 whole, colour 1 only its blue byte
  const auto img = decode_qk2(file);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->palette_count, 3);
  EXPECT_EQ(img->palette[0], Rgb({3, 2, 1}));
  EXPECT_EQ(img->palette[1], Rgb({0, 0, 4}));
  EXPECT_EQ(img->palette[2], Rgb({0, 0, 0}));
}

TEST(DecodeQk2, IntoATargetKeepsLaterPaletteEntriesAndFill) {
  IndexedImage target;
  // The target is made to look used. Decoding replaces the four stored colours, the count and the
  // pixel array, which goes from 1000 entries to 5 * 4 = 20; palette entries 4 to 255 and fill
  // keep their values.
  target.palette.fill(Rgb{7, 7, 7});
  target.palette_count = 256;
  target.fill = 9;
  target.pixels.assign(1000, 5);
  const Qk2Picture p = sample_qk2();
  ASSERT_TRUE(decode_qk2(test::write_qk2(p), target));
  EXPECT_EQ(target.palette_count, 4);
  EXPECT_EQ(target.palette[3], Rgb({255, 0, 128}));
  EXPECT_EQ(target.palette[4], Rgb({7, 7, 7}));
  EXPECT_EQ(target.palette[255], Rgb({7, 7, 7}));
  EXPECT_EQ(target.fill, 9);
  EXPECT_EQ(target.pixels, p.pixels);
}

TEST(DecodeQk2, ShortStreamLeavesTheTopRowsZero) {
  Qk2Picture p;
  p.width = 3;
  p.height = 3;
  const auto img = decode_qk2(qk2_with_stream(p, {1, 2, 3, 4}));
  ASSERT_TRUE(img);
  // Rows fill from the bottom: 1, 2, 3 complete the last row, 4 opens the middle one, and the rest
  // stays 0.
  EXPECT_EQ(img->pixels, (Bytes{0, 0, 0, 4, 0, 0, 1, 2, 3}));
}

TEST(DecodeQk2, WidthZeroSucceedsWithNoPixels) {
  Qk2Picture p;
  p.width = 0;
  p.height = 50;
  const auto img = decode_qk2(qk2_with_stream(p, {1, 2, 3}));
  ASSERT_TRUE(img);
  EXPECT_TRUE(img->pixels.empty());
  // The height is kept as stored and not cleared along with the width.
  EXPECT_EQ(img->height, 50);
}

TEST(DecodePictures, WrongMagicOrShortFileFailsAndLeavesTheTargetAlone) {
  const Bytes qk2 = test::write_qk2(sample_qk2());
  const Bytes qkg = test::write_qkg(sample_qkg(QkgLayout::rows));
  struct Case {
    const char* name;
    Bytes bytes;
    bool qk2;
  };
  Bytes bad_qk2 = qk2;
  bad_qk2[7] = ' ';  // "VUSK256 " lacks its terminating zero
  Bytes bad_qkg = qkg;
  bad_qkg[0] = 'v';
  const Case cases[] = {
      {"qk2 bad magic", bad_qk2, true},          {"qk2 23 bytes", Bytes(qk2.begin(), qk2.begin() + 23), true},
      {"qk2 empty", {}, true},                   {"qkg given to qk2", qkg, true},
      {"qkg bad magic", bad_qkg, false},         {"qkg 47 bytes", Bytes(qkg.begin(), qkg.begin() + 47), false},
      {"qkg empty", {}, false},                  {"qk2 given to qkg", qk2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh capture for each case, so the log must hold exactly one line, that of the decoder
    // called.
    LogCapture log;
    IndexedImage target;
    // Values a decode would overwrite. They must come through a failure unchanged, so magic and
    // length have to be checked before the target is touched.
    target.width = 77;
    target.pixels.assign(3, 1);
    const bool ok = c.qk2 ? decode_qk2(c.bytes, target) : decode_qkg(c.bytes, target);
    EXPECT_FALSE(ok);
    EXPECT_EQ(target.width, 77);
    EXPECT_EQ(target.pixels, Bytes(3, 1));
    EXPECT_EQ(log.texts(), std::vector<std::string>{c.qk2 ? "This file isn't QK2 format." : "This file isn't QKG format."});
  }
}

// An unpacked byte holds two pixels with their bits interleaved: bits 7, 5, 3, 1 make the first
// and 6, 4, 2, 0 the second, high bit first. 0xAA sets the odd bits and gives 15 and 0; 0xC0 sets
// bits 7 and 6 and gives 8 and 8.
TEST(DecodeQkg, PixelPairsOfUnpackedBytes) {
  struct Case {
    std::uint8_t byte, first, second;
  };
  const Case cases[] = {{0xC0, 8, 8}, {0xAA, 15, 0}, {0x55, 0, 15}, {0x03, 1, 1}, {0x80, 8, 0}, {0x01, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byte);
    Bytes file = qkg_header(0, 0, 1, 1);  // 8x1 picture in rows, one unpacked byte
    const Bytes stream = test::lzss_encode_plain(Bytes{c.byte});
    file.insert(file.end(), stream.begin(), stream.end());
    const auto img = decode_qkg(file);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixels, (Bytes{c.first, c.second, 0, 0, 0, 0, 0, 0}));
  }
}

TEST(DecodeQkg, HeaderGeometryAndNibblePalette) {
  // Bytes 8 to 31 are 48 nibbles, high one first, three to a colour in the order red, green, blue.
  // 0x4F, 0xA0, 0x01 read as 4, F, A and 0, 0, 1, which times 17 gives 44, FF, AA and 00, 00, 11.
  // The 0xE7 at 31 is the green and blue of colour 15.
  Bytes file = qkg_header(79, 399, 1, 0);
  file[8] = 0x4F;
  file[9] = 0xA0;
  file[10] = 0x01;
  file[31] = 0xE7;
  file[41] = 3;
  const auto img = decode_qkg(file);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 640);
  EXPECT_EQ(img->height, 400);
  EXPECT_EQ(img->x1, 640);
  EXPECT_EQ(img->y1, 400);
  EXPECT_EQ(img->transparent, 3);
  EXPECT_EQ(img->palette_count, 16);
  EXPECT_EQ(img->palette[0], Rgb({0x44, 0xFF, 0xAA}));
  EXPECT_EQ(img->palette[1], Rgb({0x00, 0x00, 0x11}));
  EXPECT_EQ(img->palette[15], Rgb({0x00, 0xEE, 0x77}));
  EXPECT_EQ(img->pixels, Bytes(640 * 400, 0));
}

TEST(DecodeQkg, PlacementFromEdges) {
  Bytes file = qkg_header(5, 20, 1, 0);
  file[32] = 2;   // x0 = 16
  file[34] = 10;  // y0 = 10
  const auto img = decode_qkg(file);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->x0, 16);
  EXPECT_EQ(img->y0, 10);
  // x1 = (5 + 1) * 8 and y1 = 20 + 1 come from the stored edges alone; the sizes are the
  // differences, 48 - 16 and 21 - 10.
  EXPECT_EQ(img->x1, 48);
  EXPECT_EQ(img->y1, 21);
  EXPECT_EQ(img->width, 32);
  EXPECT_EQ(img->height, 11);
  // Edges that cross give an empty picture rather than a negative size.
  file[32] = 9;
  // Now x0 = 72 lies right of x1 = 48 and y0 = 30 below y1 = 21, so both sizes are clamped to 0.
  file[34] = 30;
  const auto empty = decode_qkg(file);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->width, 0);
  EXPECT_EQ(empty->height, 0);
}

TEST(DecodeQkg, BothLayoutsOfAWrittenPicture) {
  for (QkgLayout layout : {QkgLayout::rows, QkgLayout::column_pairs}) {
    SCOPED_TRACE(static_cast<int>(layout));
    const QkgPicture p = sample_qkg(layout);
    IndexedImage target;
    // A QKG palette has a fixed 16 colours, so entry 16 of the target must keep this value.
    target.palette.fill(Rgb{1, 1, 1});
    ASSERT_TRUE(decode_qkg(test::write_qkg(p), target));
    EXPECT_EQ(target.x0, 8);
    EXPECT_EQ(target.y0, 2);
    EXPECT_EQ(target.width, 16);
    EXPECT_EQ(target.height, 5);
    EXPECT_EQ(target.transparent, 5);
    EXPECT_EQ(target.pixels, p.pixels);
    EXPECT_EQ(target.palette[15], Rgb({255, 0, 119}));
    EXPECT_EQ(target.palette[16], Rgb({1, 1, 1}));
  }
}

TEST(DecodeQkg, ColumnPairsRunDownEachColumnFirst) {
  Bytes file = qkg_header(0, 1, 0, 3);  // 8x2, column pairs, 3 bytes
  // 0xC0 and 0xAA fill columns 0 and 1 from row 0 to row 1, then 0x55 starts columns 2 and 3 at
  // the top again. Stored as rows, the three bytes would all lie in row 0.
  const Bytes stream = test::lzss_encode_plain(Bytes{0xC0, 0xAA, 0x55});
  file.insert(file.end(), stream.begin(), stream.end());
  const auto img = decode_qkg(file);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->pixels, (Bytes{8, 8, 0, 15, 0, 0, 0, 0,  //
                                15, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(DecodeQkg, UnpackedSizeCutsOrOutrunsTheData) {
  const QkgPicture p = sample_qkg(QkgLayout::rows);
  const Bytes packed = test::qkg_pack_pixels(p);
  // 16 * 5 pixels at two to a byte unpack from 40 bytes. A u of 10 keeps 20 pixels, 40 fits
  // exactly, and 41 asks for one byte more than there is.
  struct Case {
    std::uint32_t u;
    std::size_t pixels_kept;
  };
  // u below the packed size leaves the later pixels 0; u above it, even at 4 GiB, is harmless.
  for (const Case c : {Case{10, 20}, Case{1, 2}, Case{40, 80}, Case{41, 80}, Case{0xFFFFFFFF, 80}}) {
    SCOPED_TRACE(c.u);
    QkgPicture q = p;
    q.unpacked_size = c.u;
    const auto img = decode_qkg(test::write_qkg(q));
    ASSERT_TRUE(img);
    Bytes expected(p.pixels.begin(), p.pixels.begin() + static_cast<std::ptrdiff_t>(c.pixels_kept));
    expected.resize(p.pixels.size(), 0);
    EXPECT_EQ(img->pixels, expected);
  }
}

TEST(DecodeQkg, ColumnPairsWithHeightZeroDecodeNothing) {
  for (std::uint8_t layout : {0, 1}) {
    Bytes file = qkg_header(3, 0, layout, 0xFFFFFFFF);
    // y1 = 0 + 1 lies above y0 = 5, so there is no row to fill while the stream still has 64 bytes
    // to give. Decoding must end all the same, in both layouts.
    file[34] = 5;  // top 5, last row 0
    const Bytes stream = test::lzss_encode_plain(Bytes(64, 0xFF));
    file.insert(file.end(), stream.begin(), stream.end());
    const auto img = decode_qkg(file);
    // The cast makes the layout print as a number; a std::uint8_t would print as a character.
    ASSERT_TRUE(img) << int{layout};
    EXPECT_EQ(img->height, 0);
    EXPECT_TRUE(img->pixels.empty());
  }
}

TEST(DecodePictures, LargerPicturesThanTheStreamCanFillAreRefusedWithoutAllocating) {
  struct Case {
    const char* name;
    Bytes file;
    bool qk2;
  };
  Qk2Picture big;
  big.width = 65535;
  big.height = 65535;
  // 2049 * 2048 is one column more than 2048 * 2048. Three stream bytes cannot fill it, so it is
  // refused, though a picture of up to 2048x2048 is taken with a stream just as short.
  Qk2Picture just_over;
  just_over.width = 2049;
  just_over.height = 2048;
  // The largest QKG header means 524288 * 65536 = 2^35 pixels; a product kept in 32 bits would
  // wrap to 0 and pass for a small picture.
  const Case cases[] = {
      {"qk2 65535x65535", qk2_with_stream(big, {1, 2, 3}), true},
      {"qk2 2049x2048", qk2_with_stream(just_over, {1, 2, 3}), true},
      {"qkg 524288x65536", qkg_header(65535, 65535, 1, 0xFFFFFFFF), false},
      {"qkg column pairs 524288x65536", qkg_header(65535, 65535, 0, 100), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    IndexedImage target;
    EXPECT_FALSE(c.qk2 ? decode_qk2(c.file, target) : decode_qkg(c.file, target));
    EXPECT_TRUE(target.pixels.empty());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].text.find("larger than its data can fill"), std::string::npos);
  }
}

// Beyond 2048x2048 a picture is taken when its stream can fill it, in both formats and layouts.
TEST(DecodePictures, PicturesAbove2048x2048DecodeWhenTheirStreamFillsThem) {
  struct Case {
    const char* name;
    Bytes file;
    bool qk2;
    Bytes pixels;  // top row first
  };
  // Each row one value, so that a picture turned upside down shows.
  auto rows_of = [](int width, int height) {
    Bytes out;
    // Modulo 13 keeps the values within the 4 bits of a QKG pixel and still tells top from bottom:
    // row 0 holds 0, row 2047 holds 6 and row 1024 holds 10.
    for (int y = 0; y < height; ++y) out.insert(out.end(), static_cast<std::size_t>(width), static_cast<std::uint8_t>(y % 13));
    return out;
  };
  Qk2Picture qk2;
  qk2.width = 2049;
  qk2.height = 2048;
  // One colour, though the pixels go up to 12: indexes are not checked against the palette count.
  qk2.palette = {{0, 0, 0}};
  qk2.pixels = rows_of(2049, 2048);
  std::vector<Case> cases = {{"qk2 2049x2048", test::write_qk2(qk2), true, qk2.pixels}};
  for (QkgLayout layout : {QkgLayout::rows, QkgLayout::column_pairs}) {
    QkgPicture qkg;
    // 4096 * 1025 = 4198400 pixels, just over the 4194304 of 2048x2048.
    qkg.last_column = 511;  // 4096 wide
    qkg.last_row = 1024;    // 1025 high
    qkg.layout = layout;
    qkg.pixels = rows_of(4096, 1025);
    cases.push_back({layout == QkgLayout::rows ? "qkg rows 4096x1025" : "qkg column pairs 4096x1025",
                     test::write_qkg(qkg), false, qkg.pixels});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<IndexedImage> img = c.qk2 ? decode_qk2(c.file) : decode_qkg(c.file);
    ASSERT_TRUE(img);
    EXPECT_GT(img->pixels.size(), 2048u * 2048u);
    EXPECT_TRUE(img->pixels == c.pixels);
  }
}

// The decoders fail only on a wrong magic or a short file: a picture larger than the screen whose
// stream ends early (or is missing) still decodes, the pixels the stream does not reach left 0.
TEST(DecodePictures, LargePicturesWithShortStreamsDecode) {
  Qk2Picture wide;
  wide.width = 65535;
  wide.height = 10;
  const auto qk2 = decode_qk2(qk2_with_stream(wide, {1, 2, 3}));
  ASSERT_TRUE(qk2);
  Bytes expected(65535u * 10u, 0);
  // Stored bottom row first: the three bytes open the last row.
  std::copy_n(Bytes{1, 2, 3}.begin(), 3, expected.begin() + 65535 * 9);
  EXPECT_EQ(qk2->pixels, expected);

  // The largest size taken without a stream to back it; the refusal test above has one column
  // more.
  Qk2Picture at_cap;
  at_cap.width = 2048;
  at_cap.height = 2048;
  const auto largest = decode_qk2(test::write_qk2_header(at_cap));
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->pixels.size(), 2048u * 2048u);

  for (std::uint8_t layout : {0, 1}) {
    const auto qkg = decode_qkg(qkg_header(159, 399, layout, 200000));  // 1280x400, no stream
    ASSERT_TRUE(qkg) << int{layout};
    EXPECT_EQ(qkg->pixels, Bytes(1280u * 400u, 0));
  }
}

// Every prefix of a valid file: below the header size the decoder fails, from it on it succeeds
// with the header's geometry and with each pixel either the written one or 0.
TEST(DecodePictures, EveryTruncationOfValidFilesIsSafe) {
  struct Case {
    const char* name;
    Bytes file;
    Bytes pixels;
    bool qk2;
  };
  const Qk2Picture q = sample_qk2();
  const QkgPicture rows = sample_qkg(QkgLayout::rows);
  const QkgPicture cols = sample_qkg(QkgLayout::column_pairs);
  const Case cases[] = {{"qk2", test::write_qk2(q), q.pixels, true},
                        {"qkg rows", test::write_qkg(rows), rows.pixels, false},
                        {"qkg column pairs", test::write_qkg(cols), cols.pixels, false}};
  for (const Case& c : cases) {
    // A cut exactly at the header size already succeeds, as missing colours and stream bytes do
    // not make a decode fail.
    const std::size_t header = c.qk2 ? QK2_HEADER_SIZE : QKG_HEADER_SIZE;
    for (std::size_t n = 0; n <= c.file.size(); ++n) {
      SCOPED_TRACE(fmt::format("{} cut at {}", c.name, n));
      LogCapture log;
      const std::span<const std::uint8_t> prefix(c.file.data(), n);
      const auto img = c.qk2 ? decode_qk2(prefix) : decode_qkg(prefix);
      ASSERT_EQ(img.has_value(), n >= header);
      if (!img) continue;
      ASSERT_EQ(img->pixels.size(), c.pixels.size());
      for (std::size_t i = 0; i < c.pixels.size(); ++i) {
        ASSERT_TRUE(img->pixels[i] == c.pixels[i] || img->pixels[i] == 0) << i;
      }
      // With the whole file no pixel may be lost, which the either-or check above would let
      // through.
      if (n == c.file.size()) {
        EXPECT_EQ(img->pixels, c.pixels);
      }
    }
  }
}

TEST(FileExtensionLower, Table) {
  struct Case {
    const char* name;
    std::optional<std::string> ext;
  };
  // The extension starts after the first dot, not the last, so A.B.QKG gives b.qkg. No dot gives
  // no value, while a dot at the end gives an empty string. Lower-casing touches ASCII letters and
  // leaves the byte 0xC4 as it is.
  const Case cases[] = {{"BG01.QK2", "qk2"}, {"A.B.QKG", "b.qkg"}, {"NODOT", std::nullopt},
                        {"END.", ""},        {".Qkg", "qkg"},      {"x.\xC4Z9", "\xC4z9"},
                        {"", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(file_extension_lower(c.name), c.ext) << c.name;
}

}  // namespace
}  // namespace kovra
