#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/games/mirelo/mirelo_opening.h"
#include "core/games/mirelo/mirelo_script.h"
#include "core/games/mirelo/mirelo_staff_roll.h"
#include "mirelo_fixture.h"
#include "support/font_writer.h"
#include "support/picture_writer.h"

namespace kovra::test {
namespace {

using Kind = EngineInput::Kind;

class SequencesTest : public MireloTest {
 protected:
  // Glyph 1 ("は") sets pixels (0, 0) and (1, 1): its shadow at (+1, +1) falls on the second.
  EngineState& with_glyph() {
    EngineState& s = build({});
    std::vector<std::string> rows(24, std::string(24, '.'));
    rows[0][0] = '#';
    rows[1][1] = '#';
    s.glyphs = write_glyph_set(std::vector<std::vector<std::string>>{rows}, GlyphPacking::strips);
    std::fill(s.canvas.pixels.begin(), s.canvas.pixels.end(), 9);
    return s;
  }
  std::uint8_t canvas_at(int x, int y) { return state_->canvas.pixels[static_cast<std::size_t>(y * 640 + x)]; }
};

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST_F(SequencesTest, CreditLinesAreCentredByTheirEucBytesWithTheShadowUnderneath) {
  struct Case {
    std::string text;
    std::int32_t x;
  };
  // x = (640 - 24 * bytes / 2) / 2: 40 bytes give 80, 3 bytes give 302.
  const std::vector<Case> cases = {{repeat("は", 20), 80}, {"はa", 302}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    with_glyph();
    TimelineCursor cursor;
    const TimelineStepResult r = mirelo_credit_text_step(*state_, cursor, c.text, std::int64_t{5});
    EXPECT_FALSE(r.abort);
    EXPECT_EQ(r.value, 1);
    const int y = 150;
    EXPECT_EQ(canvas_at(c.x, y), 4);
    EXPECT_EQ(canvas_at(c.x + 1, y + 1), 4);  // the text covers its own shadow
    EXPECT_EQ(canvas_at(c.x + 2, y + 2), 0);
    EXPECT_EQ(canvas_at(c.x + 3, y + 3), 0);
    EXPECT_EQ(canvas_at(c.x - 1, y), 9);
  }
  with_glyph();
  TimelineCursor cursor;
  (void)mirelo_credit_text_step(*state_, cursor, repeat("は", 1), TimelineArg{});  // no row: y 0
  EXPECT_EQ(canvas_at(308, 0), 4);
}

TEST_F(SequencesTest, TheStaffRollHasFourteenPagesAndOneMarker) {
  const Timeline roll = mirelo_staff_roll();
  ASSERT_EQ(roll.size(), 129u);
  std::vector<std::uint32_t> backgrounds;
  std::vector<std::vector<std::int64_t>> rows(1);
  std::size_t markers = 0;
  for (std::size_t i = 0; i < roll.size(); ++i) {
    const TimelineStep& step = roll[i];
    if (step.op == TimelineOp::BACKGROUND) backgrounds.push_back(step.value);
    if (step.op == TimelineOp::MARKER) {
      ++markers;
      EXPECT_EQ(i, 126u);
    }
    if (step.op == TimelineOp::CALL && std::holds_alternative<std::int64_t>(step.second)) {
      rows.back().push_back(std::get<std::int64_t>(step.second));
    } else if (step.op == TimelineOp::CALL && !rows.back().empty()) {
      rows.emplace_back();  // the present step closes a page
    }
  }
  rows.pop_back();
  EXPECT_EQ(markers, 1u);
  EXPECT_EQ(backgrounds, (std::vector<std::uint32_t>{2, 44, 11, 12, 13, 15, 20, 22, 24, 26, 27, 31, 35, 5}));
  const std::vector<std::vector<std::int64_t>> expected = {
      {5, 7}, {5, 7}, {5, 7}, {5, 7}, {4, 6, 7, 8, 9, 10}, {5, 7, 8}, {5, 7, 8, 9}, {5, 7, 8, 9},
      {5, 7, 8, 9, 10}, {5, 7, 8, 9}, {5, 7}, {5, 7}, {6}, {5, 7}};
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(roll[128].op, TimelineOp::END_SKIP_TARGET);
  EXPECT_EQ(roll[125].op, TimelineOp::CLICK_WAIT);
  // Pages 4 and 13 load the next background after their 6000-ms wait; the others before it.
  for (std::size_t i = 3; i < roll.size(); ++i) {
    if (roll[i].op != TimelineOp::BACKGROUND) continue;
    const bool late = roll[i].value == 13 || roll[i].value == 5;
    SCOPED_TRACE(roll[i].value);
    const TimelineStep& before = roll[i - 1];
    const TimelineStep& after = roll[i + 1];
    EXPECT_EQ(before.op == TimelineOp::WAIT_MS && before.value == 6000, late);
    EXPECT_EQ(after.op == TimelineOp::WAIT_MS && after.value == 6000, !late);
  }
}

// Scene file f is 640x400: its top row in colour 1, the rest in colour 9, colour i > 0 of file f
// being (f mod 16, f / 16, i) in 4-bit channels and colour 0 black. Colour 1 is where a background's
// colour set shows.
PackFile scene_file(int f) {
  QkgPicture p;
  p.last_column = 79;
  p.last_row = 399;
  for (std::uint8_t i = 1; i < 16; ++i) {
    p.palette[i] = {static_cast<std::uint8_t>(f % 16), static_cast<std::uint8_t>(f / 16), i};
  }
  p.pixels.assign(640 * 400, 9);
  std::fill(p.pixels.begin(), p.pixels.begin() + 640, 1);
  return PackFile{fmt::format("KEB_S{:02}.QKG", f), write_qkg(p)};
}

std::uint32_t file_colour(int f, int i) {
  return static_cast<std::uint32_t>((f % 16) * 17) << 16 | static_cast<std::uint32_t>((f / 16) * 17) << 8 |
         static_cast<std::uint32_t>(i * 17);
}

// The whole roll without input, the closing click wait ended by auto mode: each page's background
// comes on after the black of the fade-out, stays its 1000 + 6000 ms, and the last one until the wait
// ends.
TEST_F(SequencesTest, TheStaffRollShowsEachPageAfterTheFadeOut) {
  std::vector<PackFile> files;
  for (int f : {2, 10, 11, 12, 13, 15, 20, 22, 24, 26, 27, 31, 34}) files.push_back(scene_file(f));
  EngineStartup startup = quick_startup();
  startup.auto_mode = true;
  build(files, startup);
  using Pair = std::pair<std::uint32_t, std::uint32_t>;  // top row, bottom row
  std::vector<std::pair<Pair, std::size_t>> runs;
  host.on_frame = [&](const FrameRecord&) -> std::optional<std::vector<EngineInput>> {
    const Pair p{state_->display.shown[0], state_->display.shown[399 * 640]};
    if (runs.empty() || runs.back().first != p) runs.emplace_back(p, 0);
    ++runs.back().second;
    return std::nullopt;
  };
  host.set_frame_budget(7000);
  EXPECT_EQ(run_timeline(*state_, mirelo_staff_roll()), FLOW_GO_ON);

  // Background, file, and the colour set's entry 1 where the background has one.
  struct Page {
    int background, file;
    std::uint32_t set_colour;
  };
  const std::vector<Page> pages = {
      {2, 2, 0},   {44, 10, 0x333355}, {11, 11, 0}, {12, 12, 0}, {13, 13, 0}, {15, 15, 0},           {20, 20, 0},
      {22, 22, 0}, {24, 24, 0},        {26, 26, 0}, {27, 27, 0}, {31, 31, 0}, {35, 34, 0xBB0000}, {5, 2, 0x333355}};
  std::vector<std::pair<Pair, std::size_t>> expected = {{{0, 0}, 1}};
  for (std::size_t k = 0; k < pages.size(); ++k) {
    const Page& p = pages[k];
    const Pair colours{p.set_colour != 0 ? p.set_colour : file_colour(p.file, 1), file_colour(p.file, 9)};
    // The show's frame, 60 frames alone and 360 with the lines; the last page 60 and the 61 of the wait.
    expected.emplace_back(colours, k + 1 < pages.size() ? 1 + 60 + 360 : 1 + 60 + 61);
    expected.emplace_back(Pair{0, 0}, 1);
  }
  EXPECT_EQ(runs, expected);
}

TEST_F(SequencesTest, AClickSkipsTheStaffRollToItsErase) {
  build({});
  host.queue_batch(1, {press(Kind::CLICK)});
  host.set_frame_budget(50);
  EXPECT_EQ(run_timeline(*state_, mirelo_staff_roll()), FLOW_GO_ON);
  EXPECT_LT(host.presents(), 10u);
}

TEST_F(SequencesTest, FrameListsAreBuiltOnceWithTheirPictures) {
  const ImageStepList s = mirelo_opening_frames_s();
  ASSERT_EQ(s.size(), 18u);
  for (int i = 0; i < 17; ++i) {
    EXPECT_EQ(s[i].name, fmt::format("OP_S{:02}.QKG", i));
    EXPECT_EQ(s[i].kind, 1);
    EXPECT_EQ(s[i].ms, 50u);
    EXPECT_EQ(s[i].y, 160);
  }
  EXPECT_EQ(s[17].kind, 0);
  const ImageStepList l = mirelo_opening_frames_l();
  ASSERT_EQ(l.size(), 41u);
  std::string order;
  for (int i = 0; i < 40; ++i) order += l[i].name->substr(4, 1);
  EXPECT_EQ(order.substr(0, 24), "012101210121012101210121");
  EXPECT_EQ(order.substr(24, 4), "0345");
  EXPECT_EQ(order.substr(28), "678767876787");

  const ImageStepList a = mirelo_animation_frames_a();
  const ImageStepList b = mirelo_animation_frames_b();
  ASSERT_EQ(a.size(), 39u);
  ASSERT_EQ(b.size(), 20u);
  EXPECT_EQ(a[3].kind, 6);
  EXPECT_EQ(a[4].name, "OP_S03.QKG");
  EXPECT_EQ(a[18].kind, 7);
  EXPECT_EQ(a[18].ms, 200u);
  EXPECT_EQ(a[38].kind, 0);
  EXPECT_EQ(b[18].name, "KEB_S37.QKG");
  EXPECT_EQ(b[18].y, 0);

  QkgPicture p;
  p.last_column = 0;
  p.pixels.assign(8, 1);
  build({{"OP_S05.QKG", write_qkg(p)}});
  const auto first = mirelo_opening_frames(*state_, 0);
  EXPECT_EQ(mirelo_opening_frames(*state_, 0), first);
  EXPECT_NE((*first)[5].image, nullptr);
  EXPECT_EQ((*first)[4].image, nullptr);  // missing: left unresolved
  mirelo_new_game_reset(*state_);
  EXPECT_EQ((*game().animation_a)[6].image, (*first)[5].image);  // one decoded picture, shared
  EXPECT_EQ(state_->display.palette[16], 0xFFFFFFu);
  EXPECT_EQ(state_->display.palette[17], 0x7F7F7Fu);
  EXPECT_EQ(state_->save_point, mirelo_fresh_save_point());
}

TEST_F(SequencesTest, TheLogoWipeCommitsTwoBandsAColumnAFrame) {
  build({});
  Display& d = state_->display;
  std::fill(d.work.begin(), d.work.end(), 0xABCDEFu);
  TimelineCursor cursor;
  for (int k = 0; k < 32; ++k) {
    const TimelineStepResult r = mirelo_logo_wipe_step(*state_, cursor, {}, {});
    EXPECT_EQ(r.value, k == 31 ? 1 : 0) << k;
    if (k == 0) {
      EXPECT_EQ(d.shown[19], 0xABCDEFu);
      EXPECT_EQ(d.shown[20], 0u);
      EXPECT_EQ(d.shown[199 * 640 + 19], 0xABCDEFu);
      EXPECT_EQ(d.shown[200 * 640 + 19], 0u);
      EXPECT_EQ(d.shown[200 * 640 + 620], 0xABCDEFu);
      EXPECT_EQ(d.shown[200 * 640 + 619], 0u);
    }
  }
  for (std::uint32_t p : d.shown) ASSERT_EQ(p, 0xABCDEFu);
}

TEST_F(SequencesTest, AClickDuringTheLogoSkipsToItsErase) {
  build({});
  host.queue_batch(1, {press(Kind::CLICK)});
  host.set_frame_budget(50);
  EXPECT_EQ(mirelo_logo(*state_), FLOW_GO_ON);
  EXPECT_LT(host.presents(), 10u);
  EXPECT_EQ(host.audio_log().at(1), "play_track 2");
}

TEST_F(SequencesTest, TheLogoHoldsUntilSixSecondsAfterItsMark) {
  build({});
  host.set_frame_budget(1000);
  EXPECT_EQ(mirelo_logo(*state_), FLOW_GO_ON);
  // The mark is taken before the first frame: the hold ends on the first frame at 6000 ms or more.
  std::uint64_t first_at_6000 = 0;
  for (const FrameRecord& f : host.frames()) {
    if (f.clock_ms >= 6000) {
      first_at_6000 = f.frame;
      break;
    }
  }
  ASSERT_NE(first_at_6000, 0u);
  EXPECT_EQ(host.presents(), first_at_6000 + 1);  // then the one-frame erase
  // A missing logo leaves the canvas white, and the wipe reveals white.
  EXPECT_EQ(host.frames()[first_at_6000 - 1].shown_hash, hash_pixels(std::vector<std::uint32_t>(640 * 400, 0xFFFFFF)));
}

TEST_F(SequencesTest, AClickSkipsTheOpeningToTheTitleWhoseMenuComesAfterTheClickWait) {
  build({});
  std::uint64_t first_menu_frame = 0;
  host.on_frame = [&](const FrameRecord& f) -> std::optional<std::vector<EngineInput>> {
    if (state_->menu_slot.menu) {
      if (first_menu_frame == 0) first_menu_frame = f.frame;
      return std::vector<EngineInput>{EngineInput::choice(3)};
    }
    // The first click skips the animation (at its end) to the title part; the title's click wait
    // starts near frame 132 and takes only a click made while it waits.
    if (f.frame == 1 || f.frame == 200) return std::vector<EngineInput>{press(Kind::CLICK)};
    return std::nullopt;
  };
  host.set_frame_budget(300);
  EXPECT_EQ(mirelo_opening_and_title(*state_), FLOW_STOP);
  EXPECT_EQ(first_menu_frame, 201u);
  EXPECT_EQ(host.audio_log().at(1), "play_track 16");
  EXPECT_TRUE(logs.contains("can't find image:TITLE0.QKG"));
  EXPECT_FALSE(logs.contains("can't find image:OP_V0.QKG"));  // skipped before its step
}

}  // namespace
}  // namespace kovra::test
