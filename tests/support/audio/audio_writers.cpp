/*
 * Synthesises 16-bit PCM, writes it as WAV bytes in memory or as FLAC, Ogg Vorbis or MP3 files,
 * and decodes such files again with plain calls into the codec libraries. Samples are interleaved
 * from end to end: the tone generator produces that layout, and the encoders split it into
 * channels where a library wants them apart. The decoding side picks a loop by file extension,
 * converts the audio to float, throws the samples away and returns only the number of frames, one
 * frame being one sample per channel. Codec and file failures surface as std::runtime_error
 * through one small check helper, so callers have no status to inspect.
 */
#include "support/audio/audio_writers.h"

#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>
#include <fcntl.h>
#include <lame/lame.h>
#include <mpg123.h>
#include <unistd.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace kovra::test {
namespace {

// Low byte first, as RIFF needs whatever the host's byte order: 0x1234 is appended as 34 12.
void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The low half goes first, so 0x12345678 is appended as 78 56 34 12.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put_u16(out, static_cast<std::uint16_t>(v));
  put_u16(out, static_cast<std::uint16_t>(v >> 16));
}

// Copies exactly four characters and no terminator, so a tag must be at least four long; "fmt "
// carries its trailing space for that reason.
void put_tag(std::vector<std::uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

// Keeps the converted samples of a bare loop from being optimised away, as a consumer would.
void keep(const float* samples) { asm volatile("" : : "r"(samples) : "memory"); }

// The condition is evaluated by the caller in every build, unlike an assert, so calls with side
// effects can sit inside it.
void require(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Mode "wb" truncates a file that already exists. The handle closes itself when an encoder throws
// halfway.
FilePtr open_for_writing(const std::filesystem::path& path) {
  FilePtr file(std::fopen(path.c_str(), "wb"));
  require(file != nullptr, "cannot write " + path.string());
  return file;
}

// An item size of 1 makes fwrite return a byte count, so a partial write is told apart from a full
// one. Zero bytes succeed, which an encoder with nothing to hand out yet relies on.
void write_bytes(std::FILE* file, const void* data, std::size_t n) {
  require(std::fwrite(data, 1, n, file) == n, "write failed");
}

void encode_flac(const std::filesystem::path& path, std::uint32_t rate, int channels,
                 std::span<const std::int16_t> samples) {
  std::unique_ptr<FLAC__StreamEncoder, void (*)(FLAC__StreamEncoder*)> enc(FLAC__stream_encoder_new(),
                                                                           &FLAC__stream_encoder_delete);
  require(enc != nullptr, "FLAC encoder");
  // The stream's format has to be set before the init call below; libFLAC refuses these setters
  // once the encoder is initialised.
  FLAC__stream_encoder_set_channels(enc.get(), static_cast<unsigned>(channels));
  FLAC__stream_encoder_set_bits_per_sample(enc.get(), 16);
  FLAC__stream_encoder_set_sample_rate(enc.get(), rate);
  FLAC__stream_encoder_set_compression_level(enc.get(), 5);
  require(FLAC__stream_encoder_init_file(enc.get(), path.c_str(), nullptr, nullptr) ==
              FLAC__STREAM_ENCODER_INIT_STATUS_OK,
          "FLAC encoder init");
  // libFLAC takes every sample as a 32-bit integer whatever the bit depth, so the values are
  // widened but not scaled.
  const std::vector<FLAC__int32> wide(samples.begin(), samples.end());
  // The length is in frames, not values: 2000 interleaved stereo samples are passed as 1000.
  require(FLAC__stream_encoder_process_interleaved(enc.get(), wide.data(),
                                                   static_cast<unsigned>(wide.size() / static_cast<std::size_t>(channels))),
          "FLAC encode");
  // Finishing encodes the last partial block and completes the stream header. The deleter would
  // finish too, but would drop the result, so a failure is caught here.
  require(FLAC__stream_encoder_finish(enc.get()), "FLAC finish");
}

// The usual libvorbisenc loop: headers, then blocks of analysed audio, each page written out.
void encode_vorbis(const std::filesystem::path& path, std::uint32_t rate, int channels,
                   std::span<const std::int16_t> samples) {
  FilePtr file = open_for_writing(path);
  vorbis_info vi;
  vorbis_info_init(&vi);
  // Average bitrate mode around 160000 bits per second; -1 leaves the upper and lower limits
  // unset.
  require(vorbis_encode_init(&vi, channels, static_cast<long>(rate), -1, 160000, -1) == 0, "Vorbis encoder");
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1);
  ogg_page page;
  ogg_packet packet;
  // Pageout yields a page only once enough data has gathered, while flush forces out whatever is
  // left. Both return 0 when there is nothing more to write, which ends the loop.
  auto write_pages = [&](bool flush) {
    while ((flush ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page)) != 0) {
      write_bytes(file.get(), page.header, static_cast<std::size_t>(page.header_len));
      write_bytes(file.get(), page.body, static_cast<std::size_t>(page.body_len));
    }
  };
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  // Flushed so that the first audio packet begins on a fresh page, as the Vorbis mapping to Ogg
  // requires.
  write_pages(true);
  const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
  constexpr std::size_t CHUNK = 1024;
  // The loop has no end condition because one extra round with n = 0 is needed to signal the end
  // of the stream: 2500 frames go in as 1024, 1024, 452 and 0. Empty input takes just that last
  // round.
  for (std::size_t at = 0;; at += CHUNK) {
    const std::size_t n = at < frames ? std::min(CHUNK, frames - at) : 0;
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (std::size_t i = 0; i < n; ++i) {
        for (int c = 0; c < channels; ++c) {
          // The library wants one float array per channel, so the interleaved samples are split up
          // and scaled from 16 bits to -1..1.
          buffer[c][i] = samples[(at + i) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] / 32768.0f;
        }
      }
    }
    vorbis_analysis_wrote(&vd, static_cast<int>(n));  // 0 marks the end
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      // With bitrate management the packet is not taken from the analysis call, hence the null; it
      // comes out of the flushpacket loop below.
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &packet) != 0) {
        ogg_stream_packetin(&os, &packet);
        write_pages(false);
      }
    }
    if (n == 0) break;
  }
  // Writes the last page, which pageout may have held back because it was not full.
  write_pages(true);
  ogg_stream_clear(&os);
  // The block and the analysis state go before vi, since the analysis state refers to it.
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
}

