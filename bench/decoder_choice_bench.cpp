// Which audio libraries should decode the music: a 3-minute track of each format decoded through
// the FFmpeg facility the decode thread uses today, through libsndfile (virtual I/O) and through
// libFLAC, libvorbisfile and libmpg123 with a plain WAV reader, all reading the same files through
// FileByteSource. Besides the decode times, what each library set costs a fresh process to load
// (dlopen time, objects mapped, resident memory), against dlopen of libm.so.6 in the same run.
#include <benchmark/benchmark.h>

#include <FLAC/stream_decoder.h>
#include <mpg123.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "audio/byte_source.h"
#include "audio/codec_audio.h"
#include "audio/ffmpeg_audio.h"
#include "support/audio/audio_writers.h"
#include "support/temp_game_dir.h"

// Each way of decoding is a function that takes a path and returns how many sample frames it
// produced, so the frame counters can show whether the ways covered the same length. The tracks
// are synthesised and encoded once per process, on first use. The C libraries get at the file
// through small callbacks that cast their user pointer back to the source; those for libvorbisfile
// and libmpg123 seek through the libsndfile one. Load costs are taken in a spawned child whose
// printed lines come back over a pipe, since a library already loaded here would cost next to
// nothing to open again.
extern char** environ;

namespace kovra {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint32_t RATE = 44100;
constexpr std::size_t TRACK_FRAMES = RATE * 180;
// Frames asked for per call where the caller picks the size; the FLAC and MP3 loops take whatever
// block the library hands out.
constexpr std::size_t BLOCK = 4096;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The source lives on the heap and the caller owns it. The C libraries keep only its raw address,
// so it must outlive their handles.
std::unique_ptr<FileByteSource> open_file(const std::filesystem::path& path) {
  auto file = FileByteSource::open(path);
  if (!file) throw std::runtime_error(file.error().text);
  return std::move(*file);
}

// Three minutes of a chord whose notes change every half second, with a little noise, so that the
// lossy encoders spend about the bits they spend on music.
std::vector<std::int16_t> music_like_signal() {
  std::vector<std::int16_t> out(TRACK_FRAMES * 2);
  const double two_pi = 2.0 * std::acos(-1.0);
  std::uint32_t noise = 1;
  double phase[3] = {0, 0, 0};
  for (std::size_t i = 0; i < TRACK_FRAMES; ++i) {
    // Bars are 22050 frames long, so the track has 360 of them; bar 12 is back at 220 Hz, after
    // six seconds.
    const std::size_t bar = i / (RATE / 2);
    const double base = 220.0 * std::pow(2.0, static_cast<double>(bar % 12) / 12.0);
    const double hz[3] = {base, base * 1.25, base * 1.5};
    double v = 0;
    for (int k = 0; k < 3; ++k) {
      // Summing phase steps, rather than computing the phase from i, keeps the wave continuous
      // when the note changes; a jump would add a click at each bar.
      phase[k] += two_pi * hz[k] / RATE;
      v += std::sin(phase[k]);
    }
    // The unsigned product wraps modulo 2^32 and the seed is fixed, so every run encodes the same
    // signal.
    noise = noise * 1664525u + 1013904223u;
    const double n = (static_cast<double>(noise >> 16) / 65536.0 - 0.5) * 0.05;
    // The noise lies within 0.025 either way, so the peak is about 1.025 * 12000 = 12300, well
    // inside 16 bits. It enters the right channel with the opposite sign, so the two channels
    // differ.
    out[2 * i] = static_cast<std::int16_t>(std::lround((v / 3.0 + n) * 12000.0));
    out[2 * i + 1] = static_cast<std::int16_t>(std::lround((v / 3.0 - n) * 12000.0));
  }
  return out;
}

// The index into paths is the benchmark's format argument: 0 WAV, 1 FLAC, 2 Ogg Vorbis, 3 MP3.
// FORMAT_NAMES must keep the same order.
struct Tracks {
  test::TempGameDir dir;
  std::filesystem::path paths[4];
};

const char* const FORMAT_NAMES[] = {"wav", "flac", "ogg", "mp3"};

Tracks& tracks() {
  // The object is never deleted, so the returned reference stays valid until the process ends.
  static Tracks* made = [] {
    auto* t = new Tracks;
    const auto signal = music_like_signal();
    t->paths[0] = t->dir.write("t.wav", test::make_wav(RATE, 2, signal));
    const test::EncodedFormat fmt[] = {test::EncodedFormat::Flac, test::EncodedFormat::OggVorbis,
                                       test::EncodedFormat::Mp3};
    for (int i = 1; i < 4; ++i) {
      t->paths[i] = t->dir.path() / (std::string("t.") + FORMAT_NAMES[i]);
      // fmt has no entry for WAV, hence i - 1: format 1 takes fmt[0], FLAC.
      test::encode_audio_file(t->paths[i], fmt[i - 1], RATE, 2, signal);
    }
    return t;
  }();
  return *made;
}

// --- a facility as the decode thread drives it: today's FFmpeg one, and the candidate ---

std::size_t decode_facility(const AudioFacility& facility, const std::filesystem::path& path, const char* ext) {
  auto container = facility.probe(open_file(path), std::string(ext));
  if (!container) throw std::runtime_error(container.error().text);
  auto decoder = (*container)->make_decoder((*container)->tracks()[0].id);
  std::size_t frames = 0;
  for (;;) {
    auto packet = (*container)->next_packet();
    // This is the loop's only way out, so a read error in mid-track ends it like the end of the
    // file and shows only as a lower frame count.
    if (!packet) break;
    auto out = (*decoder)->decode(**packet);
    if (!out) continue;
    // The samples of all channels are counted together: 2048 samples in stereo are 1024 frames.
    // The max avoids a division by zero for a buffer that reports no channels.
    for (const DecodedAudio& b : *out) frames += b.samples.size() / std::max<std::uint32_t>(b.channels, 1);
  }
  return frames;
}

// --- libsndfile over virtual I/O ---

sf_count_t sf_length(void* user) { return static_cast<sf_count_t>(*static_cast<ByteSource*>(user)->byte_length()); }
sf_count_t sf_seek(sf_count_t offset, int whence, void* user) {
  // A whence other than SEEK_SET or SEEK_END is taken as relative to the current position.
  const SeekFrom from = whence == SEEK_SET ? SeekFrom::Start : whence == SEEK_END ? SeekFrom::End : SeekFrom::Current;
  auto at = static_cast<ByteSource*>(user)->seek(from, offset);
  return at ? static_cast<sf_count_t>(*at) : -1;
}
sf_count_t sf_read(void* ptr, sf_count_t count, void* user) {
  auto got = static_cast<ByteSource*>(user)->read({static_cast<std::uint8_t*>(ptr), static_cast<std::size_t>(count)});
  // A failed read is reported as 0 bytes, which libsndfile can't tell from the end of the file.
  return got ? static_cast<sf_count_t>(*got) : 0;
}
sf_count_t sf_write(const void*, sf_count_t, void*) { return 0; }
sf_count_t sf_tell(void* user) { return sf_seek(0, SEEK_CUR, user); }

std::size_t decode_sndfile(const std::filesystem::path& path) {
  auto file = open_file(path);
  // The slots go by position: length, seek, read, write, tell.
  SF_VIRTUAL_IO io{&sf_length, &sf_seek, &sf_read, &sf_write, &sf_tell};
  SF_INFO info{};
  SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, file.get());
  if (sf == nullptr) throw std::runtime_error(sf_strerror(nullptr));
  // sf_readf_float counts frames, not samples, so the buffer needs BLOCK times the channel count.
  std::vector<float> buf(BLOCK * static_cast<std::size_t>(info.channels));
  std::size_t frames = 0;
  for (;;) {
    const sf_count_t n = sf_readf_float(sf, buf.data(), BLOCK);
    if (n <= 0) break;
    frames += static_cast<std::size_t>(n);
    benchmark::DoNotOptimize(buf.data());
  }
  sf_close(sf);
  return frames;
}

