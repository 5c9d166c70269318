/*
 * Checks music and sound control by the audio calls that reach a fake host. Each test builds an
 * engine state on a FakeHost, calls the play and wait functions or runs frames through frame_tick,
 * then compares the host's audio log in order, so an extra or reordered call fails. The play
 * functions leave the track, volume, fade and loop fields in the state, and later waits and frames
 * act on them. Where set-up makes audio calls of its own, the log is cleared before the part under
 * test.
 */
#include "core/engine/music_control.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/engine/frame_tick.h"
#include "core/games/dravoli/dravoli_hooks.h"
#include "core/games/palvane/palvane_hooks.h"
#include "support/engine_state_builder.h"
#include "support/fake_game.h"
#include "support/fake_host.h"
#include "support/log_capture.h"

namespace kovra::test {
namespace {

using Log = std::vector<std::string>;

class MusicControlTest : public ::testing::Test {
 protected:
  // Replaces host and state together, so table cases share nothing. The returned reference dies at
  // the next build call. The archive's one sound is eight bytes long, which is where "load_pcm 8"
  // in the logs comes from.
  EngineState& build(const GameProfile& profile) {
    // The old state is destroyed before the host it was built on is overwritten.
    state.reset();
    host = FakeHost{};
    state = EngineStateBuilder(profile)
                .archive({{"SE01.P16", std::vector<std::uint8_t>(8, 1)}})
                .build(host);
    state->display = display_new(8, 8);
    return *state;
  }
  // ASSERT_EQ leaves this helper but not the calling test, so after a failed frame the caller's
  // own checks still run.
  void ticks(int n) {
    for (int i = 0; i < n; ++i) ASSERT_EQ(frame_tick(*state, false), FLOW_GO_ON);
  }
  FakeHost host;
  FakeGame game;
  // Declared after host, so it is destroyed first.
  std::unique_ptr<EngineState> state;
};

// Asking for the track that already plays sets the volume but issues no play_track. A plain play
// loops under the palvane profile and not under dravoli, while a fade in sets the loop flag under
// both.
TEST_F(MusicControlTest, PlayMusicCalls) {
  struct Case {
    const char* name;
    const GameProfile* profile;
    std::uint32_t playing;
    bool fade_in;
    Log calls;
    bool loop;
  };
  const Case cases[] = {
      {"dravoli, new track",
       &DRAVOLI_PROFILE,
       0,
       false,
       {"set_track_volume 255", "play_track 4"},
       false},
      {"dravoli, same track", &DRAVOLI_PROFILE, 4, false, {"set_track_volume 255"}, false},
      {"palvane, new track loops",
       &PALVANE_PROFILE,
       2,
       false,
       {"set_track_volume 255", "play_track 4"},
       true},
      {"fade in, new track",
       &DRAVOLI_PROFILE,
       0,
       true,
       {"set_track_volume 0", "play_track 4"},
       true},
      {"fade in, same track keeps playing",
       &PALVANE_PROFILE,
       4,
       true,
       {"set_track_volume 0"},
       true},
  };
  for (const Case& c : cases) {
    EngineState& s = build(*c.profile);
    s.music_track = c.playing;
    // 170 is neither 0 nor 255, and the fade flag starts true, so the checks below pass only if
    // the call wrote both fields.
    s.track_volume = 170;
    s.music_fade_running = true;
    if (c.fade_in) {
      play_music_fade_in(s, 4);
    } else {
      play_music(s, 4);
    }
    EXPECT_EQ(host.audio_log(), c.calls) << c.name;
    EXPECT_EQ(s.music_track, 4u) << c.name;
    EXPECT_EQ(s.track_volume, c.fade_in ? 0 : 255) << c.name;
    EXPECT_FALSE(s.music_fade_running) << c.name;
    EXPECT_EQ(s.music_fade_in, c.fade_in) << c.name;
    EXPECT_EQ(s.music_loop, c.loop) << c.name;
  }
}

// A fade takes three frames each way; the fade out halts and clears the track on its last frame.
TEST_F(MusicControlTest, WaitMusicFadeCalls) {
  for (const GameProfile* profile : {&DRAVOLI_PROFILE, &PALVANE_PROFILE}) {
    for (bool fade_in : {false, true}) {
      EngineState& s = build(*profile);
      if (fade_in) {
        play_music_fade_in(s, 9);
      } else {
        play_music(s, 9);
      }
      // The play functions leave this flag false, so the test starts the fade itself.
      // music_fade_in, set by the play call, picks the direction: 255 / 3 = 85 per frame, up from
      // 0 or down from 255.
      s.music_fade_running = true;
      host.clear_audio_log();
      EXPECT_EQ(wait_music_fade(s), FLOW_GO_ON);
      EXPECT_EQ(host.presents(), 3u);
      const Log expected =
          fade_in ? Log{"set_track_volume 85", "set_track_volume 170", "set_track_volume 255"}
                  : Log{"set_track_volume 170", "set_track_volume 85", "set_track_volume 0",
                        "halt_track"};
      EXPECT_EQ(host.audio_log(), expected) << profile->name << (fade_in ? " in" : " out");
      EXPECT_EQ(s.music_track, fade_in ? 9u : 0u);
      EXPECT_FALSE(s.music_loop);
    }
  }
}

// With no fade running the wait presents no frame, yet it still clears the loop flag that
// play_music set.
TEST_F(MusicControlTest, WaitMusicFadeWithoutFade) {
  EngineState& s = build(PALVANE_PROFILE);
  EXPECT_EQ(wait_music_fade(s), FLOW_GO_ON);
  play_music(s, 3);
  ASSERT_TRUE(s.music_loop);
  EXPECT_EQ(wait_music_fade(s), FLOW_GO_ON);
  EXPECT_EQ(host.presents(), 0u);
  EXPECT_FALSE(s.music_loop);
}

// A looping track that has stopped is asked for again on the next frame, every frame.
TEST_F(MusicControlTest, LoopRestartCalls) {
  EngineState& s = build(PALVANE_PROFILE);
  play_music(s, 3);
  host.clear_audio_log();
  // The first frame polls and finds the track playing, so it adds one track_stopped and no
  // play_track.
  host.track_stopped_result = false;
  ticks(1);
  host.track_stopped_result = true;
  ticks(2);
  EXPECT_EQ(host.audio_log(), (Log{"track_stopped", "track_stopped", "play_track 3",
                                   "track_stopped", "play_track 3"}));
}

// A repeat count n plays the sound n times when the caller starts the first play; forever replays
// at every end.
TEST_F(MusicControlTest, SoundRepeatCalls) {
  EngineState& s = build(DRAVOLI_PROFILE);
  play_sound(s, "SE01.P16");
  EXPECT_EQ(host.audio_log(), (Log{"stop_pcm", "load_pcm 8"}));
  s.sound_repeat_count = 3;
  // play_sound stops and loads without starting, so the caller makes the first play. With a count
  // of 3, two frames replay and lower it to 1, and the third polls without playing: 1 + 2 = 3
  // plays.
  s.services().play_pcm();
  host.clear_audio_log();
  ticks(3);
  EXPECT_EQ(host.audio_log(),
            (Log{"pcm_playing", "play_pcm", "pcm_playing", "play_pcm", "pcm_playing"}));
  EXPECT_EQ(s.sound_repeat_count, 1);

  play_sound(s, "SE01.P16");
  s.sound_repeat_forever = true;
  // Forever wins over a count: both frames replay, and the count of 5 drops to 0 instead of
  // counting down.
  s.sound_repeat_count = 5;
  host.clear_audio_log();
  ticks(2);
  EXPECT_EQ(host.audio_log(), (Log{"pcm_playing", "play_pcm", "pcm_playing", "play_pcm"}));
  EXPECT_EQ(s.sound_repeat_count, 0);
}

// The old sound is stopped before the lookup, so a miss leaves silence. Clearing the forever flag
// keeps later frames from replaying a sound that is not there.
TEST_F(MusicControlTest, MissingSoundLeavesNoneLoaded) {
  EngineState& s = build(PALVANE_PROFILE);
  s.sound_repeat_forever = true;
  LogCapture log;
  play_sound(s, "NONE.P16");
  EXPECT_EQ(host.audio_log(), Log{"stop_pcm"});
  EXPECT_TRUE(log.contains("can't find data:NONE.P16"));
  EXPECT_FALSE(s.sound_repeat_forever);
}

// wait_sound ends at a click (the sound plays on, unrepeated) or when the sound ends.
TEST_F(MusicControlTest, WaitSoundCalls) {
  EngineState& s = build(DRAVOLI_PROFILE);
  EXPECT_EQ(wait_sound(s), FLOW_GO_ON);
  EXPECT_EQ(host.audio_log(), Log{"pcm_playing"});
  EXPECT_EQ(host.presents(), 0u);

  host.clear_audio_log();
  host.pcm_playing_result = true;
  s.sound_repeat_count = 3;
  // A click flag left from earlier must not end the wait. It runs two frames until the queued
  // click arrives, and the old flag is still set afterwards.
  s.click = true;
  host.queue_batch(2, {EngineInput::of(EngineInput::Kind::CLICK)});
  EXPECT_EQ(wait_sound(s), FLOW_GO_ON);
  EXPECT_EQ(host.presents(), 2u);
  EXPECT_EQ(host.audio_log(),
            (Log{"pcm_playing", "pcm_playing", "pcm_playing", "pcm_playing", "pcm_playing"}));
  EXPECT_EQ(s.sound_repeat_count, 0);
  EXPECT_TRUE(s.click);

  host.stop_at_present(3);
  s.sound_repeat_count = 2;
  // A stop during the wait is passed on as FLOW_STOP and keeps the repeat count, whereas the click
  // above set it to 0.
  EXPECT_EQ(wait_sound(s), FLOW_STOP);
  EXPECT_EQ(s.sound_repeat_count, 2);
}

}  // namespace
}  // namespace kovra::test
