/*
 * Turns play, stop and hold requests into changes of the shared music state, and starts a detached
 * decode thread for a track that can be played. A play request looks its number up through a
 * per-player cache, raises the generation under the music lock and passes that generation to the
 * new thread. The thread compares it at each hand-off, so raising it is how an older stream is
 * told to leave; nothing here joins or waits for a thread.
 */
#include "audio/bgm_player.h"

#include <pthread.h>

#include <cstdio>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "audio/bgm_stream.h"
#include "audio/codec_audio.h"
#include "audio/name_text.h"

namespace kovra {
namespace {

constexpr std::size_t DECODE_THREAD_STACK = 2 * 1024 * 1024;

struct ThreadStart {
  std::uint32_t track;
  BgmStreamJob job;
};

void* decode_thread_main(void* arg) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
  char name[16];
  // Thread names are limited to 15 bytes; longer track numbers are cut.
  std::snprintf(name, sizeof name, "kovra-bgm-%u", start->track);
  pthread_setname_np(pthread_self(), name);
  run_bgm_stream(std::move(start->job));
  return nullptr;
}

// Starts a detached thread running the job; false when no thread could be made.
bool spawn_decode_thread(std::uint32_t track, BgmStreamJob job) {
  // The start data lives on the heap because the thread may read it after this function has
  // returned. Until pthread_create succeeds, the unique_ptr frees it on each early return.
  auto start = std::make_unique<ThreadStart>(ThreadStart{track, std::move(job)});
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, DECODE_THREAD_STACK);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, &decode_thread_main, start.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) return false;
  start.release();  // the thread owns it now
  return true;
}

template <typename Guard>
void refuse_poisoned(const Guard& guard, const char* what) {
  if (guard.poisoned()) throw AudioLockPoisoned(fmt::format("{} lock poisoned", what));
}

std::string joined_roots(const std::vector<std::filesystem::path>& roots) {
  std::string out;
  for (const auto& root : roots) {
    if (!out.empty()) out += ", ";
    out += path_text(root);
  }
  return out;
}

}  // namespace

BgmPlayer::BgmPlayer(std::uint32_t rate, std::vector<std::filesystem::path> roots, bool pcm_enabled,
                     AudioLogger logger)
    : roots_(std::move(roots)),
      shared_(std::make_shared<BgmShared>(rate)),
      logger_(std::make_shared<AudioLogSlot>(std::move(logger))),
      rate_(clamp_output_rate(rate)),
      pcm_enabled_(pcm_enabled) {}

BgmPlayer::~BgmPlayer() {
  try {
    stop_track();
  } catch (...) {
    // A poisoned lock: the decode threads leave on their own when they find it.
  }
  logger_->close();
}

void BgmPlayer::play_track(std::uint32_t n) {
  const CachedTrack& track = resolve(n);
  // The source test has to come first: a cached miss has a null health pointer.
  const bool playable = track.source && track.health->worth_trying(TrackHealth::Clock::now());
  std::uint64_t generation = 0;
  {
    // The ring, the flags and the generation change under one lock, so samples of the old track
    // cannot slip in behind the new generation. This is done for an unplayable track too, which is
    // how a missing track silences the one before it.
    auto music = shared_->music_lock.lock();
    refuse_poisoned(music, "music");
    generation = ++music->generation;
    music->ring.clear();
    music->halted = false;
    music->eof = false;
    music->playing = playable;
  }
  // Started after the guard is gone, because a failed thread start ends in mark_end_of_stream,
  // which takes the same lock.
  if (playable) start_stream(n, track, generation);
}

const BgmPlayer::CachedTrack& BgmPlayer::resolve(std::uint32_t n) {
  if (auto it = track_cache_.find(n); it != track_cache_.end()) return it->second;
  // Track numbers above the signed range match no file name.
  const auto number = static_cast<std::int32_t>(n);
  std::vector<std::string> errors;
  // The first root that holds the track wins. An error in one root does not stop the search, and
  // it is reported only when no root has the track.
  for (const auto& root : roots_) {
    TrackLookup found = find_track_in_root(root, number);
    if (auto* source = std::get_if<MusicSource>(&found)) {
      return track_cache_.emplace(n, CachedTrack{std::move(*source), std::make_shared<TrackHealth>()})
          .first->second;
    }
    if (auto* err = std::get_if<SourceError>(&found)) {
      errors.push_back(fmt::format("{}: {}", path_text(root), err->text));
    }
  }
  report_missing(n, errors);
  return track_cache_.emplace(n, CachedTrack{}).first->second;
}

// Search errors are logged once per player, but the missing-track line once per number, since
// resolve caches the miss afterwards. The callback runs on the caller's thread before that
// caching.
void BgmPlayer::report_missing(std::uint32_t n, const std::vector<std::string>& errors) {
  if (!errors.empty() && !errors_logged_) {
    logger_->log(fmt::format("{}", fmt::join(errors, "; ")));
    errors_logged_ = true;
  }
  if (on_missing_track_) on_missing_track_(n);
  logger_->log(fmt::format("BGM track {}: no track{:02}.(ogg|mp3|flac|wav) in {}", n, n,
                           joined_roots(roots_)));
}

void BgmPlayer::start_stream(std::uint32_t n, const CachedTrack& track, std::uint64_t generation) {
  BgmStreamJob job{*track.source, shared_, generation, logger_, rate_, codec_audio_facility(),
                   track.health};
  // Without a thread nothing would ever fill the ring or end the track: end it as a failed stream.
  if (!spawn_decode_thread(n, std::move(job))) mark_end_of_stream(*shared_, generation);
}

void BgmPlayer::stop_track() {
  auto music = shared_->music_lock.lock();
  refuse_poisoned(music, "music");
  ++music->generation;
  music->ring.clear();
  music->playing = false;
  music->halted = false;
}

void BgmPlayer::halt_track() {
  auto music = shared_->music_lock.lock();
  refuse_poisoned(music, "music");
  // The generation stays as it is, so the decode thread is not dismissed and the ring keeps its
  // samples.
  music->halted = true;
}

bool BgmPlayer::track_stopped() {
  auto music = shared_->music_lock.lock();
  refuse_poisoned(music, "music");
  return !music->playing || music->halted;
}

bool BgmPlayer::any_music_present() const {
  for (std::int32_t n = 1; n <= MAX_PROBED_TRACK; ++n) {
    if (track_present_in_roots(roots_, n)) return true;
  }
  return false;
}

}  // namespace kovra