// --- libFLAC, libvorbisfile, libmpg123 and a plain WAV reader ---

std::size_t decode_wav_plain(const std::filesystem::path& path) {
  auto file = open_file(path);
  // The header is skipped without being parsed, so this reader fits only 16-bit stereo files whose
  // samples start at byte 44.
  std::uint8_t header[44];
  if (read_exact(*file, header)) throw std::runtime_error("short wav");
  std::vector<std::uint8_t> raw(BLOCK * 4);
  std::vector<float> buf(BLOCK * 2);
  std::size_t frames = 0;
  for (;;) {
    auto got = file->read(raw);
    if (!got || *got == 0) break;
    const std::size_t n = *got / 2;
    for (std::size_t i = 0; i < n; ++i) {
      std::int16_t s;
      // Copying the bytes avoids reading an int16 through a byte pointer; it takes the samples in
      // the host's byte order.
      std::memcpy(&s, raw.data() + 2 * i, 2);
      buf[i] = static_cast<float>(s) * (1.0f / 32768.0f);
    }
    frames += n / 2;
    benchmark::DoNotOptimize(buf.data());
  }
  return frames;
}

// The user pointer of the FLAC callbacks. It borrows the source and gathers the frame count while
// the decoder runs.
struct FlacRun {
  ByteSource* source;
  std::vector<float> buf;
  std::size_t frames = 0;
};

