/*
 * Checks the music decode thread's body, run_bgm_stream, by what it leaves behind. A FakeScript
 * sets the probe result, tracks, packets and final error, and job() bundles it with the shared
 * music state, the log slot and the track's health record. The stream runs to its end on the test
 * thread; then a test compares the ring, the eof and playing flags, the log lines and the health.
 * The job's generation has to match the one in the shared state, or the stream counts as
 * superseded. TrackHealth and the source naming functions are also tested directly.
 */
#include "audio/bgm_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/audio/fake_audio.h"
#include "support/audio/music_pack_writer.h"
#include "support/temp_game_dir.h"

namespace kovra {
namespace {

using test::decoded;
using test::FakeAudioFacility;
using test::FakePacket;
using test::FakeScript;

// Runs the decode thread's body on the test thread over a scripted facility. The output rate
// equals the file rate, so samples pass through unchanged except for the last frame, which the
// resampler keeps pending.
class BgmStreamTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t RATE = 8000;

  // Sets generation 7, which job() passes too. The file's three bytes only need to be there, since
  // the fake facility decodes from its script. FailuresLogOnceAndReportTheEnd calls this again for
  // each case, so it has to stay repeatable.
  void SetUp() override {
    file_ = dir_.write("track02.ogg", std::vector<std::uint8_t>{1, 2, 3});
    auto music = shared_->music_lock.lock();
    music->generation = 7;
    music->playing = true;
  }

  BgmStreamJob job(std::shared_ptr<const AudioFacility> facility) {
    return BgmStreamJob{LooseFile{file_}, shared_, 7, slot_, RATE, std::move(facility), health_};
  }

  void run(FakeScript script) { run_bgm_stream(job(std::make_shared<FakeAudioFacility>(std::move(script)))); }

  // Takes the music lock itself; the tests call it before they lock the music state for their own
  // checks.
  std::vector<float> ring() {
    auto music = shared_->music_lock.lock();
    std::vector<float> out(music->ring.size());
    music->ring.copy_front_scaled(out.data(), out.size(), 1.0f);
    return out;
  }

  std::string name() const { return file_.string(); }

  test::TempGameDir dir_;
  std::filesystem::path file_;
  std::shared_ptr<BgmShared> shared_ = std::make_shared<BgmShared>(RATE);
  std::vector<std::string> lines_;
  std::shared_ptr<AudioLogSlot> slot_ =
      std::make_shared<AudioLogSlot>([this](std::string_view t) { lines_.emplace_back(t); });
  std::shared_ptr<TrackHealth> health_ = std::make_shared<TrackHealth>();
};

FakePacket packet(std::vector<DecodedAudio> buffers, std::uint32_t track = 0) {
  return FakePacket{track, std::move(buffers), {}, {}};
}

TEST_F(BgmStreamTest, FoldsEveryChannelSetToStereo) {
  FakeScript script;
  script.packets = {
      packet({decoded(RATE, 1, {0.1f, 0.2f, 0.3f})}),
      packet({decoded(RATE, 0, {0.4f})}),  // an empty channel set counts as one channel
      packet({decoded(RATE, 6, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})}),
      packet({decoded(RATE, 2, {0.5f, 0.6f, 0.7f})}),  // a stray sample past the last frame
  };
  // Seven frames go in: three mono, one with no channel set, two of six channels, which keep their
  // first two samples, and one stereo. The last, {0.5, 0.6}, stays pending in the resampler, so
  // six frames or 12 samples are expected.
  run(script);
  EXPECT_EQ(ring(), (std::vector<float>{0.1f, 0.1f, 0.2f, 0.2f, 0.3f, 0.3f, 0.4f, 0.4f, 1, 2, 7, 8}));
  auto music = shared_->music_lock.lock();
  EXPECT_TRUE(music->eof);
  EXPECT_TRUE(music->playing);  // the ring still holds music
  EXPECT_TRUE(lines_.empty());
  EXPECT_TRUE(health_->worth_trying(TrackHealth::Clock::now()));
}

