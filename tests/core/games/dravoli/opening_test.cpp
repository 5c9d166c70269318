#include "core/games/dravoli/dravoli_opening.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <string>

#include "core/engine/text_output.h"
#include "core/games/dravoli/dravoli_script.h"
#include "core/games/dravoli/dravoli_staff_roll.h"
#include "dravoli_fixture.h"
#include "support/lzss_encoder.h"
#include "support/temp_game_dir.h"

namespace kovra::test {
namespace {

// An SDT entry: the declared size, little-endian, then the pixels packed (archive form).
Bytes8 sdt(std::uint32_t size, const Bytes8& pixels) {
  Bytes8 out = {static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24)};
  const Bytes8 packed = lzss_encode(pixels);
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

TEST(DravoliSdtFrame, RowsAreStoredBottomFirst) {
  const IndexedImage two = decode_sdt_frame(sdt(4, {1, 2, 3, 4}), 2, 2);
  EXPECT_EQ(two.pixels, (Bytes8{3, 4, 1, 2}));
  const IndexedImage three = decode_sdt_frame(sdt(3, {1, 2, 3}), 1, 3);
  EXPECT_EQ(three.pixels, (Bytes8{3, 2, 1}));
  EXPECT_EQ(three.width, 1);
  EXPECT_EQ(three.height, 3);
  EXPECT_EQ(three.x1, 1);
  EXPECT_EQ(three.y1, 3);
  EXPECT_EQ(three.transparent, -1);
  EXPECT_EQ(three.palette_count, 0);
}

TEST(DravoliSdtFrame, SizeFieldLimitsTheFill) {
  // A larger size fills only w * h bytes; a smaller one leaves the rest 0.
  EXPECT_EQ(decode_sdt_frame(sdt(1000, {1, 2, 3, 4, 5, 6}), 2, 2).pixels, (Bytes8{3, 4, 1, 2}));
  EXPECT_EQ(decode_sdt_frame(sdt(2, {1, 2, 3, 4}), 2, 2).pixels, (Bytes8{0, 0, 1, 2}));
  // A 3-byte entry has a partial size and no pixels.
  EXPECT_EQ(decode_sdt_frame(Bytes8{5, 0, 0}, 2, 2).pixels, (Bytes8{0, 0, 0, 0}));
  EXPECT_TRUE(decode_sdt_frame(Bytes8{}, -3, 2).pixels.empty());
}

class DravoliOpeningTest : public DravoliTest {};

TEST_F(DravoliOpeningTest, SdtEntriesComeFromTheArchive) {
  EngineState& s = build({{"OP1W.SDT", sdt(2, {7, 8})}});
  const auto frame = load_sdt(s, "op1w.sdt", 2, 1);
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->pixels, (Bytes8{7, 8}));
  EXPECT_FALSE(load_sdt(s, "OP9W.SDT", 2, 1).has_value());
  EXPECT_TRUE(logs.contains("can't find image:OP9W.SDT"));
  EXPECT_TRUE(s.missing.keys().empty());
}

IndexedImage strip_picture(std::int32_t x0) {
  IndexedImage p = image_new(8, 1);
  p.x0 = x0;
  p.pixels = {0, 1, 2, 4, 8, 0, 0, 0};
  return p;
}

TEST_F(DravoliOpeningTest, StripIsOredUnderItsOwnRulesAndMovesFourPixelsAFrame) {
  EngineState& s = build({});
  std::fill(s.canvas.pixels.begin(), s.canvas.pixels.end(), 0);
  s.canvas.pixels[100] = 15;
  s.canvas.pixels[102] = 1;
  game().opening_frames[5] = strip_picture(100);
  TimelineCursor cursor;
  EXPECT_EQ(opening_strip_step(s, cursor, {}, {}).value, 0);
  // 15 turns into 3 even under the strip's pixel 0; elsewhere the colours are OR-ed.
  EXPECT_EQ(s.canvas.pixels[100], 3);
  EXPECT_EQ(s.canvas.pixels[101], 1);
  EXPECT_EQ(s.canvas.pixels[102], 3);
  EXPECT_EQ(s.canvas.pixels[103], 4);
  EXPECT_EQ(cursor.frame_counter, 1u);
  EXPECT_EQ(game().opening_strip_frame, 1);

  // Frame 160 draws the strip 640 pixels further left.
  game().opening_frames[5] = strip_picture(700);
  game().opening_strip_frame = 160;
  std::fill(s.canvas.pixels.begin(), s.canvas.pixels.end(), 0);
  cursor.frame_counter = 80;
  EXPECT_EQ(opening_strip_final_step(s, cursor, {}, {}).value, 1);
  EXPECT_EQ(s.canvas.pixels[61], 1);
  EXPECT_EQ(s.canvas.pixels[63], 4);
}

TEST_F(DravoliOpeningTest, StripFadeRisesHoldsAndFalls) {
  EngineState& s = build({});
  s.canvas.palette_count = 1;
  s.canvas.palette[0] = {160, 80, 16};
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> cases = {
      {0, 0x000000}, {8, 0x502808}, {20, 0xA05010}, {39, 0x0A0501}};
  for (auto [c, colour] : cases) {
    TimelineCursor cursor;
    cursor.frame_counter = c;
    const auto r = opening_strip_step(s, cursor, {}, {});
    EXPECT_EQ(r.value, c == 39 ? 1 : 0) << c;
    EXPECT_EQ(s.display.palette[0], colour) << c;
  }
}

TEST_F(DravoliOpeningTest, PansStartFromTheirOffsets) {
  EngineState& s = build({});
  IndexedImage dot = image_new(1, 1);
  dot.pixels = {1};
  for (auto& slot : game().opening_frames) slot = dot;
  game().opening_frames[1]->pixels = {4};
  TimelineCursor cursor;
  EXPECT_EQ(opening_pan_step_a(s, cursor, {}, {}).value, 0);
  const auto at = [&](std::int64_t x, std::int64_t y) { return s.canvas.pixels[static_cast<std::size_t>(y * 640 + x)]; };
  EXPECT_EQ(at(432, 0), 1);
  EXPECT_EQ(s.canvas.palette[1], (Rgb{0x00, 0xC0, 0xC0}));
  EXPECT_EQ(s.canvas.palette_count, 16);
  // Frame 32 of pan A: slot 1 came down 128 pixels to row 0 of its place... and the last frame is 31.
  cursor.frame_counter = 31;
  EXPECT_EQ(opening_pan_step_a(s, cursor, {}, {}).value, 1);
  EXPECT_EQ(at(432 - 124, 0), 1);
  EXPECT_EQ(at(0, 0), 0);  // slot 1 sits at row -4 then, off the canvas

  cursor.frame_counter = 0;
  EXPECT_EQ(opening_pan_step_b(s, cursor, {}, {}).value, 0);
  EXPECT_EQ(s.canvas.palette[1], (Rgb{0xC0, 0x00, 0x00}));
  cursor.frame_counter = 32;  // slot 2 at (192, 0), slot 3 at (0, 0)
  (void)opening_pan_step_b(s, cursor, {}, {});
  EXPECT_EQ(at(192, 0), 1);
  EXPECT_EQ(at(0, 0), 1);
}

TEST_F(DravoliOpeningTest, OpeningSkipsToTheTitleOnAClickAndQuitsFromTheMenu) {
  EngineState& s = build({qkg_file("OP2_BACK.QKG", 640, 400, 2)});
  host.set_frame_budget(1000);
  host.queue_batch(2, {press(Kind::CLICK)});
  bool menu_seen = false;
  host.on_frame = [&](const FrameRecord& f) -> std::optional<std::vector<EngineInput>> {
    if (f.wait.wait_kind == WaitKind::MENU) {
      menu_seen = true;
      return std::vector<EngineInput>{EngineInput::choice(3)};
    }
    // The title's click wait.
    if (f.frame > 3) return std::vector<EngineInput>{press(Kind::CLICK)};
    return std::nullopt;
  };
  EXPECT_EQ(dravoli_opening_and_title(s), FLOW_STOP);
  EXPECT_TRUE(menu_seen);
  // The running 40-frame strip stretch ends, then play jumps to the title: far fewer frames than
  // the 225 of the whole animation.
  EXPECT_GE(host.presents(), 40u);
  EXPECT_LT(host.presents(), 60u);
  for (const auto& slot : game().opening_frames) EXPECT_FALSE(slot.has_value());
  EXPECT_TRUE(logs.contains("can't find image:OP1W.SDT"));
}

TEST_F(DravoliOpeningTest, TitleAfterTheLogoComesUpAtFullBrightness) {
  // Backdrop colour 2, title colour 5, prompt colour 9 and, after the click, 12: each (i, i, i) in
  // 4-bit channels, so 0x222222, 0x555555, 0x999999 and 0xCCCCCC on a full-brightness screen.
  EngineStartup startup = quick_startup();
  startup.transitions = true;
  EngineState& s = build({qkg_file("VUSK.QKG", 64, 32, 3, 0, 10, 100), qkg_file("OP2_BACK.QKG", 640, 400, 2),
                          qkg_file("TITLE.QKG", 16, 8, 5, 0, 10, 100), qkg_file("TITLE2.QKG", 8, 8, 9, 0, 40, 300),
                          qkg_file("TITLE2_.QKG", 8, 8, 12, 0, 40, 300)},
                         startup);
  struct Sample {
    std::uint32_t backdrop, title, prompt;
  };
  std::vector<Sample> samples;  // what the host was shown, one per frame
  std::uint64_t click_at = 0;
  std::size_t first_menu_frame = 0;
  host.set_frame_budget(2000);
  host.on_frame = [&](const FrameRecord& f) -> std::optional<std::vector<EngineInput>> {
    const auto& shown = s.display.shown;
    samples.push_back({shown[0], shown[100 * 640 + 80], shown[300 * 640 + 320]});
    if (f.wait.wait_kind == WaitKind::MENU) {
      if (first_menu_frame == 0) first_menu_frame = samples.size();
      return std::vector<EngineInput>{EngineInput::choice(3)};
    }
    if (f.frame == click_at) return std::vector<EngineInput>{press(Kind::CLICK)};
    return std::nullopt;
  };

  ASSERT_EQ(dravoli_logo(s), FLOW_GO_ON);
  EXPECT_EQ(s.fade_level, 0);  // the logo fades out
  // The animation runs 225 frames; the title's cut and dissolve 33 more before its click wait.
  click_at = host.presents() + 300;
  EXPECT_EQ(dravoli_opening_and_title(s), FLOW_STOP);
  ASSERT_EQ(samples.size(), host.presents());
  ASSERT_GT(first_menu_frame, click_at);

  const Sample waiting = samples[click_at - 1];
  EXPECT_EQ(waiting.backdrop, 0x222222u);
  EXPECT_EQ(waiting.title, 0x555555u);
  EXPECT_EQ(waiting.prompt, 0x999999u);
  const Sample clicked = samples[first_menu_frame - 2];  // the last frame before the menu
  EXPECT_EQ(clicked.backdrop, 0x222222u);
  EXPECT_EQ(clicked.title, 0x555555u);
  EXPECT_EQ(clicked.prompt, 0xCCCCCCu);
}

TEST_F(DravoliOpeningTest, TitleMenuIsDrawnInTheTextColours) {
  // The title pictures' colours differ from the backdrop's, so the overlays add them to the canvas.
  // The title lies at (80, 100), the prompt below it at (80, 300).
  QkgPicture title;
  title.left_units = 10;
  title.top = 100;
  title.last_column = 11;
  title.last_row = 107;
  for (std::uint8_t i = 0; i < 16; ++i) title.palette[i] = {i, 0, 15};
  title.pixels.assign(16 * 8, 5);
  const PackFile title_file{"TITLE.QKG", write_qkg(title)};
  title.top = 300;
  title.last_row = 307;
  title.palette[5] = {0, 9, 9};
  const PackFile prompt_file{"TITLE2.QKG", write_qkg(title)};
  EngineState& s = build({qkg_file("OP2_BACK.QKG", 640, 400, 2), title_file, prompt_file});
  ASSERT_EQ(dravoli_preload_effects(s), FLOW_GO_ON);
  struct Sample {
    std::uint32_t text, link, title, prompt;
  };
  const auto sample = [&s] {
    return Sample{s.display.palette[16], s.display.palette[17], s.display.shown[100 * 640 + 80],
                  s.display.shown[300 * 640 + 80]};
  };
  std::optional<Sample> waiting;  // the title at full brightness, before the click
  std::optional<Sample> menu;     // the menu's first frame
  host.set_frame_budget(200);
  host.on_frame = [&](const FrameRecord& f) -> std::optional<std::vector<EngineInput>> {
    if (f.wait.wait_kind != WaitKind::MENU) {
      waiting = sample();
      return std::vector<EngineInput>{press(Kind::CLICK)};
    }
    if (!menu) menu = sample();
    return std::vector<EngineInput>{EngineInput::choice(3)};
  };
  EXPECT_EQ(dravoli_title(s), FLOW_STOP);
  ASSERT_TRUE(waiting.has_value());
  ASSERT_TRUE(menu.has_value());
  EXPECT_EQ(waiting->text, 0xFFFFFFu);
  EXPECT_EQ(waiting->link, 0x7F7F7Fu);
  EXPECT_EQ(waiting->title, 0x5500FFu);  // the pictures keep their own colours
  EXPECT_EQ(waiting->prompt, 0x009999u);
  // The menu dims the pictures; the text colours its labels are drawn in stay as they are.
  const auto dimmed = [&s](std::uint32_t rgb) {
    std::uint32_t out = 0;
    for (int shift : {16, 8, 0}) out |= ((rgb >> shift & 0xFF) * static_cast<std::uint32_t>(s.dim_level) >> 4) << shift;
    return out;
  };
  EXPECT_EQ(menu->text, 0xFFFFFFu);
  EXPECT_EQ(menu->link, 0x7F7F7Fu);
  EXPECT_EQ(menu->title, dimmed(0x5500FF));
  EXPECT_EQ(menu->prompt, dimmed(0x009999));
}

// The title menu dims the title, whose overlays may bring colours of their own; then a new game
// shows a 16-colour picture. The title's labels, the bookmark menu, the story text, the choice
// lines and the in-game menu are all drawn in exactly the text colours: white, or grey for what
// is not lit.
TEST_F(DravoliOpeningTest, TextAndMenusKeepTheTextColoursAfterTheDimmedTitle) {
  struct Case {
    const char* name;
    bool own_colours;  // the title's colour i is (i, 0, 15), else (i, i, i) as the backdrop's
  };
  const Case cases[] = {{"title with colours of its own", true}, {"title of the backdrop's colours", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QkgPicture title;
    title.left_units = 10;
    title.top = 100;
    title.last_column = 11;
    title.last_row = 107;
    for (std::uint8_t i = 0; i < 16; ++i) title.palette[i] = c.own_colours ? RgbBytes{i, 0, 15} : RgbBytes{i, i, i};
    title.pixels.assign(16 * 8, 5);
    // Block 1: message 0 (background 7 shown at once, one glyph, a line wait), then a choice of two
    // lines (messages 1 and 2) that both go on at the block's end.
    const std::vector<Bytes8> messages = {cat({{0x30, 7, 0x38, 0, 0}, glyph(1), {0xB2, 0xAF}}),
                                          cat({glyph(1), {0xB0, 0xAF}}), cat({glyph(1), {0xAF}})};
    EngineState& s = build({qkg_file("OP2_BACK.QKG", 640, 400, 2), qkg_file("S07.QKG", 640, 400, 3),
                            PackFile{"TITLE.QKG", write_qkg(title)}, PackFile{"TITLE2.QKG", write_qkg(title)},
                            scenario_file(0, {{0x20}, {0x51, 0, 0x25, 0, 2, 1, 0, 2, 0, 0x20}}, messages)});
    ASSERT_EQ(dravoli_preload_effects(s), FLOW_GO_ON);
    TempGameDir dir;
    s.save_root = dir.path().string();

    // The colour of the first glyph cell of each thing drawn, by what it is.
    std::map<std::string, std::uint32_t> seen;
    std::uint32_t dimmed_backdrop = 0;
    const auto at = [&s](std::int32_t x, std::int32_t y) {
      return s.display.shown[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)];
    };
    host.set_frame_budget(400);
    host.on_frame = [&](const FrameRecord& f) -> std::optional<std::vector<EngineInput>> {
      if (f.wait.wait_kind == WaitKind::MENU && s.menu_slot.menu) {
        const MenuItem& first = s.menu_slot.menu->items.front();
        seen.emplace(first.label, at(first.x + 4, first.y + 4));
        if (first.label == "ゲームを始める") dimmed_backdrop = at(0, 0);
        return std::vector<EngineInput>{first.label == "文字を消す" ? press(Kind::CANCEL) : EngineInput::choice(1)};
      }
      const TextPage& page = s.page();
      if (f.wait.wait_kind == WaitKind::LINE_END) {
        const bool first_time = seen.emplace("text", at(text_cell_x(page, 0, 0) + 4, text_cell_y(0) + 4)).second;
        return std::vector<EngineInput>{press(first_time ? Kind::CANCEL : Kind::CLICK)};
      }
      if (f.wait.wait_kind == WaitKind::LINE_CHOICE) {
        for (std::int64_t row = 0; row < TEXT_ROWS; ++row) {
          const auto& cells = page.rows[static_cast<std::size_t>(row)].cells;
          const auto link = std::find_if(cells.begin(), cells.end(), [](const TextCell& t) { return t.attr != 0; });
          if (link == cells.end()) continue;
          seen.emplace("choice line", at(text_cell_x(page, row, link - cells.begin()) + 4, text_cell_y(row) + 4));
          break;
        }
        return std::vector<EngineInput>{EngineInput::choice(1)};
      }
      return std::vector<EngineInput>{press(Kind::CLICK)};  // the title's click wait
    };
    ASSERT_EQ(dravoli_title(s), FlowCode(0));  // a new game from bookmark 1
    EXPECT_EQ(dravoli_run_block(s), FLOW_GO_ON);

    EXPECT_EQ(dimmed_backdrop, 0x171717u);  // 0x22 at level 11: the title is dimmed
    const std::map<std::string, std::uint32_t> expected = {
        {"ゲームを始める", 0x7F7F7F}, {"しおり　１", 0x7F7F7F}, {"text", 0xFFFFFF},
        {"文字を消す", 0x7F7F7F},     {"choice line", 0x7F7F7F}};
    EXPECT_EQ(seen, expected);
  }
}

TEST(DravoliStaffRoll, StepsFollowThePages) {
  const Timeline steps = dravoli_staff_roll_steps();
  ASSERT_EQ(steps.size(), 132u);
  EXPECT_EQ(steps[0].op, TimelineOp::CLEAR_OUT);
  EXPECT_EQ(steps[0].transition, 6);
  EXPECT_EQ(steps[1].op, TimelineOp::BACKGROUND);
  EXPECT_EQ(steps[1].value, 1u);
  EXPECT_EQ(steps[2].op, TimelineOp::SHOW_BACKGROUND);
  EXPECT_EQ(steps[3].op, TimelineOp::WAIT_MS);
  EXPECT_EQ(steps[3].value, 1000u);
  EXPECT_EQ(std::get<std::string>(steps[4].first), "企画");
  EXPECT_EQ(std::get<std::int64_t>(steps[4].second), 5);
  EXPECT_EQ(steps[6].op, TimelineOp::CALL);  // the present step
  EXPECT_EQ(steps[7].op, TimelineOp::BACKGROUND);
  EXPECT_EQ(steps[7].value, 6u);
  EXPECT_EQ(steps[8].value, 6000u);
  EXPECT_EQ(steps[127].op, TimelineOp::WAIT_MS);
  EXPECT_EQ(steps[127].value, 2000u);
  EXPECT_EQ(steps[128].op, TimelineOp::CLICK_WAIT);
  EXPECT_EQ(steps[129].op, TimelineOp::MARKER);
  EXPECT_EQ(steps[130].op, TimelineOp::CLEAR_OUT);
  EXPECT_EQ(steps[131].op, TimelineOp::END_SKIP_TARGET);
  std::vector<std::uint32_t> backgrounds;
  for (const TimelineStep& step : steps) {
    if (step.op == TimelineOp::BACKGROUND) backgrounds.push_back(step.value);
  }
  EXPECT_EQ(backgrounds, (std::vector<std::uint32_t>{1, 6, 7, 8, 9, 12, 15, 16, 17, 19, 24, 27, 45, 11}));
}

// The whole roll without input, its click wait ended by auto mode. Background n of the roll is
// drawn in colour k for page k, which preset 0 shows as PRESET_0[k]: each page comes on after the
// black of the fade-out, stays its 1000 + 6000 ms (the last 1000 + 2000 ms and the wait), and the
// roll closes black.
TEST_F(DravoliOpeningTest, TheStaffRollShowsEachPageAfterTheFadeOut) {
  const std::vector<int> backgrounds = {1, 6, 7, 8, 9, 12, 15, 16, 17, 19, 24, 27, 45, 11};
  const std::vector<std::uint32_t> preset_0 = {0x000000, 0x334433, 0x779988, 0xDDFFCC, 0xFFFFFF,
                                               0x223355, 0x6666BB, 0xBBCCFF, 0xFFEE77, 0xFF3344,
                                               0x553322, 0x996655, 0xEE9977, 0xFFBBAA, 0xFFDDCC};
  std::vector<PackFile> files;
  for (std::size_t k = 0; k < backgrounds.size(); ++k) {
    files.push_back(qkg_file(fmt::format("S{:02}.QKG", backgrounds[k]), 640, 400, static_cast<std::uint8_t>(k + 1)));
  }
  EngineStartup startup = quick_startup();
  startup.auto_mode = true;
  EngineState& s = build(files, startup);
  std::vector<std::pair<std::uint32_t, std::size_t>> runs;
  host.on_frame = [&](const FrameRecord&) -> std::optional<std::vector<EngineInput>> {
    const std::uint32_t c = s.display.shown[0];
    if (runs.empty() || runs.back().first != c) runs.emplace_back(c, 0);
    ++runs.back().second;
    return std::nullopt;
  };
  host.set_frame_budget(7000);
  EXPECT_EQ(dravoli_staff_roll(s), FLOW_GO_ON);
  std::vector<std::pair<std::uint32_t, std::size_t>> expected = {{0, 1}};
  for (std::size_t k = 0; k < backgrounds.size(); ++k) {
    // The show's frame, then 60 frames alone and 360 with the lines; the last page 60, 120 and the
    // 61 frames of the click wait.
    expected.emplace_back(preset_0[k + 1], k + 1 < backgrounds.size() ? 1 + 60 + 360 : 1 + 60 + 120 + 61);
    expected.emplace_back(0, 1);
  }
  EXPECT_EQ(runs, expected);
  EXPECT_EQ(s.ending_counter, 1u);
  EXPECT_FALSE(s.in_ending);
}

class DravoliCreditTest : public DravoliTest {};

TEST_F(DravoliCreditTest, LinesAreCentredWithTwoShadows) {
  struct Case {
    const char* text;
    std::int64_t row;
    std::int32_t x;
  };
  // "ああ" is 4 EUC-JP bytes: x = (640 - 48) / 2 = 296; twelve characters: (640 - 288) / 2 = 176.
  for (const Case& c : {Case{"ああ", 10, 296}, Case{"ああああああああああああ", 2, 176}}) {
    SCOPED_TRACE(c.text);
    EngineState& s = build({});
    std::fill(s.canvas.pixels.begin(), s.canvas.pixels.end(), 9);
    TimelineCursor cursor;
    EXPECT_EQ(dravoli_credit_text_step(s, cursor, std::string(c.text), c.row).value, 1);
    const std::int64_t y = 30 * c.row;
    const auto at = [&](std::int64_t x, std::int64_t yy) {
      return s.canvas.pixels[static_cast<std::size_t>(yy * 640 + x)];
    };
    EXPECT_EQ(at(c.x, y), 4);
    EXPECT_EQ(at(c.x - 1, y), 9);
    EXPECT_EQ(at(c.x, y - 1), 9);
    EXPECT_EQ(at(c.x + 25, y + 25), 0);  // the second shadow's corner
    EXPECT_EQ(at(c.x + 24, y + 24), 0);
  }
}

}  // namespace
}  // namespace kovra::test
