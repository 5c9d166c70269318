// The player's commands on one thread, decode threads of their own and the mixer on a host audio
// thread, all at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "audio/bgm_player.h"
#include "audio/codec_container.h"
#include "audio/mixer.h"
#include "support/audio/audio_writers.h"
#include "support/audio/player_probe.h"
#include "support/temp_game_dir.h"

namespace kovra {
namespace {

constexpr std::uint32_t RATE = 8000;

void write_flat_track(const test::TempGameDir& dir, const char* name, std::size_t frames, std::int16_t value) {
  const std::vector<std::int16_t> samples(frames * 2, value);
  dir.write(name, test::make_wav(RATE, 2, samples));
}

// Pulls audio in 10 ms calls until told to stop, like a host's audio thread.
class AudioPuller {
 public:
  explicit AudioPuller(std::shared_ptr<BgmShared> shared)
      : shared_(std::move(shared)), thread_([this] { loop(); }) {}
  ~AudioPuller() {
    stop_ = true;
    thread_.join();
  }
  // From now on every sample mixed must be silence or `value`.
  void expect_only(float value) {
    expected_.store(value);
    checking_.store(true);
  }
  // Stops judging; a call already running when this is called is not judged either.
  void stop_checking() {
    checking_.store(false);
    epoch_.fetch_add(1);
  }
  int wrong() const { return wrong_.load(); }
  int matching() const { return matching_.load(); }

 private:
  void loop() {
    std::vector<float> out(2 * RATE / 100);
    while (!stop_) {
      const int epoch = epoch_.load();
      const bool checking = checking_.load();
      const float value = expected_.load();
      mix_output(*shared_, out);
      if (checking && epoch == epoch_.load()) {
        for (float x : out) {
          if (x == value) {
            matching_.fetch_add(1);
          } else if (x != 0.0f) {
            wrong_.fetch_add(1);
          }
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  std::shared_ptr<BgmShared> shared_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> checking_{false};
  std::atomic<float> expected_{0.0f};
  std::atomic<int> epoch_{0};
  std::atomic<int> wrong_{0};
  std::atomic<int> matching_{0};
  std::thread thread_;
};

TEST(BgmPlayerThreads, TwoTracksStartedBackToBackOnlyTheSecondIsHeard) {
  test::TempGameDir dir;
  write_flat_track(dir, "track02.wav", RATE * 2, 8192);    // 0.25
  write_flat_track(dir, "track03.wav", RATE * 2, -16384);  // -0.5
  std::weak_ptr<BgmShared> weak;
  {
    BgmPlayer player(RATE, {dir.path()}, true, [](std::string_view) {});
    weak = player.shared();
    AudioPuller puller(player.shared());
    for (int round = 0; round < 5; ++round) {
      player.play_track(2);
      player.play_track(3);
      puller.expect_only(-0.5f);
      ASSERT_TRUE(test::wait_until([&] { return puller.matching() > 200 * (round + 1); })) << round;
      puller.stop_checking();
      player.play_track(2);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      player.play_track(3);
      player.play_track(3);  // the same track again restarts it
    }
    puller.expect_only(-0.5f);
    ASSERT_TRUE(test::wait_until([&] { return puller.matching() > 1500; }));
    EXPECT_EQ(puller.wrong(), 0);
  }
  EXPECT_TRUE(test::wait_until([&] { return weak.expired(); }));
}

TEST(BgmPlayerThreads, StopDuringAFullRingEndsTheThreadAndLeavesTheStateAlone) {
  test::TempGameDir dir;
  write_flat_track(dir, "track02.wav", RATE * 3, 4096);
  BgmPlayer player(RATE, {dir.path()}, true, [](std::string_view) {});
  const auto shared = player.shared();
  // Nobody drains the ring: a thread that waited for room rather than for a newer request would
  // never end, and the bounded wait for the threads catches it.
  for (int round = 0; round < 3; ++round) {
    player.play_track(2);
    // Nobody mixes: the decode thread fills one second and then waits.
    ASSERT_TRUE(test::wait_until([&] { return shared->music_lock.lock()->ring.size() >= 2 * RATE; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // One second ahead plus at most one WAV decode unit.
    EXPECT_LE(shared->music_lock.lock()->ring.size(), 2 * RATE + 2 * DECODE_BLOCK_FRAMES);
    player.stop_track();
    ASSERT_TRUE(test::wait_for_decode_threads(shared, 2));  // the player's handle and ours
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto music = shared->music_lock.lock();
    EXPECT_EQ(music->ring.size(), 0u);
    EXPECT_FALSE(music->playing);
    EXPECT_FALSE(music->eof);
  }
}

TEST(BgmPlayerThreads, CommandsEffectsAndSettingsRaceTheMixer) {
  test::TempGameDir dir;
  write_flat_track(dir, "track02.wav", RATE / 2, 1000);
  write_flat_track(dir, "track03.wav", RATE / 4, 2000);
  std::weak_ptr<BgmShared> weak;
  {
    BgmPlayer player(RATE, {dir.path()}, true, [](std::string_view) {});
    weak = player.shared();
    AudioPuller puller(player.shared());
    const std::vector<std::uint8_t> effect(4 * 2000, 0x10);
    for (int i = 0; i < 200; ++i) {
      switch (i % 7) {
        case 0: player.play_track(2); break;
        case 1: player.halt_track(); break;
        case 2: player.play_track(3); break;
        case 3: player.load_pcm(effect); break;
        case 4: player.play_pcm(); break;
        case 5: player.stop_track(); break;
        default: player.stop_pcm(); break;
      }
      player.shared()->music_gain = static_cast<std::uint32_t>(i * 10);
      player.shared()->muted = static_cast<std::uint8_t>(i % 2);
      (void)player.track_stopped();
      (void)player.pcm_playing();
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    player.play_track(2);  // left running: the player goes while its thread decodes
  }
  EXPECT_TRUE(test::wait_until([&] { return weak.expired(); }));
}

}  // namespace
}  // namespace kovra