TEST_F(BgmStreamTest, ARateChangeRebuildsTheResamplerAndDropsItsPendingFrame) {
  FakeScript script;
  script.packets = {
      packet({decoded(RATE, 2, {1, 1, 2, 2, 3, 3})}),
      packet({decoded(RATE / 2, 2, {4, 4, 5, 5})}),  // half the rate: step 0.5
  };
  run(script);
  // The frame {3, 3} was still pending when the rate changed and is lost. At step 0.5 the new
  // resampler gives 4 and then 4.5, halfway to 5; the frame {5, 5} stays pending in its turn.
  EXPECT_EQ(ring(), (std::vector<float>{1, 1, 2, 2, 4, 4, 4.5f, 4.5f}));
}

TEST_F(BgmStreamTest, SkipsPacketsOfOtherTracksAndUndecodablePackets) {
  FakeScript script;
  // Track 3 comes first but has no codec, so track 5 is chosen. The Decode error further down
  // costs only its own packet.
  script.tracks = {{3, false}, {5, true}};
  script.packets = {
      packet({decoded(RATE, 1, {9, 9})}, 3),
      FakePacket{5, AudioError{AudioErrorKind::Decode, {}, "bad packet"}, {}, {}},
      packet({decoded(RATE, 1, {0.25f, 0.5f})}, 5),
  };
  run(script);
  EXPECT_EQ(ring(), (std::vector<float>{0.25f, 0.25f}));
  EXPECT_TRUE(lines_.empty());
}

// What the stream tells the player about the track when it ends.
enum class After {
  Playable,     ///< samples were delivered
  Undecodable,  ///< nothing delivered because of the data: never tried again
  RetryLater,   ///< nothing delivered because the file could not be opened or read
};

// Tells the outcomes apart by asking at two moments. A first I/O failure blocks the track for one
// second, so it is refused now and accepted two seconds on, while an undecodable track is refused
// both times. This needs a fresh TrackHealth: after a third failure in a row the wait is four
// seconds, which would look undecodable.
After health_after(const TrackHealth& health) {
  const auto now = TrackHealth::Clock::now();
  if (health.worth_trying(now)) return After::Playable;
  return health.worth_trying(now + std::chrono::seconds(2)) ? After::RetryLater : After::Undecodable;
}

struct FailureCase {
  const char* what;
  FakeScript script;
  const char* message;  // after "{source}: ", or nullptr for none
  After after;
};

AudioError other(const char* text) { return {AudioErrorKind::Other, {}, text}; }

template <typename Change>
FakeScript script_with(Change change) {
  FakeScript s;
  change(s);
  return s;
}

