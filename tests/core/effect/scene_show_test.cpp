/*
 * Runs the scene show, the clear, the tick-and-show and the dimming for text against a fake host,
 * and checks what each leaves in the engine state, the audio log and the number of presented
 * frames. Every test takes its state from prepare, sets the flags that pick a path, such as skip,
 * transitions or the fade level, and then makes the call. Paths are told apart mainly by frame
 * counts, so a change in the length of a transition or fade shows up here. The last test repeats
 * the runs with a stop at each frame in turn.
 */
#include "core/effect/scene_show.h"

#include <gtest/gtest.h>

#include "core/effect/screen_effects.h"
#include "core/games/mirelo/mirelo_hooks.h"
#include "effect_fixture.h"

namespace kovra::test {
namespace {

using Log = std::vector<std::string>;

class SceneShowTest : public EffectFixture {
 protected:
  // Can be called repeatedly within a test: state and host start over, so presents() counts from
  // zero and a reference from an earlier call must no longer be used. The background is index 9
  // throughout, which lets a test recognise a canvas rebuilt from it.
  EngineState& prepare(bool transitions = true) {
    state.reset();
    host = PixelHost{};
    EngineState& s = build(MIRELO_PROFILE, startup_with_transitions(transitions), false);
    s.background = image_new(640, 400);
    std::fill(s.background.pixels.begin(), s.background.pixels.end(), std::uint8_t{9});
    s.background.palette_count = 16;
    s.background.palette[9] = {200, 100, 40};
    return s;
  }
};

// Skipping still starts the queued music, installs the pending effect and rebuilds the canvas,
// then composes once and returns without a frame.
TEST_F(SceneShowTest, SkipStartsMusicAndEffectWithoutFrames) {
  EngineState& s = prepare();
  s.skip = true;
  s.queued_track = 5;
  s.queued_track_loop = true;
  // Differs from the queued track 5, so the show has to start the new track instead of only
  // restoring the volume.
  s.music_track = 3;
  s.track_volume = 40;
  s.music_fade_running = true;
  s.music_fade_in = true;
  s.pending_frame_effect = RIPPLE_EFFECT;
  EXPECT_EQ(show_with_transition(s, 4), FLOW_GO_ON);
  EXPECT_EQ(host.presents(), 0u);
  EXPECT_EQ(host.audio_log(), (Log{"set_track_volume 255", "play_track 5"}));
  EXPECT_EQ(s.music_track, 5u);
  EXPECT_EQ(s.queued_track, 0u);
  EXPECT_EQ(s.track_volume, 255);
  EXPECT_TRUE(s.music_loop);
  EXPECT_FALSE(s.music_fade_running);
  EXPECT_FALSE(s.music_fade_in);
  ASSERT_TRUE(s.frame_effect.has_value());
  EXPECT_EQ(s.frame_effect->name, "sin");
  EXPECT_FALSE(s.pending_frame_effect.has_value());
  EXPECT_EQ(s.canvas.pixels[1234], 9);
  EXPECT_EQ(game.calls(), Log{"redraw_layers"});
}

// A queued track equal to the current one is not restarted, only brought back to full volume
// with its fade stopped; with nothing queued or pending, music and effect are untouched.
TEST_F(SceneShowTest, QueuedSameTrackAndNothingQueued) {
  EngineState& s = prepare();
  s.skip = true;
  s.music_track = 7;
  s.queued_track = 7;
  s.track_volume = 85;
  s.music_fade_running = true;
  EXPECT_EQ(show_with_transition(s, 2), FLOW_GO_ON);
  EXPECT_EQ(host.audio_log(), Log{"set_track_volume 255"});
  EXPECT_FALSE(s.music_fade_running);
  EXPECT_FALSE(s.music_loop);

  // This second call relies on the first having emptied the queue; a track 7 still queued would
  // log set_track_volume again.
  host.clear_audio_log();
  s.frame_effect = WOBBLE_EFFECT;
  s.track_volume = 85;
  s.music_fade_running = true;
  EXPECT_EQ(show_with_transition(s, 2), FLOW_GO_ON);
  EXPECT_TRUE(host.audio_log().empty());
  EXPECT_EQ(s.track_volume, 85);
  EXPECT_TRUE(s.music_fade_running);
  EXPECT_EQ(s.frame_effect->name, "sin2");
}

// The tint halves green and divides blue by 8 after the layers have drawn.
TEST_F(SceneShowTest, TintAfterTheLayers) {
  EngineState& s = prepare();
  s.skip = true;
  s.tint = true;
  // Entry 20 is written only while the layers draw, so a tint applied before them would leave it
  // at 255, 255, 255 instead of 255, 127, 31.
  game.redraw_layers = [](EngineState& st) { st.canvas.palette[20] = {255, 255, 255}; };
  EXPECT_EQ(show_with_transition(s, 2), FLOW_GO_ON);
  EXPECT_EQ(s.canvas.palette[9], (Rgb{200, 50, 5}));
  EXPECT_EQ(s.canvas.palette[20], (Rgb{255, 127, 31}));
}

// Frame counts of the four operations by their inputs.
TEST_F(SceneShowTest, FrameCounts) {
  struct Case {
    const char* name;
    bool transitions;
    bool skip;
    std::int32_t fade_level;
    FlowCode (*run)(EngineState&);
    std::uint64_t frames;
  };
  // Sums split a count into its stages. A show is the transition plus 30 more frames: 1 + 30 with
  // transitions off, 41 + 30 with the sweep, where the clear alone takes 1 and 41. A tick from
  // level 11 is one frame plus five up to 16.
  const Case cases[] = {
      {"show, transitions off", false, false, 16,
       [](EngineState& s) { return show_with_transition(s, 4); }, 31},
      {"show, sweep", true, false, 16, [](EngineState& s) { return show_with_transition(s, 4); },
       41 + 30},
      {"clear, skip", true, true, 16, [](EngineState& s) { return clear_with_transition(s, 4); },
       0},
      {"clear, transitions off", false, false, 16,
       [](EngineState& s) { return clear_with_transition(s, 4); }, 1},
      {"clear, sweep", true, false, 16, [](EngineState& s) { return clear_with_transition(s, 4); },
       41},
      {"tick, skip", true, true, 11, tick_and_show, 1},
      {"tick, transitions off", false, false, 11, tick_and_show, 1},
      {"tick, from 11", true, false, 11, tick_and_show, 1 + 5},
      {"tick, at 16", true, false, 16, tick_and_show, 1 + 1},
      {"dim, from 16", true, false, 16, dim_for_text, 5 + 1},
      {"dim, skip", true, true, 16, dim_for_text, 1},
      {"dim, transitions off", false, false, 16, dim_for_text, 1},
  };
  for (const Case& c : cases) {
    EngineState& s = prepare(c.transitions);
    s.display = display_new(8, 8);  // the counts do not depend on the picture
    s.skip = c.skip;
    s.fade_level = c.fade_level;
    // With text already shown, dim_for_text returns without a frame and its rows would count 0.
    s.text_shown = false;
    EXPECT_EQ(c.run(s), FLOW_GO_ON) << c.name;
    EXPECT_EQ(host.presents(), c.frames) << c.name;
  }
}

TEST_F(SceneShowTest, TickAndShowEndsAtFullBrightnessWithoutText) {
  for (bool skip : {true, false}) {
    EngineState& s = prepare(false);
    s.skip = skip;
    s.fade_level = 4;
    s.text_shown = true;
    EXPECT_EQ(tick_and_show(s), FLOW_GO_ON);
    EXPECT_EQ(s.fade_level, 16);
    EXPECT_FALSE(s.text_shown);
    EXPECT_EQ(s.display.shown[0], packed(test_colour(s.canvas.pixels[0])));
  }
}

// The clear turns the effect off on every path, also after the fade that leaves it running.
TEST_F(SceneShowTest, ClearStopsTheEffect) {
  // Path 0 skips, path 1 has transitions off and path 2 plays the whole transition.
  for (int path = 0; path < 3; ++path) {
    EngineState& s = prepare(path != 1);
    s.skip = path == 0;
    s.frame_effect = RIPPLE_EFFECT;
    s.background_effects = false;
    // Starts away from 0 so that the reset of the phase is visible.
    s.wave_phase = 40;
    EXPECT_EQ(clear_with_transition(s, 6), FLOW_GO_ON);
    EXPECT_FALSE(s.frame_effect.has_value()) << "path " << path;
    EXPECT_EQ(s.wave_phase, 0);
    EXPECT_EQ(s.canvas.pixels[0], FILL_INDEX);
  }
}

TEST_F(SceneShowTest, DimForTextOncePerWindow) {
  EngineState& s = prepare();
  s.fade_level = 16;
  s.dim_level = 11;
  EXPECT_EQ(dim_for_text(s), FLOW_GO_ON);
  EXPECT_EQ(s.fade_level, 11);
  EXPECT_TRUE(s.text_shown);
  // The second call finds text_shown set by the first, so the count must stay at this value.
  const std::uint64_t frames = host.presents();
  EXPECT_EQ(dim_for_text(s), FLOW_GO_ON);
  EXPECT_EQ(host.presents(), frames);
}

// A stop at any frame of a scene show, a clear, a tick-and-show or a dimming returns 2 at once.
TEST_F(SceneShowTest, StopAtEveryFrame) {
  struct Runner {
    const char* name;
    FlowCode (*run)(EngineState&);
    int frames;
  };
  // Each count is the full length of an undisturbed run, so the last k stops on the final frame. A
  // count set too high fails, because the run then ends with FLOW_GO_ON before the stop.
  const Runner runners[] = {
      {"show", [](EngineState& s) { return show_with_transition(s, 4); }, 71},
      {"clear", [](EngineState& s) { return clear_with_transition(s, 11); }, 13},
      {"tick", tick_and_show, 6},
      {"dim", dim_for_text, 6},
  };
  for (const Runner& runner : runners) {
    for (int k = 1; k <= runner.frames; ++k) {
      EngineState& s = prepare();
      s.display = display_new(8, 8);
      // The comparison works because the table holds tick_and_show itself. Behind a lambda it
      // would start at 16 and present 2 frames, not 6.
      s.fade_level = runner.run == tick_and_show ? 11 : 16;
      host.stop_at_present(static_cast<std::uint64_t>(k));
      ASSERT_EQ(runner.run(s), FLOW_STOP) << runner.name << " at " << k;
      ASSERT_EQ(host.presents(), static_cast<std::uint64_t>(k)) << runner.name << " at " << k;
    }
  }
}

}  // namespace
}  // namespace kovra::test