// LAME writes a placeholder info frame first and hands out its final form (with the encoder's
// delay and padding, which decoders use to trim) at the end.
void encode_mp3(const std::filesystem::path& path, std::uint32_t rate, int channels,
                std::span<const std::int16_t> samples) {
  std::unique_ptr<lame_global_flags, int (*)(lame_global_flags*)> lame(lame_init(), &lame_close);
  require(lame != nullptr, "LAME");
  lame_set_in_samplerate(lame.get(), static_cast<int>(rate));
  lame_set_out_samplerate(lame.get(), static_cast<int>(rate));
  lame_set_num_channels(lame.get(), channels);
  lame_set_mode(lame.get(), channels == 1 ? MONO : JOINT_STEREO);
  lame_set_brate(lame.get(), 192);
  lame_set_bWriteVbrTag(lame.get(), 1);
  // Settles the configuration from the settings above, so it must come after them and before any
  // encoding.
  require(lame_init_params(lame.get()) == 0, "LAME parameters");
  FilePtr file = open_for_writing(path);
  const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
  // A mutable copy, because the interleaved LAME call takes a non-const pointer.
  std::vector<std::int16_t> pcm(samples.begin(), samples.end());
  // LAME's worst case for one call is 1.25 bytes per frame plus 7200; the rest is headroom. For
  // 1000 frames that gives 1250 + 7200 + 16384 = 24834 bytes. The flush and the info frame reuse
  // the buffer.
  std::vector<unsigned char> out(frames * 5 / 4 + 7200 + 16384);
  // Mono passes the same samples as left and right. A negative result is an error code; zero only
  // means that LAME still holds the audio back.
  int n = channels == 1
              ? lame_encode_buffer(lame.get(), pcm.data(), pcm.data(), static_cast<int>(frames), out.data(),
                                   static_cast<int>(out.size()))
              : lame_encode_buffer_interleaved(lame.get(), pcm.data(), static_cast<int>(frames), out.data(),
                                               static_cast<int>(out.size()));
  require(n >= 0, "LAME encode");
  write_bytes(file.get(), out.data(), static_cast<std::size_t>(n));
  n = lame_encode_flush(lame.get(), out.data(), static_cast<int>(out.size()));
  require(n >= 0, "LAME flush");
  write_bytes(file.get(), out.data(), static_cast<std::size_t>(n));
  // Must follow the flush, as the info frame describes the whole stream. The return value is the
  // size needed, so one larger than the buffer means nothing was copied.
  const std::size_t tag = lame_get_lametag_frame(lame.get(), out.data(), out.size());
  require(tag > 0 && tag <= out.size(), "LAME info frame");
  // The placeholder is the first thing in the file, so the final frame overwrites it at offset 0.
  require(std::fseek(file.get(), 0, SEEK_SET) == 0, "seek");
  write_bytes(file.get(), out.data(), tag);
}

