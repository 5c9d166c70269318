/*
 * Runs one music stream from opening its source to its last sample. StreamRun opens the file or
 * pack entry, probes it, picks the first decodable track and loops over its packets; each decoded
 * buffer is folded to stereo, resampled and pushed into the shared ring in pieces, waiting while
 * the ring is full enough. A stream that finishes or fails marks its end, and records its health
 * if it delivered nothing; one whose generation was replaced leaves without doing either.
 */
#include "audio/bgm_stream.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "audio/music_pack.h"
#include "audio/name_text.h"
#include "audio/resampler.h"

namespace kovra {
namespace {

// Inside deliver and hand_off, Ended only means that the samples were handed over; decode_loop
// acts on Left alone there and goes on otherwise.
enum class Outcome {
  Ended,  ///< the stream ended (quietly or after a message): report the end
  Left,   ///< superseded or the lock is poisoned: leave without touching the state
};

// Keeps a reference to the job, so the job must outlive it. The two flags it gathers are read by
// finish after run has returned or thrown.
class StreamRun {
 public:
  explicit StreamRun(BgmStreamJob& job) : job_(job), rate_(clamp_output_rate(job.rate)) {}

  Outcome run() {
    auto source = open_source();
    if (!source) {
      // Each failure to open counts as an I/O failure, a bad pack offset included, so the track is
      // tried again later instead of being given up.
      io_failure_ = true;
      return fail(source.error().text);
    }
    auto container = job_.facility->probe(std::move(*source), source_extension_hint(job_.source));
    if (!container) return fail(container.error());
    const auto tracks = (*container)->tracks();
    const auto track = std::find_if(tracks.begin(), tracks.end(),
                                    [](const AudioTrackInfo& t) { return t.has_codec; });
    if (track == tracks.end()) return fail("no audio track");
    track_id_ = track->id;
    auto decoder = (*container)->make_decoder(track_id_);
    if (!decoder) return fail(decoder.error());
    return decode_loop(**container, **decoder);
  }

  bool delivered() const { return delivered_; }
  /// The stream failed because the file could not be opened or read, not because of its data.
  bool io_failure() const { return io_failure_; }

 private:
  Outcome fail(std::string_view text) {
    log(text);
    return Outcome::Ended;
  }

  Outcome fail(const AudioError& err) {
    // Data that ends too early counts against the data, not the file: UnexpectedEof while probing
    // makes the track undecodable, while another read error leads to a later retry.
    io_failure_ = err.kind == AudioErrorKind::Io && err.io_kind != SourceErrorKind::UnexpectedEof;
    return fail(err.text);
  }

  Result<std::unique_ptr<ByteSource>, SourceError> open_source() {
    if (const auto* loose = std::get_if<LooseFile>(&job_.source)) {
      auto file = FileByteSource::open(loose->path);
      if (!file) return Err{file.error()};
      return std::unique_ptr<ByteSource>(std::move(*file));
    }
    const auto& entry = std::get<PackEntry>(job_.source);
    auto file = FileByteSource::open(entry.pack_path);
    if (!file) return Err{file.error()};
    // seek takes a signed offset, so a larger value would turn negative in the cast below.
    if (entry.offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return Err{SourceError{SourceErrorKind::InvalidInput, "entry lies beyond the largest file offset"}};
    }
    auto moved = (*file)->seek(SeekFrom::Start, static_cast<std::int64_t>(entry.offset));
    if (!moved) return Err{moved.error()};
    return std::unique_ptr<ByteSource>(
        std::make_unique<PackEntryReader>(std::move(*file), entry.offset, entry.length));
  }

  Outcome decode_loop(AudioContainer& container, AudioDecoder& decoder) {
    for (;;) {
      auto packet = container.next_packet();
      if (!packet) {
        const AudioError& err = packet.error();
        // The normal end of the data arrives as an error too, so it ends the stream without a
        // message, as ResetRequired does.
        const bool quiet = err.kind == AudioErrorKind::ResetRequired ||
                           (err.kind == AudioErrorKind::Io && err.io_kind == SourceErrorKind::UnexpectedEof);
        return quiet ? Outcome::Ended : fail(err);
      }
      if ((*packet)->track_id() != track_id_) continue;
      auto decoded = decoder.decode(**packet);
      if (!decoded) {
        if (decoded.error().kind == AudioErrorKind::Decode) continue;
        return fail(decoded.error());
      }
      for (const DecodedAudio& buffer : *decoded) {
        if (buffer.sample_rate < MIN_SOURCE_RATE) {
          return fail(fmt::format("unsupported sample rate {} Hz", buffer.sample_rate));
        }
        if (deliver(buffer) == Outcome::Left) return Outcome::Left;
      }
    }
  }