FLAC__StreamDecoderReadStatus flac_read(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* user) {
  // On entry *bytes is the room in the buffer; on return it must hold the number of bytes
  // delivered.
  auto got = static_cast<FlacRun*>(user)->source->read({buffer, *bytes});
  if (!got) return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
  *bytes = *got;
  return *got == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}
FLAC__StreamDecoderWriteStatus flac_write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                          const FLAC__int32* const channels[], void* user) {
  auto* run = static_cast<FlacRun*>(user);
  const unsigned c = frame->header.channels;
  const unsigned n = frame->header.blocksize;
  // Full scale maps to 1.0: for 16 bits the factor is 1 / 32768.
  const float scale = 1.0f / static_cast<float>(1u << (frame->header.bits_per_sample - 1));
  run->buf.resize(static_cast<std::size_t>(n) * c);
  for (unsigned ch = 0; ch < c; ++ch) {
    // libFLAC delivers one array per channel; interleaving them gives the same layout as the other
    // ways produce.
    for (unsigned i = 0; i < n; ++i) run->buf[i * c + ch] = static_cast<float>(channels[ch][i]) * scale;
  }
  run->frames += n;
  benchmark::DoNotOptimize(run->buf.data());
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}
// Stream errors are dropped here, so damage shows only in the frame count.
void flac_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

std::size_t decode_flac(const std::filesystem::path& path) {
  auto file = open_file(path);
  FlacRun run{file.get(), {}, 0};
  FLAC__StreamDecoder* d = FLAC__stream_decoder_new();
  // The null slots are seek, tell, length, end-of-file and metadata; a straight run from start to
  // end does without them.
  FLAC__stream_decoder_init_stream(d, &flac_read, nullptr, nullptr, nullptr, nullptr, &flac_write, nullptr,
                                   &flac_error, &run);
  FLAC__stream_decoder_process_until_end_of_stream(d);
  FLAC__stream_decoder_delete(d);
  return run.frames;
}

// Follows fread: the result counts items of the given size, not bytes, and a failure gives 0.
size_t ov_read_cb(void* ptr, size_t size, size_t n, void* user) {
  auto got = static_cast<ByteSource*>(user)->read({static_cast<std::uint8_t*>(ptr), size * n});
  return got ? *got / size : 0;
}
// Follows fseek: 0 for success and -1 for failure, not the new position that sf_seek returns.
int ov_seek_cb(void* user, ogg_int64_t offset, int whence) { return sf_seek(offset, whence, user) < 0 ? -1 : 0; }
long ov_tell_cb(void* user) { return static_cast<long>(sf_tell(user)); }