std::size_t bare_wav(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  require(fd >= 0, "cannot open " + path.string());
  std::vector<std::uint8_t> raw(64 * 1024);
  // Two bytes make one sample, so a full read of 65536 bytes fills exactly these 32768 floats.
  std::vector<float> out(raw.size() / 2);
  std::size_t bytes = 0;
  for (;;) {
    // End of file and a read error both leave the loop. The header is converted along with the
    // samples and only taken off the count at the end.
    const ssize_t got = ::read(fd, raw.data(), raw.size());
    if (got <= 0) break;
    const std::size_t count = static_cast<std::size_t>(got) / 2;
    for (std::size_t i = 0; i < count; ++i) {
      std::int16_t s;
      std::memcpy(&s, raw.data() + 2 * i, 2);
      out[i] = static_cast<float>(s) / 32768.0f;
    }
    keep(out.data());
    bytes += static_cast<std::size_t>(got);
  }
  ::close(fd);
  // Guards the unsigned subtraction below, which would wrap for a file smaller than the 44-byte
  // header.
  require(bytes >= 44, "short WAV file");
  // Four bytes per frame means 16-bit stereo behind a header of the size make_wav writes: 4044
  // bytes give 1000 frames.
  return (bytes - 44) / 4;
}

// Handed to the decoder as its user pointer, so it has to outlive the decode. The buffer is reused
// from block to block; frames accumulates.
struct FlacCount {
  std::vector<float> out;
  std::size_t frames = 0;
};

FLAC__StreamDecoderWriteStatus flac_write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                          const FLAC__int32* const channels[], void* user) {
  auto* count = static_cast<FlacCount*>(user);
  const unsigned c = frame->header.channels;
  const unsigned n = frame->header.blocksize;
  // Full scale depends on the file's bit depth: 16 bits give 2^-15, so -32768 becomes -1.0.
  const float scale = std::ldexp(1.0f, 1 - static_cast<int>(frame->header.bits_per_sample));
  count->out.resize(static_cast<std::size_t>(n) * c);
  for (unsigned ch = 0; ch < c; ++ch) {
    // libFLAC delivers one array per channel; this interleaves them.
    for (unsigned i = 0; i < n; ++i) count->out[i * c + ch] = static_cast<float>(channels[ch][i]) * scale;
  }
  count->frames += n;
  keep(count->out.data());
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// libFLAC will not initialise without an error callback. Doing nothing here lets decoding carry on
// after a reported error.
void flac_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

std::size_t bare_flac(const std::filesystem::path& path) {
  std::unique_ptr<FLAC__StreamDecoder, void (*)(FLAC__StreamDecoder*)> dec(FLAC__stream_decoder_new(),
                                                                           &FLAC__stream_decoder_delete);
  FlacCount count;
  require(dec != nullptr && FLAC__stream_decoder_init_file(dec.get(), path.c_str(), &flac_write, nullptr,
                                                           &flac_error, &count) ==
                                FLAC__STREAM_DECODER_INIT_STATUS_OK,
          "FLAC decoder");
  require(FLAC__stream_decoder_process_until_end_of_stream(dec.get()), "FLAC decode");
  return count.frames;
}

std::size_t bare_vorbis(const std::filesystem::path& path) {
  OggVorbis_File vf;
  require(ov_fopen(path.c_str(), &vf) == 0, "Vorbis open");
  const int channels = ov_info(&vf, -1)->channels;
  // Room for the largest answer to the 4096-frame request below; the library may return fewer.
  std::vector<float> out(4096 * static_cast<std::size_t>(channels));
  std::size_t frames = 0;
  int link = 0;
  for (;;) {
    float** pcm = nullptr;
    const long n = ov_read_float(&vf, &pcm, 4096, &link);
    // A hole is a gap in the data, not the end, so reading goes on. Zero (the end) and the other
    // negative codes stop the loop.
    if (n == OV_HOLE) continue;
    if (n <= 0) break;
    for (long i = 0; i < n; ++i) {
      for (int c = 0; c < channels; ++c) out[static_cast<std::size_t>(i * channels + c)] = pcm[c][i];
    }
    frames += static_cast<std::size_t>(n);
    keep(out.data());
  }
  ov_clear(&vf);
  return frames;
}

std::size_t bare_mp3(const std::filesystem::path& path) {
  std::unique_ptr<mpg123_handle, void (*)(mpg123_handle*)> mh(mpg123_new(nullptr, nullptr), &mpg123_delete);
  require(mh != nullptr, "mpg123");
  // Forces float output, which the division by sizeof(float) at the end depends on.
  mpg123_param(mh.get(), MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET, 0.0);
  require(mpg123_open(mh.get(), path.c_str()) == MPG123_OK, "mpg123 open");
  std::size_t bytes = 0;
  int channels = 1;
  for (;;) {
    off_t number = 0;
    unsigned char* audio = nullptr;
    std::size_t n = 0;
    const int rc = mpg123_decode_frame(mh.get(), &number, &audio, &n);
    // Reported before the first audio and carries no samples. Fetching the format supplies the
    // channel count and lets decoding proceed.
    if (rc == MPG123_NEW_FORMAT) {
      long rate = 0;
      int encoding = 0;
      mpg123_getformat(mh.get(), &rate, &channels, &encoding);
      continue;
    }
    if (rc != MPG123_OK) break;
    keep(reinterpret_cast<const float*>(audio));
    bytes += n;
  }
  // Bytes to frames: a stereo frame set of 9216 bytes is 9216 / 4 / 2 = 1152.
  return bytes / sizeof(float) / static_cast<std::size_t>(channels);
}

}  // namespace

