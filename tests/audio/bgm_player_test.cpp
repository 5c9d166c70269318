#include "audio/bgm_player.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/mixer.h"
#include "support/audio/audio_writers.h"
#include "support/audio/music_pack_writer.h"
#include "support/audio/player_probe.h"
#include "support/temp_game_dir.h"

namespace fs = std::filesystem;

namespace kovra {
namespace {

using test::TempGameDir;

// Log lines may come from decode threads.
class Lines {
 public:
  AudioLogger logger() {
    return [this](std::string_view t) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(t);
    };
  }
  std::vector<std::string> get() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// A WAV of `frames` stereo frames all holding `value` (16-bit units).
std::vector<std::uint8_t> flat_wav(std::uint32_t rate, std::size_t frames, std::int16_t value) {
  const std::vector<std::int16_t> samples(frames * 2, value);
  return test::make_wav(rate, 2, samples);
}

struct MusicFlags {
  bool playing;
  bool halted;
  bool eof;
  std::size_t ring;
  bool operator==(const MusicFlags&) const = default;
};

MusicFlags flags(BgmPlayer& p) {
  auto music = p.shared()->music_lock.lock();
  return {music->playing, music->halted, music->eof, music->ring.size()};
}

class BgmPlayerTest : public ::testing::Test {
 protected:
  ~BgmPlayerTest() override {
    std::weak_ptr<BgmShared> shared = player_ ? player_->shared() : nullptr;
    player_.reset();
    EXPECT_TRUE(test::wait_until([&] { return shared.expired(); }));
  }

  BgmPlayer& make_player(std::vector<fs::path> roots, std::uint32_t rate = 8000) {
    player_ = std::make_unique<BgmPlayer>(rate, std::move(roots), true, lines_.logger());
    player_->set_on_missing_track([this](std::uint32_t n) { missing_.push_back(n); });
    return *player_;
  }