TEST_F(BgmStreamTest, FailuresLogOnceAndReportTheEnd) {
  // Two frames are the least that delivers something: one reaches the ring and the other stays
  // pending.
  const auto good = packet({decoded(RATE, 1, {0.5f, 0.5f})});
  // Where this error strikes decides the outcome below: before the first sample it means a later
  // retry, after delivered samples the track stays playable. In the probe, the UnexpectedEof kind
  // marks the data as bad instead.
  const AudioError io_error{AudioErrorKind::Io, SourceErrorKind::Other, "Input/output error"};
  std::vector<FailureCase> cases;
  cases.push_back({"probe fails", script_with([](FakeScript& s) { s.probe_error = other("Invalid data found"); }), "Invalid data found", After::Undecodable});
  cases.push_back({"the probe cannot read the file", script_with([&](FakeScript& s) { s.probe_error = io_error; }), "Input/output error", After::RetryLater});
  cases.push_back({"the data ends inside the probe",
                   script_with([](FakeScript& s) { s.probe_error = {AudioErrorKind::Io, SourceErrorKind::UnexpectedEof, "unexpected end of file"}; }),
                   "unexpected end of file", After::Undecodable});
  cases.push_back({"no track with a codec", script_with([](FakeScript& s) { s.tracks = {{0, false}}; }), "no audio track", After::Undecodable});
  cases.push_back({"no tracks at all", script_with([](FakeScript& s) { s.tracks = {}; }), "no audio track", After::Undecodable});
  cases.push_back({"no decoder", script_with([](FakeScript& s) { s.decoder_error = other("unsupported codec"); }), "unsupported codec", After::Undecodable});
  cases.push_back({"next packet fails", script_with([&](FakeScript& s) { s.packets = {good}; s.end = other("read failed"); }), "read failed", After::Playable});
  cases.push_back({"an I/O error that is not the end", script_with([&](FakeScript& s) { s.packets = {good}; s.end = io_error; }),
                   "Input/output error", After::Playable});
  cases.push_back({"an I/O error before the first sample", script_with([&](FakeScript& s) { s.end = io_error; }),
                   "Input/output error", After::RetryLater});
  cases.push_back({"reset required ends quietly",
                   script_with([&](FakeScript& s) {
                     s.packets = {good};
                     s.end = {AudioErrorKind::ResetRequired, {}, "reset"};
                   }), nullptr, After::Playable});
  cases.push_back({"decoding fails for good",
                   script_with([&](FakeScript& s) { s.packets = {good, FakePacket{0, other("decoder broke"), {}, {}}, good}; }), "decoder broke", After::Playable});
  cases.push_back({"a fault inside the decoder is caught",
                   script_with([](FakeScript& s) { s.packets = {FakePacket{0, {}, {}, "boom"}}; }), "boom", After::Undecodable});
  cases.push_back({"an absurdly low sample rate",
                   script_with([](FakeScript& s) { s.packets = {packet({decoded(999, 2, std::vector<float>(4096, 0.1f))})}; }),
                   "unsupported sample rate 999 Hz", After::Undecodable});
  cases.push_back({"nothing but undecodable packets",
                   script_with([](FakeScript& s) { s.packets = {FakePacket{0, AudioError{AudioErrorKind::Decode, {}, "bad"}, {}, {}}}; }), nullptr, After::Undecodable});
  for (auto& c : cases) {
    // SetUp renews the file, the generation and the playing flag but not the ring, eof, lines or
    // health, which are therefore reset by hand. The health is replaced before run(), because the
    // job takes its own pointer to it.
    SetUp();
    lines_.clear();
    health_ = std::make_shared<TrackHealth>();
    shared_->music_lock.lock()->ring.clear();
    shared_->music_lock.lock()->eof = false;
    run(c.script);
    std::vector<std::string> expected;
    if (c.message != nullptr) expected.push_back(name() + ": " + c.message);
    EXPECT_EQ(lines_, expected) << c.what;
    auto music = shared_->music_lock.lock();
    EXPECT_TRUE(music->eof) << c.what;
    // playing ends at once when nothing is queued
    EXPECT_EQ(music->playing, c.after == After::Playable) << c.what;
    EXPECT_EQ(health_after(*health_), c.after) << c.what;
  }
}

TEST_F(BgmStreamTest, AFileThatCannotBeOpenedIsReportedWithTheSystemTextAndTriedAgainLater) {
  std::filesystem::remove(file_);
  run(FakeScript{});
  EXPECT_EQ(lines_, std::vector<std::string>{name() + ": No such file or directory"});
  EXPECT_FALSE(shared_->music_lock.lock()->playing);
  EXPECT_EQ(health_after(*health_), After::RetryLater);
}

// A FIFO would block the open until a writer came; it is refused at once.
TEST_F(BgmStreamTest, AFifoIsRefusedWithoutWaiting) {
  std::filesystem::remove(file_);
  ASSERT_EQ(mkfifo(file_.c_str(), 0600), 0);
  run(FakeScript{});
  EXPECT_EQ(lines_, std::vector<std::string>{name() + ": not a regular file"});
  EXPECT_TRUE(shared_->music_lock.lock()->eof);
}

// After each failed open the wait doubles, from one second up to 64.
TEST(TrackHealth, WaitsLongerAfterEachFailedOpen) {
  TrackHealth health;
  const auto t0 = TrackHealth::Clock::now();
  EXPECT_TRUE(health.worth_trying(t0));
  auto at = t0;
  // Each failure is recorded at the first instant the previous wait allows, so the waits follow
  // end to end. The check one millisecond earlier pins the exact length, and the second 64 shows
  // the cap.
  for (int wait : {1, 2, 4, 8, 16, 32, 64, 64}) {
    health.record_io_failure(at);
    EXPECT_FALSE(health.worth_trying(at + std::chrono::seconds(wait) - std::chrono::milliseconds(1))) << wait;
    EXPECT_TRUE(health.worth_trying(at + std::chrono::seconds(wait))) << wait;
    at += std::chrono::seconds(wait);
  }
  // The track was worth trying at this instant, and an hour is far beyond the longest wait, so the
  // refusal can only come from the mark.
  health.mark_undecodable();
  EXPECT_FALSE(health.worth_trying(at + std::chrono::hours(1)));
}