// The data size counts samples over all channels, two bytes each, and must fit the 32-bit size
// fields.
std::vector<std::uint8_t> make_wav(std::uint32_t rate, std::uint16_t channels,
                                   std::span<const std::int16_t> samples) {
  const auto data_size = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<std::uint8_t> out;
  put_tag(out, "RIFF");
  // The RIFF size leaves out its own 8 bytes of tag and size: 44 header bytes minus 8 is 36.
  put_u32(out, 36 + data_size);
  put_tag(out, "WAVE");
  put_tag(out, "fmt ");
  put_u32(out, 16);
  put_u16(out, 1);  // PCM
  put_u16(out, channels);
  put_u32(out, rate);
  // Bytes per second, then bytes per frame: 44100 Hz stereo gives 176400 and 4.
  put_u32(out, rate * channels * 2u);
  put_u16(out, static_cast<std::uint16_t>(channels * 2));
  put_u16(out, 16);
  put_tag(out, "data");
  put_u32(out, data_size);
  for (std::int16_t s : samples) put_u16(out, static_cast<std::uint16_t>(s));
  return out;
}

void encode_audio_file(const std::filesystem::path& path, EncodedFormat format, std::uint32_t rate,
                       int channels, std::span<const std::int16_t> samples) {
  switch (format) {
    case EncodedFormat::Flac: return encode_flac(path, rate, channels, samples);
    case EncodedFormat::OggVorbis: return encode_vorbis(path, rate, channels, samples);
    case EncodedFormat::Mp3: return encode_mp3(path, rate, channels, samples);
  }
}

// The extension alone decides, and case counts: ".FLAC" ends in the exception.
std::size_t bare_library_decode(const std::filesystem::path& path) {
  const std::string ext = path.extension().string();
  if (ext == ".flac") return bare_flac(path);
  if (ext == ".ogg") return bare_vorbis(path);
  if (ext == ".mp3") return bare_mp3(path);
  if (ext == ".wav") return bare_wav(path);
  throw std::runtime_error("no decoder for " + path.string());
}

// The amplitude is in sample units and must stay within 32767 to fit 16 bits. At 8000 Hz, a 2000
// Hz tone of amplitude 1000 runs 0, 1000, 0, -1000. Different frequencies left and right make the
// channels distinguishable.
std::vector<std::int16_t> stereo_tone(std::uint32_t rate, std::size_t frames, double left_hz,
                                      double right_hz, double amplitude) {
  const double two_pi = 2.0 * std::acos(-1.0);
  std::vector<std::int16_t> out(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    out[2 * i] = static_cast<std::int16_t>(std::lround(amplitude * std::sin(two_pi * left_hz * t)));
    out[2 * i + 1] = static_cast<std::int16_t>(std::lround(amplitude * std::sin(two_pi * right_hz * t)));
  }
  return out;
}

}  // namespace kovra::test