std::size_t decode_vorbis(const std::filesystem::path& path) {
  auto file = open_file(path);
  OggVorbis_File vf;
  // With no close callback, ov_clear leaves the source alone and file remains its only owner.
  if (ov_open_callbacks(file.get(), &vf, nullptr, 0, {&ov_read_cb, &ov_seek_cb, nullptr, &ov_tell_cb}) != 0) {
    throw std::runtime_error("vorbis open");
  }
  const int c = ov_info(&vf, -1)->channels;
  std::vector<float> buf(BLOCK * static_cast<std::size_t>(c));
  std::size_t frames = 0;
  int section = 0;
  for (;;) {
    float** pcm = nullptr;
    const long n = ov_read_float(&vf, &pcm, BLOCK, &section);
    // A hole is a recoverable gap in the data. Its code is negative, so it must be tested before
    // the check that ends the loop.
    if (n == OV_HOLE) continue;
    if (n <= 0) break;
    for (long i = 0; i < n; ++i) {
      for (int ch = 0; ch < c; ++ch) buf[static_cast<std::size_t>(i * c + ch)] = pcm[ch][i];
    }
    frames += static_cast<std::size_t>(n);
    benchmark::DoNotOptimize(buf.data());
  }
  ov_clear(&vf);
  return frames;
}

ssize_t mpg_read(void* user, void* buf, size_t n) {
  auto got = static_cast<ByteSource*>(user)->read({static_cast<std::uint8_t*>(buf), n});
  return got ? static_cast<ssize_t>(*got) : -1;
}
off_t mpg_seek(void* user, off_t offset, int whence) { return static_cast<off_t>(sf_seek(offset, whence, user)); }

std::size_t decode_mp3(const std::filesystem::path& path) {
  auto file = open_file(path);
  mpg123_handle* mh = mpg123_new(nullptr, nullptr);
  // Forced float output is what makes the division by sizeof(float) below correct.
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET, 0);
  // The reader must be in place before the handle is opened. The null cleanup slot leaves the
  // source to file.
  mpg123_replace_reader_handle(mh, &mpg_read, &mpg_seek, nullptr);
  if (mpg123_open_handle(mh, file.get()) != MPG123_OK) throw std::runtime_error("mpg123 open");
  std::size_t frames = 0;
  int channels = 2;
  for (;;) {
    off_t num;
    unsigned char* audio;
    size_t bytes;
    const int rc = mpg123_decode_frame(mh, &num, &audio, &bytes);
    // This result announces a format and brings no audio to count; the channel count read here
    // serves the frames that follow.
    if (rc == MPG123_NEW_FORMAT) {
      long rate;
      int enc;
      mpg123_getformat(mh, &rate, &channels, &enc);
      continue;
    }
    if (rc != MPG123_OK) break;
    // In stereo, 9216 bytes / 4 / 2 = 1152 frames.
    frames += bytes / sizeof(float) / static_cast<std::size_t>(channels);
    benchmark::DoNotOptimize(audio);
  }
  mpg123_delete(mh);
  return frames;
}

std::size_t decode_direct(int format, const std::filesystem::path& path) {
  switch (format) {
    case 0: return decode_wav_plain(path);
    case 1: return decode_flac(path);
    case 2: return decode_vorbis(path);
    default: return decode_mp3(path);
  }
}