TEST_F(BgmStreamTest, ASupersededStreamLeavesWithoutTouchingTheState) {
  FakeScript script;
  // Raises the generation from 7 to 8 while the job still holds 7. It is attached to the second
  // packet, so the first has already been delivered.
  auto newer_request = [this] { ++shared_->music_lock.lock()->generation; };
  script.packets = {packet({decoded(RATE, 1, {0.5f, 0.5f})}),
                    FakePacket{0, std::vector<DecodedAudio>{decoded(RATE, 1, {0.25f})}, newer_request, {}}};
  run(script);
  EXPECT_EQ(ring(), (std::vector<float>{0.5f, 0.5f}));  // nothing of the second packet
  auto music = shared_->music_lock.lock();
  // Setting eof or clearing playing here would end the music of the newer request, so a superseded
  // stream may do neither.
  EXPECT_FALSE(music->eof);
  EXPECT_TRUE(music->playing);
  EXPECT_TRUE(lines_.empty());
}

TEST_F(BgmStreamTest, AClosedLoggerIsNeverCalled) {
  slot_->close();
  run(script_with([](FakeScript& s) { s.probe_error = other("Invalid data found"); }));
  EXPECT_TRUE(lines_.empty());
  EXPECT_TRUE(shared_->music_lock.lock()->eof);
}

TEST_F(BgmStreamTest, APackEntryIsReadOnItsOwn) {
  const std::vector<test::PackFile> files = {{"mus00.ogg", {1, 2, 3}}, {"MUS01.OGG", {4, 5, 6, 7, 8, 9, 10, 11, 12}}};
  const auto pack = dir_.write("BGMFILE.PAK", test::build_music_pack(files));
  // The probe error ends the stream once the facility has the source, which is what this test
  // looks at; its text also brings the display name into the log.
  auto facility = std::make_shared<FakeAudioFacility>(script_with([](FakeScript& s) { s.probe_error = other("stop here"); }), true);
  BgmStreamJob j = job(facility);
  // Offset 91, length 9. The 3 is the size of mus00.ogg's data, which lies before this entry. The
  // pack spells the name MUS01.OGG, but the log shows the spelling given here.
  j.source = PackEntry{pack, "mus01.ogg", 8 + 80 + 3, 9};
  run_bgm_stream(std::move(j));
  EXPECT_EQ(facility->record()->source_bytes, (std::vector<std::uint8_t>{4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(facility->record()->hint, "ogg");
  EXPECT_EQ(lines_, std::vector<std::string>{pack.string() + ":mus01.ogg: stop here"});
}

TEST(SourceNames, DisplayNameAndExtensionHint) {
  struct Case {
    MusicSource source;
    std::string display;
    std::optional<std::string> hint;
  };
  // The hint is the lower-case text after the last dot of the file name. A dot in a directory does
  // not count, a trailing dot gives an empty hint and not a missing one, and a name that is not
  // valid UTF-8 gives none, with the bad byte displayed as U+FFFD.
  const std::vector<Case> cases = {
      {LooseFile{"/g/Track02.OGG"}, "/g/Track02.OGG", "ogg"},
      {LooseFile{"/g/a.b/noext"}, "/g/a.b/noext", std::nullopt},
      {LooseFile{"/g/x."}, "/g/x.", ""},
      {LooseFile{"/g/\xff.ogg"}, "/g/\xef\xbf\xbd.ogg", std::nullopt},
      {PackEntry{"/g/BGMFILE.PAK", "mus00.ogg", 0, 0}, "/g/BGMFILE.PAK:mus00.ogg", "ogg"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(source_display_name(c.source), c.display);
    EXPECT_EQ(source_extension_hint(c.source), c.hint) << c.display;
  }
}

}  // namespace
}  // namespace kovra