  TempGameDir dir_;
  Lines lines_;
  std::vector<std::uint32_t> missing_;
  std::unique_ptr<BgmPlayer> player_;
};

TEST_F(BgmPlayerTest, AMissingTrackIsReportedOnceAndRootErrorsOnceInAll) {
  const fs::path a = dir_.make_dir("a");
  const fs::path b = dir_.path() / "b";  // cannot be listed
  BgmPlayer& p = make_player({a, b});
  p.play_track(5);
  p.play_track(5);
  p.play_track(123);
  const std::string roots = a.string() + ", " + b.string();
  const std::vector<std::string> expected = {
      b.string() + ": No such file or directory",
      "BGM track 5: no track05.(ogg|mp3|flac|wav) in " + roots,
      "BGM track 123: no track123.(ogg|mp3|flac|wav) in " + roots,
  };
  EXPECT_EQ(lines_.get(), expected);
  EXPECT_EQ(missing_, (std::vector<std::uint32_t>{5, 123}));
  EXPECT_TRUE(p.track_stopped());

  // A miss is remembered for the life of the player, even when the file turns up later.
  dir_.write("a/track05.wav", flat_wav(8000, 100, 1000));
  p.play_track(5);
  EXPECT_TRUE(p.track_stopped());
  EXPECT_EQ(lines_.get().size(), expected.size());
}

TEST_F(BgmPlayerTest, ARootErrorIsDroppedWhenAnotherRootHoldsTheTrack) {
  dir_.write("good/track02.wav", flat_wav(8000, 100, 1000));
  BgmPlayer& p = make_player({dir_.path() / "missing", dir_.path() / "good"});
  p.play_track(2);
  p.play_track(3);
  EXPECT_EQ(lines_.get().size(), 2u);  // the root error, logged with the first miss, and the miss
  EXPECT_EQ(lines_.get()[0], (dir_.path() / "missing").string() + ": No such file or directory");
}

TEST_F(BgmPlayerTest, AMissingTrackAfterAPlayingOneStopsTheMusicAtOnce) {
  dir_.write("track02.wav", flat_wav(8000, 8000 * 3, 1000));
  BgmPlayer& p = make_player({dir_.path()});
  p.play_track(2);
  ASSERT_TRUE(test::wait_until([&] { return flags(p).ring > 0; }));
  p.play_track(9);
  EXPECT_EQ(flags(p), (MusicFlags{false, false, false, 0}));
  EXPECT_TRUE(p.track_stopped());
  EXPECT_TRUE(test::wait_for_decode_threads(p.shared(), 1));
  EXPECT_EQ(flags(p).ring, 0u);  // the old thread added nothing after the request
}

TEST_F(BgmPlayerTest, HaltAndStopFollowTheStateTable) {
  dir_.write("track02.wav", flat_wav(8000, 400, 1000));
  BgmPlayer& p = make_player({dir_.path()});

  p.halt_track();  // nothing playing: stays stopped
  EXPECT_EQ(flags(p), (MusicFlags{false, true, false, 0}));
  EXPECT_TRUE(p.track_stopped());

  p.play_track(2);  // clears halted
  EXPECT_FALSE(flags(p).halted);
  EXPECT_FALSE(p.track_stopped());
  ASSERT_TRUE(test::wait_until([&] { return flags(p).eof; }));
  p.halt_track();
  EXPECT_TRUE(p.track_stopped());
  std::vector<float> out(64);
  mix_output(*p.shared(), out);
  EXPECT_EQ(flags(p).ring, 399u * 2);  // held music is not mixed

  p.stop_track();
  EXPECT_EQ(flags(p), (MusicFlags{false, false, true, 0}));  // eof keeps its value
  EXPECT_TRUE(p.track_stopped());
}

TEST_F(BgmPlayerTest, ATrackThatEndsOnItsOwnReportsStopped) {
  dir_.write("track02.wav", flat_wav(8000, 400, 1000));
  BgmPlayer& p = make_player({dir_.path()});
  p.play_track(2);
  EXPECT_EQ(test::pull_track(*p.shared()).size(), 399u * 2);
  EXPECT_TRUE(p.track_stopped());
  p.stop_track();
  EXPECT_TRUE(flags(p).eof);
}

TEST_F(BgmPlayerTest, TheFirstRootHoldingATrackWins) {
  dir_.write("one/track02.wav", flat_wav(8000, 10, 8192));
  dir_.write("two/track02.wav", flat_wav(8000, 10, -8192));
  BgmPlayer& p = make_player({dir_.path() / "one", dir_.path() / "two"});
  p.play_track(2);
  const auto pcm = test::pull_track(*p.shared(), 4);
  ASSERT_EQ(pcm.size(), 18u);
  for (std::int16_t s : pcm) EXPECT_EQ(s, test::to_pcm16(0.25f));
}

TEST_F(BgmPlayerTest, AFileThatCannotBeDecodedIsRememberedLikeAMissingOne) {
  const auto path = dir_.write("track02.ogg", std::vector<std::uint8_t>(300, 0x5A));
  BgmPlayer& p = make_player({dir_.path()});
  p.play_track(2);
  ASSERT_TRUE(test::wait_until([&] { return p.track_stopped(); }));
  const auto first = lines_.get();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(first[0].starts_with(path.string() + ": ")) << first[0];
  ASSERT_TRUE(test::wait_for_decode_threads(p.shared(), 1));

  // A looping engine asks again every frame: no thread, no message, the music stays stopped.
  for (int frame = 0; frame < 5; ++frame) {
    p.play_track(2);
    EXPECT_TRUE(p.track_stopped());
    EXPECT_EQ(p.shared().use_count(), 1);
  }
  EXPECT_EQ(lines_.get(), first);
  EXPECT_TRUE(missing_.empty());
}

// The file is a dangling link at first (as a file that cannot be opened for a passing reason);
// once it can be opened the track plays, at the first request after the wait.
TEST_F(BgmPlayerTest, AFileThatCouldNotBeOpenedIsTriedAgainAfterAWhile) {
  const fs::path target = dir_.path() / "side" / "tune.wav";
  const fs::path link = dir_.path() / "root" / "track02.wav";
  fs::create_directories(link.parent_path());
  fs::create_symlink(target, link);
  BgmPlayer& p = make_player({link.parent_path()});
  // The failure is recorded after this instant, so the wait of one second lasts at least until
  // a second after it.
  const auto asked = std::chrono::steady_clock::now();
  p.play_track(2);
  ASSERT_TRUE(test::wait_until([&] { return p.track_stopped(); }));
  ASSERT_TRUE(test::wait_for_decode_threads(p.shared(), 1));
  EXPECT_EQ(lines_.get(), std::vector<std::string>{link.string() + ": No such file or directory"});

  dir_.write("side/tune.wav", flat_wav(8000, 10, -8192));
  // Within the wait a looping engine's requests stay silent: no thread, no message. A machine
  // too busy to ask again within that second proves nothing here, so the request is checked only
  // when it surely fell within the wait.
  const auto again = std::chrono::steady_clock::now();
  p.play_track(2);
  if (again - asked < std::chrono::milliseconds(1000)) {
    EXPECT_TRUE(p.track_stopped());
    EXPECT_EQ(p.shared().use_count(), 1);
  } else {
    p.stop_track();
    ASSERT_TRUE(test::wait_for_decode_threads(p.shared(), 1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  p.play_track(2);
  EXPECT_EQ(test::pull_track(*p.shared(), 4).size(), 18u);
  EXPECT_EQ(lines_.get().size(), 1u);
  EXPECT_TRUE(missing_.empty());
}

// A FIFO reached through a link would hold its decode thread in the open, past stop and past the
// player's end; the thread refuses it and is gone by the time stop returns or soon after.
TEST_F(BgmPlayerTest, AFifoTrackEndsItsThreadAtStop) {
  const fs::path fifo = dir_.path() / "side" / "fifo";
  fs::create_directories(fifo.parent_path());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(fifo, dir_.path() / "track02.ogg");
  BgmPlayer& p = make_player({dir_.path()});
  p.play_track(2);
  p.stop_track();
  // A thread held in the open never ends: the bounded wait catches it.
  ASSERT_TRUE(test::wait_for_decode_threads(p.shared(), 1));
}

TEST_F(BgmPlayerTest, ALoggerGoneWithThePlayerIsNeverCalled) {
  dir_.write("track02.ogg", std::vector<std::uint8_t>(300, 0x5A));
  auto owner_lines = std::make_unique<std::vector<std::string>>();
  std::weak_ptr<BgmShared> shared;
  {
    BgmPlayer p(8000, {dir_.path()}, true,
                [target = owner_lines.get()](std::string_view t) { target->emplace_back(t); });
    p.play_track(2);
    shared = p.shared();
  }
  owner_lines.reset();  // the owner goes; the decode thread may not have logged yet
  EXPECT_TRUE(test::wait_until([&] { return shared.expired(); }));
}

TEST_F(BgmPlayerTest, OutputRateIsBroughtIntoRange) {
  EXPECT_EQ(make_player({}, 0).rate(), 1u);
  EXPECT_EQ(make_player({}, 4000000000u).rate(), MAX_OUTPUT_RATE);
}

TEST_F(BgmPlayerTest, AnyMusicPresentProbesTracksOneToForty) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, std::vector<std::uint8_t>>> files;
    bool present;
  };
  std::vector<test::PackFile> pack_files = {{"mus00.ogg", {1}}};
  const std::vector<Case> cases = {
      {"nothing", {}, false},
      {"track 40", {{"good/track40.wav", {1}}}, true},
      {"track 41 is beyond the probe", {{"good/track41.wav", {1}}}, false},
      {"a pack entry", {{"good/BGMFILE.PAK", test::build_music_pack(pack_files)}}, true},
  };
  for (const Case& c : cases) {
    TempGameDir dir;
    dir.make_dir("good");
    for (const auto& [name, bytes] : c.files) dir.write(name, bytes);
    BgmPlayer p(8000, {dir.path() / "missing", dir.path() / "good"}, true, lines_.logger());
    EXPECT_EQ(p.any_music_present(), c.present) << c.what;
  }
  EXPECT_FALSE(make_player({}).any_music_present());
  EXPECT_TRUE(lines_.get().empty());
}

TEST_F(BgmPlayerTest, APoisonedMusicLockMakesTheCommandsFault) {
  BgmPlayer& p = make_player({});
  try {
    auto music = p.shared()->music_lock.lock();
    throw std::runtime_error("fault");
  } catch (const std::runtime_error&) {
  }
  EXPECT_THROW(p.play_track(3), AudioLockPoisoned);
  EXPECT_THROW(p.stop_track(), AudioLockPoisoned);
  EXPECT_THROW(p.halt_track(), AudioLockPoisoned);
  EXPECT_THROW((void)p.track_stopped(), AudioLockPoisoned);
}

}  // namespace
}  // namespace kovra