// Seconds per decode of the format's 3-minute track, the three ways in turn, repeated.
void BM_DecodeThreeMinutes(benchmark::State& state) {
  const int format = static_cast<int>(state.range(0));
  // The first call builds all the tracks, and does so before the timed loop, so encoding is in no
  // figure.
  const auto& path = tracks().paths[format];
  double ff = 0, snd = 0, direct = 0, ours = 0;
  // Slots: 0 FFmpeg, 1 libsndfile, 2 the direct libraries, 3 the codec facility. Each iteration
  // overwrites them, so the counters show the last one.
  std::size_t frames[4] = {};
  for (auto _ : state) {
    auto t0 = Clock::now();
    frames[0] = decode_facility(*ffmpeg_audio_facility(), path, FORMAT_NAMES[format]);
    ff += seconds_since(t0);
    t0 = Clock::now();
    frames[3] = decode_facility(*codec_audio_facility(), path, FORMAT_NAMES[format]);
    ours += seconds_since(t0);
    t0 = Clock::now();
    frames[1] = decode_sndfile(path);
    snd += seconds_since(t0);
    t0 = Clock::now();
    frames[2] = decode_direct(format, path);
    direct += seconds_since(t0);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ffmpeg_ms"] = ff / n * 1e3;
  state.counters["sndfile_ms"] = snd / n * 1e3;
  state.counters["direct_ms"] = direct / n * 1e3;
  // A ratio above 1 means slower than FFmpeg.
  state.counters["sndfile_vs_ffmpeg"] = snd / ff;
  state.counters["direct_vs_ffmpeg"] = direct / ff;
  state.counters["facility_ms"] = ours / n * 1e3;
  state.counters["facility_vs_ffmpeg"] = ours / ff;
  state.counters["facility_vs_direct"] = ours / direct;
  state.counters["frames_facility"] = static_cast<double>(frames[3]);
  state.counters["frames_ff"] = static_cast<double>(frames[0]);
  state.counters["frames_snd"] = static_cast<double>(frames[1]);
  state.counters["frames_direct"] = static_cast<double>(frames[2]);
}
BENCHMARK(BM_DecodeThreeMinutes)->ArgName("format")->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// --- loading ---

struct LoadFigures {
  double ms = 0;
  int objects = 0;
  long rss_kib = 0;
};

// Loads the libraries in a fresh process through the probe program and sums its lines.
LoadFigures load_once(const std::vector<std::string>& libs) {
  std::vector<std::string> args = {KOVRA_DLOPEN_PROBE};
  args.insert(args.end(), libs.begin(), libs.end());
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change from here until the spawn. The
  // list must end in a null pointer.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) throw std::runtime_error("spawn");
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to drop its own write end; otherwise the read loop would never see the end of
  // the pipe.
  close(fds[1]);
  std::string text;
  char buf[512];
  // The pipe is drained before waitpid, so a child with much output can't block on a full pipe
  // while the parent waits for it.
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("probe failed");
  LoadFigures f;
  std::istringstream lines(text);
  std::string name;
  double us;
  int objects;
  long kib;
  // The fields are split at white space, so a library path containing a space would stop the
  // parse.
  while (lines >> name >> us >> objects >> kib) {
    f.ms += us / 1e3;
    f.objects += objects;
    f.rss_kib += kib;
  }
  return f;
}

// Medians over repeated fresh processes; the first load of each set warms the page cache.
void BM_Load(benchmark::State& state, std::vector<std::string> libs) {
  constexpr int ROUNDS = 21;
  std::vector<double> ms, libm_ms;
  LoadFigures last;
  for (auto _ : state) {
    load_once(libs);
    load_once({"libm.so.6"});
    for (int i = 0; i < ROUNDS; ++i) {
      // The set and libm take turns, so a drift in machine load falls on both medians.
      last = load_once(libs);
      ms.push_back(last.ms);
      libm_ms.push_back(load_once({"libm.so.6"}).ms);
    }
  }
  std::sort(ms.begin(), ms.end());
  std::sort(libm_ms.begin(), libm_ms.end());
  // With one iteration there are 21 values, and index 10 is the middle one.
  state.counters["dlopen_ms"] = ms[ms.size() / 2];
  state.counters["libm_ms"] = libm_ms[libm_ms.size() / 2];
  state.counters["ratio_vs_libm"] = ms[ms.size() / 2] / libm_ms[libm_ms.size() / 2];
  // Objects and memory come from the last round alone; they are not medians.
  state.counters["objects"] = last.objects;
  state.counters["rss_kib"] = static_cast<double>(last.rss_kib);
}
// Both load in one child, in this order, so the second is charged only for objects the first did
// not bring in.
BENCHMARK_CAPTURE(BM_Load, ffmpeg, {"libavformat.so.59", "libavcodec.so.59"})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, sndfile, {"libsndfile.so.1"})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, direct, {"libFLAC.so.12", "libvorbisfile.so.3", "libmpg123.so.0"})
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, kovra, {KOVRA_LIBRARY_PATH})->Iterations(1)->Unit(benchmark::kMillisecond);

// A libkovra.so built before this change, named by KOVRA_BASELINE_LIBRARY.
void BM_LoadBaseline(benchmark::State& state) {
  const char* path = std::getenv("KOVRA_BASELINE_LIBRARY");
  if (path == nullptr) {
    state.SkipWithError("KOVRA_BASELINE_LIBRARY not set");
    for (auto _ : state) {
    }
    return;
  }
  BM_Load(state, {path});
}
BENCHMARK(BM_LoadBaseline)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kovra

int main(int argc, char** argv) {
  // The level is process-wide, so it is set before any benchmark runs; messages milder than errors
  // would clutter the report.
  av_log_set_level(AV_LOG_ERROR);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
