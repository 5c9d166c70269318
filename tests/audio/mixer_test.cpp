/*
 * Tests the mixer that fills the output buffer, the conversion of effect sounds and the player
 * commands for them. Helpers put music into the ring and an effect into the PCM state of a
 * BgmShared, and mix() stands in for one call of the output device. The tests compare the samples
 * and then the state left behind: what the ring still holds, the effect's position, the playing
 * flags and frames_played. Music and effects sit behind separate locks, so one can fail or end
 * without the other.
 */
#include "audio/mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/bgm_player.h"

namespace kovra {
namespace {

// Fills the ring directly and sets the music flags, as a decode thread would.
void put_music(BgmShared& shared, const std::vector<float>& samples, bool eof = false) {
  auto music = shared.music_lock.lock();
  music->ring.clear();
  ASSERT_TRUE(music->ring.push_back(samples));
  music->playing = true;
  music->eof = eof;
}

// The position counts samples, not frames: 2 starts at the second stereo frame.
void put_effect(BgmShared& shared, std::vector<float> samples, std::uint64_t position = 0) {
  auto pcm = shared.pcm_lock.lock();
  pcm->pcm_buffer = std::make_shared<const std::vector<float>>(std::move(samples));
  pcm->pcm_position = position;
  pcm->pcm_playing = true;
}

std::size_t ring_size(BgmShared& shared) { return shared.music_lock.lock()->ring.size(); }
bool music_playing(BgmShared& shared) { return shared.music_lock.lock()->playing; }

std::vector<float> mix(BgmShared& shared, std::size_t count) {
  // Filled with 99 so that a sample mix_output failed to write shows up in the comparison.
  std::vector<float> out(count, 99.0f);
  mix_output(shared, out);
  return out;
}

std::vector<float> constant(std::size_t n, float v) { return std::vector<float>(n, v); }

TEST(MixOutput, VolumesScaleTheMusic) {
  struct Case {
    std::uint32_t music_gain;
    std::uint32_t track_volume;
    float expected;  // for a ring sample of 0.5
  };
  // The gain is in thousandths and the volume in 255ths: a gain of 500 at volume 255 turns 0.5
  // into 0.25. 2000 acts as 1000 and 300 as 255.
  const std::vector<Case> cases = {
      {1000, 255, 0.5f}, {500, 255, 0.25f}, {1000, 0, 0.0f},
      {2000, 255, 0.5f},  // stored values above the caps act as the caps
      {1000, 300, 0.5f}, {0, 255, 0.0f},
  };
  for (const Case& c : cases) {
    BgmShared shared(48000);
    shared.music_gain = c.music_gain;
    shared.track_volume = c.track_volume;
    put_music(shared, constant(8, 0.5f));
    EXPECT_EQ(mix(shared, 8), constant(8, c.expected)) << c.music_gain << " " << c.track_volume;
  }
}

TEST(MixOutput, TrackVolumeScalesInItsOwnSteps) {
  BgmShared shared(48000);
  shared.track_volume = 51;  // 51 / 255 = 0.2
  put_music(shared, {1.0f, -1.0f});
  // Worked out in float steps instead of written as 0.2f, because the comparison is exact and
  // rounding may differ in the last bit.
  const float g = (1000.0f * (51.0f / 255.0f)) / 1000.0f;
  EXPECT_EQ(mix(shared, 2), (std::vector<float>{g, -g}));
}

TEST(MixOutput, ShortRingLeavesTheRestSilentAndEndsATrackAtItsEnd) {
  for (bool eof : {false, true}) {
    BgmShared shared(48000);
    std::vector<float> ring(100);
    for (std::size_t i = 0; i < ring.size(); ++i) ring[i] = static_cast<float>(i) / 200.0f;
    put_music(shared, ring, eof);
    std::vector<float> expected = ring;
    expected.resize(256, 0.0f);
    EXPECT_EQ(mix(shared, 256), expected);
    EXPECT_EQ(ring_size(shared), 0u);
    // An empty ring ends the track only when eof says that no more will come; otherwise the decode
    // thread is just late.
    EXPECT_EQ(music_playing(shared), !eof);
    // The call counts in full, 256 / 2 = 128 frames, although music filled only 50 of them.
    EXPECT_EQ(shared.frames_played.load(), 128u);
  }
}

TEST(MixOutput, LongRingGivesItsFront) {
  BgmShared shared(48000);
  put_music(shared, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, true);
  EXPECT_EQ(mix(shared, 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
  // eof is set, but two samples are still waiting.
  EXPECT_TRUE(music_playing(shared));
  EXPECT_EQ(mix(shared, 4), (std::vector<float>{0.5f, 0.6f, 0.0f, 0.0f}));
  EXPECT_FALSE(music_playing(shared));
}

TEST(MixOutput, HaltedOrEmptyMusicIsSilentAndCountsNothing) {
  BgmShared shared(48000);
  put_music(shared, constant(10, 0.5f));
  shared.music_lock.lock()->halted = true;
  EXPECT_EQ(mix(shared, 10), constant(10, 0.0f));
  EXPECT_EQ(ring_size(shared), 10u);

  BgmShared behind(48000);
  put_music(behind, {});  // the decode thread has not delivered yet
  EXPECT_EQ(mix(behind, 10), constant(10, 0.0f));
  EXPECT_TRUE(music_playing(behind));
  EXPECT_EQ(shared.frames_played.load() + behind.frames_played.load(), 0u);
}

TEST(MixOutput, PausedMovesNothingMutedMovesEverything) {
  for (bool paused : {true, false}) {
    BgmShared shared(48000);
    put_music(shared, constant(20, 0.5f));
    put_effect(shared, constant(20, 0.25f));
    (paused ? shared.paused : shared.muted) = 1;
    // The output is silent either way. Pausing leaves the ring, the effect position and the frame
    // count as they were; muting uses up 8 samples of both sources and counts 4 frames, so the
    // sound is further on once it is unmuted.
    EXPECT_EQ(mix(shared, 8), constant(8, 0.0f));
    EXPECT_EQ(ring_size(shared), paused ? 20u : 12u);
    EXPECT_EQ(shared.pcm_lock.lock()->pcm_position, paused ? 0u : 8u);
    EXPECT_EQ(shared.frames_played.load(), paused ? 0u : 4u);
  }
}

TEST(MixOutput, EffectAddsToMusicAndTheSumIsClamped) {
  BgmShared shared(48000);
  put_music(shared, {0.8f, -0.8f, 0.8f, 0.1f});
  put_effect(shared, {0.6f, -0.6f});
  shared.sound_gain = 5000;  // acts as 1000
  // 0.8 + 0.6 = 1.4 is clamped to 1. The effect has only two samples, so the last two are music
  // alone.
  EXPECT_EQ(mix(shared, 4), (std::vector<float>{1.0f, -1.0f, 0.8f, 0.1f}));
  EXPECT_FALSE(shared.pcm_lock.lock()->pcm_playing);  // the effect ran out

  // Music still counts as playing, but its ring is empty. The effect starts at sample 2 and has
  // two left, each scaled by 250 / 1000.
  put_effect(shared, {1.0f, 1.0f, 1.0f, 1.0f}, 2);
  shared.sound_gain = 250;
  EXPECT_EQ(mix(shared, 4), (std::vector<float>{0.25f, 0.25f, 0.0f, 0.0f}));
}

TEST(MixOutput, AnEffectAloneCountsTheWholeCall) {
  BgmShared shared(48000);
  put_effect(shared, {0.5f});
  EXPECT_EQ(mix(shared, 9), (std::vector<float>{0.5f, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(shared.frames_played.load(), 4u);  // floor(9 / 2)
}

TEST(MixOutput, PlayingWithoutABufferStops) {
  BgmShared shared(48000);
  shared.pcm_lock.lock()->pcm_playing = true;
  EXPECT_EQ(mix(shared, 4), constant(4, 0.0f));
  EXPECT_FALSE(shared.pcm_lock.lock()->pcm_playing);
  EXPECT_EQ(shared.frames_played.load(), 0u);
}

TEST(MixOutput, APoisonedLockLeavesOnlyThatSourceOut) {
  BgmShared shared(48000);
  put_music(shared, constant(4, 0.5f));
  put_effect(shared, constant(4, 0.25f));
  // Throwing while the guard is alive poisons the lock. The mixer then leaves that source out
  // instead of throwing, whereas the player's commands throw AudioLockPoisoned in the same state.
  try {
    auto music = shared.music_lock.lock();
    throw std::runtime_error("fault while holding the music lock");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(mix(shared, 4), constant(4, 0.25f));
  try {
    auto pcm = shared.pcm_lock.lock();
    throw std::runtime_error("fault while holding the effect lock");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(mix(shared, 4), constant(4, 0.0f));
}

std::vector<std::uint8_t> pcm_bytes(const std::vector<std::int16_t>& samples) {
  std::vector<std::uint8_t> out;
  for (std::int16_t s : samples) {
    out.push_back(static_cast<std::uint8_t>(s & 0xFF));
    out.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
  }
  return out;
}

TEST(ConvertPcmEffect, AtItsOwnRateTheSamplesPassUnchanged) {
  auto bytes = pcm_bytes({-32768, 32767, 16384, -1});
  bytes.push_back(0x12);  // a partial frame is ignored
  EXPECT_EQ(convert_pcm_effect(bytes, 11025),
            (std::vector<float>{-1.0f, 32767.0f / 32768.0f, 0.5f, -1.0f / 32768.0f}));
  // One sample is two bytes, less than a four-byte stereo frame.
  EXPECT_TRUE(convert_pcm_effect(pcm_bytes({5}), 11025).empty());
  EXPECT_TRUE(convert_pcm_effect({}, 44100).empty());
}

TEST(ConvertPcmEffect, OneSecondAt44100IsExactly44100FramesFadingAtTheEnd) {
  std::vector<std::int16_t> samples(2 * 11025, 16384);  // 0.5 on both sides
  const auto out = convert_pcm_effect(pcm_bytes(samples), 44100);
  ASSERT_EQ(out.size(), 2u * 44100);
  // Four output frames fall to one input frame. After the last input frame the samples slide
  // towards a silent frame added at the end: 0.5, 0.375, 0.25, 0.125.
  const std::vector<float> tail(out.end() - 8, out.end());
  EXPECT_EQ(tail, (std::vector<float>{0.5f, 0.5f, 0.375f, 0.375f, 0.25f, 0.25f, 0.125f, 0.125f}));
  EXPECT_EQ(out[2 * 44100 - 9], 0.5f);
}

// The whole result fits the room reserved before resampling, rate * F * 2 / 11025 + 4 samples:
// loading an effect never copies its buffer a second time.
TEST(ConvertPcmEffect, TheResultFitsTheRoomReservedUpFront) {
  for (std::uint32_t rate : {8000u, 11025u, 22050u, 44100u, 48000u}) {
    for (std::uint64_t frames : {1u, 2u, 3u, 1000u, 11025u, 12345u}) {
      const std::vector<std::uint8_t> bytes(4 * frames, 0x11);
      const auto out = convert_pcm_effect(bytes, rate);
      // A vector that had to grow would show a different capacity. For 3 frames at 8000 the room
      // is 48000 / 11025 + 4 = 8 samples, with integer division.
      EXPECT_EQ(out.capacity(), rate * frames * 2 / 11025 + 4) << rate << " " << frames;
    }
  }
}

TEST(ConvertPcmEffect, AnAbsurdRateIsBounded) {
  // Without the bound, this single frame would become about 362812 frames.
  const auto out = convert_pcm_effect(pcm_bytes({1, 1}), 4000000000u);
  // Treated as MAX_OUTPUT_RATE: one frame and the silent frame give 384000 / 11025 outputs.
  EXPECT_EQ(out.size() / 2, static_cast<std::size_t>(std::ceil(384000.0 / 11025.0)));
}

class EffectCommands : public ::testing::Test {
 protected:
  // The output rate equals the effects' own 11025, so loaded samples reach the mixer unchanged.
  // The true enables the commands; EffectCommandsDisabled passes false.
  BgmPlayer player{11025, {}, true, [](std::string_view) {}};
  BgmShared& shared() { return *player.shared(); }
};

TEST_F(EffectCommands, LoadPlayStopFollowTheEffectStates) {
  player.play_pcm();
  EXPECT_FALSE(player.pcm_playing());  // empty stays empty

  player.load_pcm(pcm_bytes({16384, 16384, 8192, 8192}));
  EXPECT_FALSE(player.pcm_playing());
  player.play_pcm();
  EXPECT_TRUE(player.pcm_playing());
  // Takes one of the two frames, so the load below meets a sound that is still playing.
  EXPECT_EQ(mix(shared(), 2), (std::vector<float>{0.5f, 0.5f}));

  player.load_pcm(pcm_bytes({-16384, -16384}));  // a new sound stops the old one
  EXPECT_FALSE(player.pcm_playing());
  player.play_pcm();
  EXPECT_EQ(mix(shared(), 4), (std::vector<float>{-0.5f, -0.5f, 0.0f, 0.0f}));
  EXPECT_FALSE(player.pcm_playing());

  player.play_pcm();  // played out: plays again from its start
  EXPECT_TRUE(player.pcm_playing());
  // Stopping drops the sound, unlike running out, so the next play has nothing to start.
  player.stop_pcm();
  player.play_pcm();
  EXPECT_FALSE(player.pcm_playing());
  EXPECT_EQ(mix(shared(), 2), constant(2, 0.0f));
}

TEST_F(EffectCommands, ATooShortSoundPlaysForNoSamples) {
  // Three bytes are less than one frame, so the converted sound is empty but still loaded. Playing
  // therefore starts, and the next mix ends it without counting a frame.
  player.load_pcm({1, 2, 3});
  player.play_pcm();
  EXPECT_TRUE(player.pcm_playing());
  EXPECT_EQ(mix(shared(), 4), constant(4, 0.0f));
  EXPECT_FALSE(player.pcm_playing());
  EXPECT_EQ(shared().frames_played.load(), 0u);
}

TEST(EffectCommandsDisabled, OnlyStopActs) {
  BgmPlayer player(11025, {}, false, [](std::string_view) {});
  player.load_pcm(pcm_bytes({100, 100}));
  player.play_pcm();
  EXPECT_FALSE(player.pcm_playing());
  EXPECT_EQ(player.shared()->pcm_lock.lock()->pcm_buffer, nullptr);
  // Sets the effect state directly, since load_pcm keeps nothing while disabled.
  put_effect(*player.shared(), {0.5f});
  EXPECT_FALSE(player.pcm_playing());  // reports false whatever the state
  player.stop_pcm();
  EXPECT_FALSE(player.shared()->pcm_lock.lock()->pcm_playing);
  EXPECT_EQ(player.shared()->pcm_lock.lock()->pcm_buffer, nullptr);
}

TEST_F(EffectCommands, APoisonedLockMakesTheCommandsFault) {
  try {
    auto pcm = shared().pcm_lock.lock();
    throw std::runtime_error("fault");
  } catch (const std::runtime_error&) {
  }
  EXPECT_THROW(player.play_pcm(), AudioLockPoisoned);
  EXPECT_THROW(player.load_pcm({0, 0, 0, 0}), AudioLockPoisoned);
  EXPECT_THROW(player.stop_pcm(), AudioLockPoisoned);
  EXPECT_THROW((void)player.pcm_playing(), AudioLockPoisoned);
}

}  // namespace
}  // namespace kovra
