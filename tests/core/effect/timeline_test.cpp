/*
 * Runs timelines and image step lists on a fake host and compares what they played, how many
 * frames they presented and the engine fields they left. A test builds an EngineState through the
 * fixture, passes its steps to run_timeline or play_image_steps, and reads the returned flow code
 * beside the host's counters and logs. Step functions report back through the cursor and their
 * result, so skips, jumps and aborts show up in the recorded step indices. The host outlives a
 * single run, so a test that wants a fresh frame count assigns a new FakeHost before it builds the
 * next state. Steps that name a picture go through fill_image_cache before they are played.
 */
#include "core/effect/timeline.h"

#include <gtest/gtest.h>

#include "core/engine/flow_fixture.h"
#include "core/games/mirelo/mirelo_hooks.h"
#include "support/log_capture.h"
#include "support/picture_writer.h"

namespace kovra::test {
namespace {

using Kind = EngineInput::Kind;
using Op = TimelineOp;

// The logging steps capture the fixture itself, so a timeline made from them must not outlive the
// test.
class TimelineTest : public FlowFixture {
 protected:
  // A step that logs its index and, when asked, leaves a click pending.
  TimelineStep logged(bool click = false) {
    TimelineStep step;
    step.op = Op::CALL;
    step.fn = [this, click](EngineState& s, TimelineCursor& c, const TimelineArg&, const TimelineArg&) {
      // The index is the position in the whole timeline. Steps that log nothing still take up a
      // number, which is why expected lists have gaps.
      played.push_back(static_cast<int>(c.step_index));
      // Set while the step runs, so the click is pending when the runner moves on. One set before
      // the run starts is dropped instead.
      if (click) s.click = true;
      return TimelineStepResult{};
    };
    return step;
  }
  // Fills in the op and value alone. Tests set ms, transition, fn, first or images afterwards
  // where an op reads them.
  static TimelineStep op(Op o, std::uint32_t value = 0) {
    TimelineStep step;
    step.op = o;
    step.value = value;
    return step;
  }
  // Nothing in a run empties this, so a test clears it before a run whose indices it compares.
  std::vector<int> played;
};

// In the first case step 0 leaves a click; the scan goes past step 1, finds the 14 at index 2, and
// play resumes at 3, giving {0, 3}. With an 18 at index 2 the scan gives up there, so step 1 still
// plays and the timeline ends at the 18. The click outlives a skip: in {1, 0, 14, 0, 14, 0} it
// goes on from the first marker to the second, and just 5 is left to play.
TEST_F(TimelineTest, PendingClickSkipsToTheNextMarkerUnlessASkipTargetEndComesFirst) {
  struct Case {
    const char* name;
    std::vector<int> layout;  // 0 logged, 1 logged + click, 14/17/18 ops
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"skip to marker", {1, 0, 14, 0, 17}, {0, 3}},
      {"end 17 is passed over", {1, 0, 17, 14, 0}, {0, 4}},
      {"end 18 stops the scan", {1, 0, 18, 14, 0}, {0, 1}},
      {"click stays pending: second marker", {1, 0, 14, 0, 14, 0}, {0, 5}},
      {"no marker before the end", {0, 1, 0, 18, 14, 0}, {0, 1, 2}},
      {"no marker at all", {1, 0, 0}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineState& s = build(MIRELO_PROFILE);
    Timeline timeline;
    // 0 and 1 are taken as logging steps, so a layout can't hold the ops with those numbers.
    // Larger values are cast straight to the op.
    for (int l : c.layout) timeline.push_back(l <= 1 ? logged(l == 1) : op(static_cast<Op>(l)));
    played.clear();
    EXPECT_EQ(run_timeline(s, timeline), FLOW_GO_ON);
    EXPECT_EQ(played, c.expected);
    // The host is not replaced between cases, so zero here also covers the cases before: calls,
    // markers and skips take no frame.
    EXPECT_EQ(host.presents(), 0u);
  }
}

// Were the click still pending, the run could skip over step 0 to the marker; seeing both 0 and 2
// shows it was cleared first.
TEST_F(TimelineTest, AClickPendingAtTheStartIsDropped) {
  EngineState& s = build(MIRELO_PROFILE);
  s.click = true;
  played.clear();
  EXPECT_EQ(run_timeline(s, {logged(), op(Op::MARKER), logged()}), FLOW_GO_ON);
  EXPECT_EQ(played, (std::vector<int>{0, 2}));
}

TEST_F(TimelineTest, ClickWaitIgnoresAnEarlierClickAndClearsItsOwn) {
  EngineState& s = build(MIRELO_PROFILE);
  // The click comes with the third frame. Step 0 has already left one, which would end the wait
  // early if it counted, so three presents show that the wait wants a new click.
  host.queue_batch(3, {key(Kind::CLICK)});
  played.clear();
  EXPECT_EQ(run_timeline(s, {logged(true), op(Op::CLICK_WAIT), logged()}), FLOW_GO_ON);
  EXPECT_EQ(played, (std::vector<int>{0, 2}));
  EXPECT_EQ(host.presents(), 3u);
  EXPECT_FALSE(s.click);

  host = FakeHost{};
  EngineStartup startup;
  // No click is queued here, so auto mode has to end the wait by itself.
  startup.auto_mode = true;
  EngineState& t = build(MIRELO_PROFILE, startup);
  EXPECT_EQ(run_timeline(t, {op(Op::CLICK_WAIT)}), FLOW_GO_ON);
  EXPECT_EQ(host.presents(), 61u);
}

TEST_F(TimelineTest, WaitsRunWholeFrames) {
  // floor(ms * 60 / 1000) frames in a timeline; trunc(ms * 60 / 1000) + 1 after an image step.
  const std::pair<std::uint32_t, std::uint64_t> timeline_waits[] = {{0, 0}, {16, 0}, {17, 1}, {33, 1},
                                                                    {34, 2}, {1000, 60}};
  for (const auto& [ms, frames] : timeline_waits) {
    host = FakeHost{};
    EngineState& s = build(MIRELO_PROFILE);
    EXPECT_EQ(run_timeline(s, {op(Op::WAIT_MS, ms)}), FLOW_GO_ON);
    EXPECT_EQ(host.presents(), frames) << ms << " ms";
  }
  const std::pair<std::uint32_t, std::uint64_t> image_waits[] = {{0, 1}, {16, 1}, {17, 2}, {1000, 61}};
  for (const auto& [ms, frames] : image_waits) {
    host = FakeHost{};
    EngineState& s = build(MIRELO_PROFILE);
    // The fields are name, image, ms, x, y and kind. Kind 7 with no picture serves as a pure wait.
    EXPECT_EQ(play_image_steps(s, {ImageStep{{}, nullptr, ms, 0, 0, 7}}), FLOW_GO_ON);
    EXPECT_EQ(host.presents(), frames) << ms << " ms";
  }
  // While skipping an image wait ends after its first frame.
  host = FakeHost{};
  EngineState& s = build(MIRELO_PROFILE);
  s.skip = true;
  EXPECT_EQ(play_image_steps(s, {ImageStep{{}, nullptr, 1000, 0, 0, 7}, ImageStep{{}, nullptr, 1000, 0, 0, 5}}),
            FLOW_GO_ON);
  EXPECT_EQ(host.presents(), 2u);
}

// This op takes its time from ms, while WAIT_MS takes it from value.
TEST_F(TimelineTest, WaitUntilMeasuresTheHostClockFromTheMark) {
  EngineState& s = build(MIRELO_PROFILE);
  host.queue_batch(1, {});
  TimelineStep until = op(Op::WAIT_UNTIL);
  until.ms = 1000;
  // Two frames pass before the mark; the host clock reads floor(n * 1000 / 60) after n frames.
  EXPECT_EQ(run_timeline(s, {op(Op::WAIT_MS, 34), op(Op::CLOCK_MARK), until}), FLOW_GO_ON);
  const auto clock_after = [](std::uint64_t n) { return n * 1000 / 60; };
  // The clock reads 33 at the mark, after 2 frames. It must reach 1033: frame 61 reads 1016 and
  // frame 62 reads 1033, so the wait itself takes 60 frames.
  std::uint64_t n = 2;
  while (clock_after(n) - clock_after(2) < 1000) ++n;
  EXPECT_EQ(n, 62u);
  EXPECT_EQ(host.presents(), n);
}

TEST_F(TimelineTest, EachFrameStepCountsFromZeroUntilDone) {
  EngineState& s = build(MIRELO_PROFILE);
  std::vector<std::uint32_t> counters;
  TimelineStep each = op(Op::CALL_EACH_FRAME);
  // The function advances the counter itself; the runner sets it back to zero for the next step,
  // as the second run of 0, 1 shows.
  each.fn = [&counters](EngineState&, TimelineCursor& c, const TimelineArg& first, const TimelineArg&) {
    counters.push_back(c.frame_counter);
    ++c.frame_counter;
    // A nonzero value means done. With first = 3 the calls see 0 to 3 and the fourth returns done;
    // with first = 1 there are two calls. The finishing call gets its frame too, hence 4 + 2 = 6
    // presents.
    return TimelineStepResult{false, static_cast<std::uint8_t>(c.frame_counter > std::get<std::int64_t>(first))};
  };
  each.first = std::int64_t{3};
  TimelineStep again = each;
  again.first = std::int64_t{1};
  EXPECT_EQ(run_timeline(s, {each, again}), FLOW_GO_ON);
  EXPECT_EQ(counters, (std::vector<std::uint32_t>{0, 1, 2, 3, 0, 1}));
  EXPECT_EQ(host.presents(), 6u);

  // An abort from the step function ends the timeline without a further frame.
  host = FakeHost{};
  EngineState& t = build(MIRELO_PROFILE);
  TimelineStep stop = op(Op::CALL_EACH_FRAME);
  stop.fn = [](EngineState&, TimelineCursor& c, const TimelineArg&, const TimelineArg&) {
    // Calls that see 0 and 1 are each followed by a frame. The third aborts, and its value 7
    // becomes the result of the timeline.
    const bool abort = c.frame_counter++ == 2;
    return TimelineStepResult{abort, static_cast<std::uint8_t>(abort ? 7 : 0)};
  };
  EXPECT_EQ(run_timeline(t, {stop, logged()}), FlowCode(7));
  EXPECT_EQ(host.presents(), 2u);

  // A frame's stop code ends it even when the step is not done.
  host = FakeHost{};
  EngineState& u = build(MIRELO_PROFILE);
  // The step needs four frames, so a stop at the second comes while it is still unfinished.
  host.stop_at_present(2);
  played.clear();
  EXPECT_EQ(run_timeline(u, {each, logged()}), FLOW_STOP);
  EXPECT_TRUE(played.empty());
}

TEST_F(TimelineTest, StepFunctionMovesTheStepIndex) {
  EngineState& s = build(MIRELO_PROFILE);
  TimelineStep jump = op(Op::CALL);
  jump.fn = [](EngineState&, TimelineCursor& c, const TimelineArg&, const TimelineArg&) {
    // The runner adds one after the call, so play goes on at 4, not 3. A step that wants to land
    // on n has to store n - 1.
    c.step_index = 3;
    return TimelineStepResult{false, 9};  // the value of a plain call is not looked at
  };
  played.clear();
  EXPECT_EQ(run_timeline(s, {jump, logged(), logged(), logged(), logged()}), FLOW_GO_ON);
  EXPECT_EQ(played, std::vector<int>{4});
}

TEST_F(TimelineTest, MusicStepsDriveTheTrackFields) {
  EngineState& s = build(MIRELO_PROFILE);
  // These fields start out wrong on purpose, so the checks below prove that PLAY_MUSIC resets
  // them.
  s.music_loop = true;
  s.music_fade_running = true;
  s.music_fade_in = true;
  s.track_volume = 0;
  EXPECT_EQ(run_timeline(s, {op(Op::PLAY_MUSIC, 5), op(Op::PLAY_MUSIC, 5)}), FLOW_GO_ON);
  // Playing the track that is already current sets the volume again but does not restart it, so
  // there is one play_track for two steps.
  EXPECT_EQ(host.audio_log(), (std::vector<std::string>{"set_track_volume 255", "play_track 5",
                                                       "set_track_volume 255"}));
  EXPECT_EQ(s.music_track, 5u);
  EXPECT_EQ(s.track_volume, 255);
  EXPECT_FALSE(s.music_loop || s.music_fade_running || s.music_fade_in);

  EXPECT_EQ(run_timeline(s, {op(Op::FADE_MUSIC)}), FLOW_GO_ON);
  EXPECT_TRUE(s.music_fade_running);

  // Waiting for the end: frames run while the track plays; the fade started above ends it.
  host.clear_audio_log();
  // The host never reports the track as ended, so the wait can finish only through the fade, which
  // takes 85 off the volume per frame and drops the track at 0.
  host.track_stopped_result = false;
  s.music_loop = true;
  EXPECT_EQ(run_timeline(s, {op(Op::WAIT_MUSIC)}), FLOW_GO_ON);
  EXPECT_FALSE(s.music_loop);
  EXPECT_EQ(s.music_track, 0u);
  EXPECT_EQ(host.presents(), 3u);  // 170, 85, 0

  // No track: returns at once and leaves the loop flag alone.
  host = FakeHost{};
  EngineState& t = build(MIRELO_PROFILE);
  t.music_loop = true;
  EXPECT_EQ(run_timeline(t, {op(Op::FADE_MUSIC), op(Op::WAIT_MUSIC)}), FLOW_GO_ON);
  EXPECT_TRUE(t.music_loop);
  EXPECT_FALSE(t.music_fade_running);
  EXPECT_EQ(host.presents(), 0u);
}

// With transitions off the fade still presents its final frame, so the palette ends up white in
// both cases.
TEST_F(TimelineTest, WhiteFadesTakeSeventeenFramesOrOne) {
  for (const bool transitions : {true, false}) {
    host = FakeHost{};
    EngineStartup startup;
    startup.transitions = transitions;
    EngineState& s = build(MIRELO_PROFILE, startup);
    EXPECT_EQ(run_timeline(s, {op(Op::TO_WHITE)}), FLOW_GO_ON);
    EXPECT_EQ(host.presents(), transitions ? 17u : 1u);
    EXPECT_EQ(s.display.palette[3], 0xFFFFFFu);  // fully white at the end
    EXPECT_EQ(run_timeline(s, {op(Op::FROM_WHITE)}), FLOW_GO_ON);
    EXPECT_EQ(s.display.palette[3], colour(3));
  }
}

TEST_F(TimelineTest, BackgroundStepsCallTheGameAndClearStepEmptiesThePage) {
  EngineState& s = build(MIRELO_PROFILE);
  // A value that can be told from the canvas fill, so finding it in the canvas proves that the
  // background was copied there.
  s.background.pixels.assign(s.background.pixels.size(), 9);
  TimelineStep show = op(Op::SHOW_BACKGROUND, 34);
  show.transition = 2;  // cut: one frame
  EXPECT_EQ(run_timeline(s, {op(Op::BACKGROUND, 7), show}), FLOW_GO_ON);
  EXPECT_EQ(game.calls(), (std::vector<std::string>{"load_background:7", "redraw_layers"}));
  EXPECT_EQ(s.canvas.pixels[0], 9u);
  // The cut takes one frame, then the step's value of 34 is waited out as milliseconds, which
  // makes 2 more.
  EXPECT_EQ(host.presents(), 1u + 2u);

  // Puts a glyph on the page and moves the cursor off row 0, so that the clearing can be seen.
  s.page().rows[1].cells[1] = {4, 0};
  s.page().cursor_row = 3;
  TimelineStep clear = op(Op::CLEAR_OUT);
  clear.transition = 2;
  EXPECT_EQ(run_timeline(s, {clear}), FLOW_GO_ON);
  EXPECT_EQ(s.page().rows[1].cells[1].glyph, 0u);
  EXPECT_EQ(s.page().cursor_row, 0);
  EXPECT_EQ(s.canvas.pixels[0], s.canvas.fill);
}

// Builds a 4 by 4 picture of a single index. The palette has two entries, so index must be 0,
// which is the transparent one, or 1 for rgb.
std::vector<std::uint8_t> small_qk2(std::uint8_t index, RgbBytes rgb) {
  Qk2Picture picture;
  picture.width = 4;
  picture.height = 4;
  picture.transparent = 0;
  picture.palette = {{0, 0, 0}, rgb};
  picture.pixels.assign(16, index);
  return write_qk2(picture);
}

// The cache key is the name exactly as written, so A.QK2 and a.qk2 become two entries with
// separate images. A failed load is not stored, so B.QK2 is looked up and logged again by the
// second fill.
TEST_F(TimelineTest, ImageCacheDecodesEachNameOnceAndRetriesMissingOnes) {
  EngineState& s = build(MIRELO_PROFILE, {},
                         {{"A.QK2", small_qk2(1, {200, 0, 0})}, {"LATE.QK2", small_qk2(1, {0, 200, 0})}});
  LogCapture log;
  auto step = [](const char* name, std::uint8_t kind) { return ImageStep{std::string(name), nullptr, 0, 0, 0, kind}; };
  // LATE.QK2 is in the archive, so its null image can only come from the empty step before it,
  // which ends the list.
  ImageStepList first = {step("A.QK2", 1), step("A.QK2", 3), step("A.QK2", 4), ImageStep{{}, nullptr, 0, 0, 0, 1},
                         step("B.QK2", 2), ImageStep{}, step("LATE.QK2", 1)};
  fill_image_cache(s, first);
  ASSERT_NE(first[0].image, nullptr);
  EXPECT_EQ(first[1].image, first[0].image);
  EXPECT_EQ(first[2].image, nullptr);  // kind 4 is never filled
  EXPECT_EQ(first[3].image, nullptr);  // no name
  EXPECT_EQ(first[4].image, nullptr);  // missing
  EXPECT_EQ(first[6].image, nullptr);  // behind the end marker
  EXPECT_EQ(s.image_cache.size(), 1u);

  ImageStepList second = {step("A.QK2", 2), step("a.qk2", 2), step("B.QK2", 3)};
  fill_image_cache(s, second);
  EXPECT_EQ(second[0].image, first[0].image);  // shared, not decoded again
  ASSERT_NE(second[1].image, nullptr);          // another key, though the archive finds it
  EXPECT_NE(second[1].image, first[0].image);
  EXPECT_EQ(s.image_cache.size(), 2u);
  EXPECT_EQ(log.count("can't find image:B.QK2"), 2u);
}

// Kinds 2 and 4 draw without presenting and their 500 ms are not waited; the kind 5 step then
// shows both pictures in one frame.
TEST_F(TimelineTest, DrawOnlyStepsShareOnePresent) {
  EngineState& s = build(MIRELO_PROFILE, {}, {{"A.QK2", small_qk2(1, {200, 0, 0})}});
  ImageStepList steps = {ImageStep{std::string("A.QK2"), nullptr, 500, 0, 0, 2}};
  fill_image_cache(s, steps);
  auto keyed = std::make_shared<IndexedImage>(image_new(2, 2));
  keyed->pixels.assign(4, 3);
  // Added after the fill because a kind 4 step carries its own image and the cache does not supply
  // one.
  steps.push_back(ImageStep{{}, keyed, 500, 10, 0, 4});
  steps.push_back(ImageStep{{}, nullptr, 0, 0, 0, 5});
  steps.push_back(ImageStep{});
  steps.push_back(ImageStep{{}, nullptr, 1000, 0, 0, 7});  // behind the end: never played

  // The expected screen: the canvas cleared, A remapped in, the square keyed in, shown at full level.
  IndexedImage canvas = s.canvas;
  image_clear_canvas(canvas);
  image_blit_remapped(*steps[0].image, canvas, 0, 0);
  image_blit_keyed(*keyed, canvas, 10, 0);
  Display expected = display_new(640, 400);
  expected.palette = s.display.palette;
  display_load_palette(expected, canvas, 16);
  display_put_image(expected, canvas);

  // A dim level before the run, so the full-level picture and the 16 at the end show that playing
  // the list raises it.
  s.fade_level = 3;
  const std::uint64_t generation = s.display.generation;
  EXPECT_EQ(play_image_steps(s, steps), FLOW_GO_ON);
  EXPECT_EQ(host.presents(), 1u);
  EXPECT_EQ(s.display.generation, generation + 1);
  EXPECT_EQ(s.display.shown, expected.work);
  EXPECT_EQ(s.fade_level, 16);
}

TEST_F(TimelineTest, SoundStepPlaysOnceAndTakesAFrame) {
  EngineState& s = build(MIRELO_PROFILE);
  s.sound_repeat_count = 5;
  // The 1000 ms have no effect on a sound step: it takes one frame, and the repeat count of 5 is
  // replaced by 1.
  EXPECT_EQ(play_image_steps(s, {ImageStep{{}, nullptr, 1000, 0, 0, 6}}), FLOW_GO_ON);
  EXPECT_EQ(s.sound_repeat_count, 1);
  EXPECT_EQ(host.presents(), 1u);
  EXPECT_EQ(host.audio_log().front(), "play_pcm");
}

TEST_F(TimelineTest, ImageListStepHoldsTheListAndPassesAbortsUp) {
  EngineState& s = build(MIRELO_PROFILE);
  TimelineStep images = op(Op::IMAGE_STEPS);
  // 100 ms would take 6 + 1 = 7 frames, so the stop at the third falls inside the wait. Its code
  // must come up through both runners, and the logging step must not play.
  images.images = std::make_shared<ImageStepList>(ImageStepList{ImageStep{{}, nullptr, 100, 0, 0, 7}});
  host.stop_at_present(3);
  played.clear();
  EXPECT_EQ(run_timeline(s, {images, logged()}), FLOW_STOP);
  EXPECT_EQ(host.presents(), 3u);
  EXPECT_TRUE(played.empty());
}

}  // namespace
}  // namespace kovra::test