  // Folds a buffer to stereo, resamples it and hands it over in pieces small enough for the ring.
  Outcome deliver(const DecodedAudio& buffer) {
    // The lower bound keeps a channel count of 0 from dividing by zero. The division then drops
    // trailing samples that do not fill a frame: 7 samples in 2 channels give 3 frames.
    const std::size_t c = std::max<std::uint32_t>(buffer.channels, 1);
    const std::size_t frames = buffer.samples.size() / c;
    folded_.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
      const float* s = buffer.samples.data() + i * c;
      folded_[i] = c >= 2 ? StereoFrame{s[0], s[1]} : StereoFrame{s[0], s[0]};
    }
    // One resampler serves successive buffers of the same rate, and a change of rate starts a
    // fresh one. step counts input frames per output frame: 22050 Hz into 44100 Hz gives 0.5, and
    // so pieces of 2048 input frames.
    if (!resampler_ || buffer.sample_rate != source_rate_) {
      resampler_ = LinearResampler{};
      resampler_->step = static_cast<double>(std::max<std::uint32_t>(buffer.sample_rate, 1)) /
                         static_cast<double>(rate_);
      source_rate_ = buffer.sample_rate;
    }
    // The source rate is at least MIN_SOURCE_RATE, so a piece of this many input frames makes at
    // most HANDOFF_MAX_FRAMES output frames (plus rounding) and never fewer than one input frame.
    const auto piece = static_cast<std::size_t>(
        std::max(1.0, std::floor(static_cast<double>(HANDOFF_MAX_FRAMES) * resampler_->step)));
    std::size_t at = 0;
    // The body runs once even for a buffer without frames, so a superseded stream is noticed there
    // too.
    do {
      const std::size_t n = std::min(piece, frames - at);
      output_.clear();
      resample_frames(*resampler_, std::span(folded_).subspan(at, n), output_);
      if (hand_off() == Outcome::Left) return Outcome::Left;
      at += n;
    } while (at < frames);
    return Outcome::Ended;
  }

  Outcome hand_off() {
    const std::size_t ahead = ring_ahead_samples(rate_);
    for (;;) {
      {
        auto music = job_.shared->music_lock.lock();
        if (music.poisoned() || music->generation != job_.generation) return Outcome::Left;
        // The test is against the mark, not the capacity. At 44100 Hz a push may begin with up to
        // 88199 samples in the ring, and the 8192 of a full piece still fit into 96408.
        if (music->ring.size() < ahead && music->ring.push_back(output_)) {
          if (!output_.empty()) delivered_ = true;
          return Outcome::Ended;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  void log(std::string_view text) {
    log_audio_message(job_.logger.get(), fmt::format("{}: {}", source_display_name(job_.source), text));
  }

  BgmStreamJob& job_;
  std::uint32_t rate_;
  std::uint32_t track_id_ = 0;
  std::optional<LinearResampler> resampler_;
  std::uint32_t source_rate_ = 0;
  std::vector<StereoFrame> folded_;
  std::vector<float> output_;  // reused for every piece
  bool delivered_ = false;
  bool io_failure_ = false;
};

void finish(BgmStreamJob& job, const StreamRun& run) {
  // Health is recorded before the end is marked, so a player that sees the track stopped and asks
  // for it again already gets the new verdict.
  if (!run.delivered() && job.health) {
    if (run.io_failure()) {
      job.health->record_io_failure(TrackHealth::Clock::now());
    } else {
      job.health->mark_undecodable();
    }
  }
  mark_end_of_stream(*job.shared, job.generation);
}

// A fault inside the stream ends it like a decode failure; nothing may leave the thread.
void end_after_fault(BgmStreamJob& job, const StreamRun& run, std::string_view what) noexcept {
  try {
    log_audio_message(job.logger.get(), fmt::format("{}: {}", source_display_name(job.source), what));
  } catch (...) {
    log_audio_message(job.logger.get(), "music stream fault");
  }
  try {
    finish(job, run);
  } catch (...) {
    // The shared state is beyond reach; the stream is over all the same.
  }
}

}  // namespace

void run_bgm_stream(BgmStreamJob job) noexcept {
  // Built outside the try block so that the handlers can still ask it whether samples were
  // delivered.
  StreamRun run(job);
  try {
    if (run.run() == Outcome::Left) return;
    finish(job, run);
  } catch (const std::exception& e) {
    end_after_fault(job, run, e.what());
  } catch (...) {
    end_after_fault(job, run, "unknown fault");
  }
}

bool TrackHealth::worth_trying(Clock::time_point now) const {
  if (undecodable_.load()) return false;
  const std::uint32_t failures = io_failures_.load();
  if (failures == 0) return true;
  // The wait doubles with each failure: 1 failure gives 1 s, 3 give 4 s, and 7 or more give 64 s.
  const std::chrono::seconds wait(std::int64_t{1} << std::min<std::uint32_t>(failures - 1, 6));  // 64 s at most
  return now - Clock::time_point(Clock::duration(last_io_failure_.load())) >= wait;
}

void TrackHealth::record_io_failure(Clock::time_point now) {
  // The time is stored before the count, so a reader that sees a nonzero count never pairs it with
  // the initial time of zero.
  last_io_failure_.store(now.time_since_epoch().count());
  io_failures_.fetch_add(1);
}

std::string source_display_name(const MusicSource& source) {
  if (const auto* loose = std::get_if<LooseFile>(&source)) return path_text(loose->path);
  const auto& entry = std::get<PackEntry>(source);
  return fmt::format("{}:{}", path_text(entry.pack_path), entry.entry_name);
}

std::optional<std::string> source_extension_hint(const MusicSource& source) {
  std::string name;
  if (const auto* loose = std::get_if<LooseFile>(&source)) {
    // Only the file name is searched, so a dot in a directory name does not count; "Track02.OGG"
    // gives "ogg".
    name = loose->path.filename().native();
    if (!is_valid_utf8(name)) return std::nullopt;
  } else {
    name = std::get<PackEntry>(source).entry_name;
  }
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  return ascii_lower(name.substr(dot + 1));
}

}  // namespace kovra
