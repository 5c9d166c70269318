// From archive entry to the frame the host shows: pictures written into an archive, read back,
// decoded, put on a larger canvas, converted at a fade level and presented.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/formats/picture.h"
#include "core/image/indexed_image.h"
#include "core/screen/display.h"
#include "pack/vuskpack.h"
#include "support/picture_writer.h"
#include "support/temp_game_dir.h"
#include "support/vuskpack_writer.h"

namespace kovra {
namespace {

using test::QkgLayout;

// Each test picture has to lie inside this canvas, because expected_frame indexes the frame
// without bounds checks. The furthest right ends at column 55 and the lowest at row 37.
constexpr int CANVAS_W = 64;
constexpr int CANVAS_H = 48;
constexpr int FADE = 11;
constexpr std::uint8_t FILL = 250;
constexpr std::uint32_t FILL_COLOUR = 0x123456;  // display entry 250 lies past every palette count

// What a picture should look like, in the writer's own terms: placement, size, RGB per pixel.
struct Expected {
  int x0, y0, width, height;
  std::vector<std::array<std::uint8_t, 3>> rgb;  // top row first
};

// The transparent index is ignored here, so pixels holding it are expected in their own palette
// colour rather than the fill. palette.at throws if a pixel index has no entry.
Expected expect_qk2(const test::Qk2Picture& p) {
  Expected e{p.x0, p.y0, p.width, p.height, {}};
  for (std::uint8_t i : p.pixels) e.rgb.push_back(p.palette.at(i));
  return e;
}

Expected expect_qkg(const test::QkgPicture& p) {
  // The left edge counts units of 8 pixels, so left_units 5 puts the picture at x 40; top is
  // already in pixels.
  Expected e{p.left_units * 8, p.top, test::qkg_width(p), test::qkg_height(p), {}};
  for (std::uint8_t i : p.pixels) {
    // Palette components are 4-bit levels, and multiplying by 17 spreads 0..15 over 0..255
    // exactly: 15 becomes 255, 8 becomes 136.
    const auto& n = p.palette[i];
    e.rgb.push_back({static_cast<std::uint8_t>(n[0] * 17), static_cast<std::uint8_t>(n[1] * 17),
                     static_cast<std::uint8_t>(n[2] * 17)});
  }
  return e;
}

// Starts from a frame full of FILL_COLOUR and overwrites the picture's rectangle. The fill stays
// unfaded, while each picture channel is scaled by FADE/16 and rounded down: 255 * 11 / 16 gives
// 175.
std::vector<std::uint32_t> expected_frame(const Expected& e) {
  std::vector<std::uint32_t> frame(CANVAS_W * CANVAS_H, FILL_COLOUR);
  for (int v = 0; v < e.height; ++v) {
    for (int u = 0; u < e.width; ++u) {
      const auto& c = e.rgb[v * e.width + u];
      frame[(e.y0 + v) * CANVAS_W + e.x0 + u] =
          static_cast<std::uint32_t>((c[0] * FADE / 16) << 16 | (c[1] * FADE / 16) << 8 | (c[2] * FADE / 16));
    }
  }
  return frame;
}

test::Qk2Picture make_qk2() {
  test::Qk2Picture p;
  p.x0 = 8;
  p.y0 = 4;
  p.width = 24;
  p.height = 16;
  // Index 0 does occur, in the first three pixels of the top row, so the test covers how the
  // transparent index is shown.
  p.transparent = 0;
  for (int i = 0; i < 40; ++i) {
    p.palette.push_back({static_cast<std::uint8_t>(i * 6), static_cast<std::uint8_t>(255 - i * 5),
                         static_cast<std::uint8_t>((i * 37) % 256)});
  }
  for (int v = 0; v < p.height; ++v) {
    // Runs of three equal pixels, with each row starting two entries further on. The highest index
    // is 7 + 30 = 37, within the 40 palette entries.
    for (int u = 0; u < p.width; ++u) p.pixels.push_back(static_cast<std::uint8_t>((u / 3 + v * 2) % 40));
  }
  return p;
}

test::QkgPicture make_qkg(QkgLayout layout) {
  test::QkgPicture p;
  p.left_units = layout == QkgLayout::rows ? 5 : 2;
  p.top = layout == QkgLayout::rows ? 20 : 30;
  p.last_column = p.left_units + 1;  // 16 pixels wide
  p.last_row = p.top + 7;            // 8 rows
  p.layout = layout;
  for (int i = 0; i < 16; ++i) {
    // Components must stay within 0..15, since expect_qkg scales them by 17.
    p.palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>((i * 3) % 16), static_cast<std::uint8_t>(15 - i)};
  }
  for (int v = 0; v < 8; ++v) {
    // Rows start at 0, 5, 10, 15, 4, 9, 14 and 3, all different, so a swapped row changes the
    // frame.
    for (int u = 0; u < 16; ++u) p.pixels.push_back(static_cast<std::uint8_t>((u * u + v * 5) % 16));
  }
  return p;
}

TEST(PicturePipeline, ShownFrameOfEachPictureFormat) {
  const test::Qk2Picture qk2 = make_qk2();
  const test::QkgPicture rows = make_qkg(QkgLayout::rows);
  const test::QkgPicture pairs = make_qkg(QkgLayout::column_pairs);
  const test::TempGameDir dir;
  std::vector<test::PackFile> files = {{"BG01.QK2", test::write_qk2(qk2)},
                                       {"EV02.QKG", test::write_qkg(rows)},
                                       {"EV03.QKG", test::write_qkg(pairs)}};
  // The archive reader finds the key from the directory, which takes a dozen records.
  for (int i = 0; i < 9; ++i) files.push_back({"FILL" + std::to_string(i) + ".DAT", {1, 2, 3}});
  test::write_vuskpack(dir.path() / "PICS.PAK", files, test::random_vusk_key(7));
  auto pack = open_data_file(dir.path(), "PICS.PAK");
  ASSERT_TRUE(pack);

  struct Case {
    const char* name;
    Expected expected;
  };
  // Lower-case names against upper-case archive entries: the lookup has to ignore case for the
  // test to pass.
  const Case cases[] = {{"bg01.qk2", expect_qk2(qk2)}, {"ev02.qkg", expect_qkg(rows)}, {"ev03.qkg", expect_qkg(pairs)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto index = vuskpack_find(*pack, c.name);
    ASSERT_TRUE(index);
    const auto bytes = vuskpack_read(*pack, *index);
    ASSERT_TRUE(bytes);
    const auto ext = file_extension_lower(c.name);
    const auto picture = *ext == "qk2" ? decode_qk2(*bytes) : decode_qkg(*bytes);
    ASSERT_TRUE(picture);

    IndexedImage canvas = image_new(CANVAS_W, CANVAS_H);
    canvas.fill = FILL;
    image_put_on_canvas(*picture, canvas, canvas.fill);
    Display display = display_new(CANVAS_W, CANVAS_H);
    // Set before the palette load, which must leave this entry alone for the surround to match
    // expected_frame.
    display.palette[FILL] = FILL_COLOUR;
    // Picture colours reach the display only through the canvas, so image_put_on_canvas must have
    // carried the palette over by now.
    display_load_palette(display, canvas, FADE);
    display_put_image(display, canvas);
    display_present(display);

    EXPECT_EQ(display.shown, expected_frame(c.expected));
    // The display is new for each case, so a single present leaves the count at 1.
    EXPECT_EQ(display.generation, 1u);
  }
}

}  // namespace
}  // namespace kovra
