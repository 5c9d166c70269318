/*
 * Tests how audio files are recognised and decoded, from raw bytes to interleaved float samples.
 * WAV files are put together in memory by small builders, fmt_body and chunk inside riff, while
 * Vorbis and MP3 files come from an encoder; decode_file then takes a file through open, probe,
 * decoder and packets and gathers the result in a Decoded. Format detection is also tested on bare
 * bytes. The last test checks the reads, peeks and seeks of BufferedSource against the file's own
 * bytes.
 */
#include "audio/codec_audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include "audio/buffered_source.h"
#include "support/audio/audio_writers.h"
#include "support/temp_game_dir.h"

namespace fs = std::filesystem;

namespace kovra {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the lowest byte first, as WAV fields need: 0xFFFE in two bytes becomes FE FF. The count
// may not exceed 8, since a 64-bit value cannot be shifted further.
void append(Bytes& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void append(Bytes& out, const char* text) {
  while (*text != 0) out.push_back(static_cast<std::uint8_t>(*text++));
}

// The size field counts the body alone, while a body of odd length gets a zero byte after it, as
// RIFF aligns chunks to two bytes. {1, 2, 3} gives size 3 and 12 bytes in all.
Bytes chunk(const char* id, const Bytes& body) {
  Bytes out;
  append(out, id);
  append(out, body.size(), 4);
  out.insert(out.end(), body.begin(), body.end());
  if (body.size() % 2 != 0) out.push_back(0);
  return out;
}

Bytes riff(const std::vector<Bytes>& chunks) {
  Bytes body;
  append(body, "WAVE");
  for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes out;
  append(out, "RIFF");
  append(out, body.size(), 4);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes fmt_body(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
  // Bytes per frame, with the bits rounded up to whole bytes: 2 channels of 24 bits give 6, and
  // one of 12 bits gives 2.
  const std::uint16_t align = static_cast<std::uint16_t>(channels * ((bits + 7) / 8));
  Bytes out;
  append(out, tag, 2);
  append(out, channels, 2);
  append(out, rate, 4);
  append(out, rate * align, 4);
  append(out, align, 2);
  append(out, bits, 2);
  return out;
}

// The extensible format: the real encoding in the first two bytes of the sub-format GUID.
Bytes extensible_fmt_body(std::uint16_t sub_tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
  Bytes out = fmt_body(0xFFFE, channels, rate, bits);
  // The extension's length: 2 bytes of valid bits, 4 of channel mask and 16 of GUID make 22.
  append(out, 22, 2);
  append(out, bits, 2);
  append(out, 3, 4);  // channel mask: front left and right
  append(out, sub_tag, 2);
  out.insert(out.end(), {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
  return out;
}

// The little-endian bytes of floating-point values.
template <typename T>
Bytes le_bytes(const std::vector<T>& values) {
  Bytes out;
  for (T v : values) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof v);
    append(out, bits, sizeof v);
  }
  return out;
}

// The outcome of decode_file. The rate and channel count are those of the last decoded buffer and
// stay 0 when nothing was decoded.
struct Decoded {
  std::optional<std::string> error;  // from the probe or the decoder
  std::uint32_t rate = 0;
  std::uint32_t channels = 0;
  std::vector<float> samples;
};

Decoded failed(std::string text) {
  Decoded d;
  d.error = std::move(text);
  return d;
}

// Everything the facility makes of a file: the probe, the decoder, every packet.
Decoded decode_file(const fs::path& path, std::optional<std::string> hint) {
  Decoded out;
  auto file = FileByteSource::open(path);
  if (!file) return failed(file.error().text);
  auto container = codec_audio_facility()->probe(std::move(*file), std::move(hint));
  if (!container) return failed(container.error().text);
  const auto tracks = (*container)->tracks();
  if (tracks.empty() || !tracks[0].has_codec) return failed("no audio track");
  auto decoder = (*container)->make_decoder(tracks[0].id);
  if (!decoder) return failed(decoder.error().text);
  // A packet error ends the loop without being reported, since the end of the file arrives the
  // same way. A packet that fails to decode is skipped. Damage met after the decoder is made
  // therefore shows as missing samples and not in error.
  for (;;) {
    auto packet = (*container)->next_packet();
    if (!packet) break;
    auto decoded = (*decoder)->decode(**packet);
    if (!decoded) continue;
    for (const DecodedAudio& buffer : *decoded) {
      out.rate = buffer.sample_rate;
      out.channels = buffer.channels;
      out.samples.insert(out.samples.end(), buffer.samples.begin(), buffer.samples.end());
    }
  }
  return out;
}

TEST(WavReader, DecodesEveryLayoutToTheSameFloats) {
  struct Case {
    const char* what;
    Bytes file;
    std::vector<float> expected;
    std::uint32_t channels = 2;
  };
  // Little-endian 16-bit samples: -32768, 32767, 16384 and 0. Divided by 32768 they give
  // s16_values.
  const Bytes s16 = {0x00, 0x80, 0xFF, 0x7F, 0x00, 0x40, 0x00, 0x00};
  const std::vector<float> s16_values = {-1.0f, 32767 / 32768.0f, 0.5f, 0.0f};
  // Integers are divided by half their range, so the lowest value is exactly -1 and the highest
  // stays just below 1. 8-bit samples are unsigned and centred on 128, so 192 gives (192 - 128) /
  // 128 = 0.5. Floats pass through unclamped, as -2.0 shows.
  const std::vector<Case> cases = {
      {"8-bit unsigned", riff({chunk("fmt ", fmt_body(1, 2, 8000, 8)), chunk("data", {0, 255, 192, 128})}),
       {-1.0f, 127 / 128.0f, 0.5f, 0.0f}},
      {"16-bit", riff({chunk("fmt ", fmt_body(1, 2, 8000, 16)), chunk("data", s16)}), s16_values},
      {"24-bit", riff({chunk("fmt ", fmt_body(1, 2, 8000, 24)), chunk("data", {0, 0, 0x80, 0xFF, 0xFF, 0x7F, 0, 0, 0x40, 1, 0, 0})}),
       {-1.0f, 8388607 / 8388608.0f, 0.5f, 1 / 8388608.0f}},
      {"32-bit", riff({chunk("fmt ", fmt_body(1, 2, 8000, 32)), chunk("data", {0, 0, 0, 0x80, 0, 0, 0, 0x40})}), {-1.0f, 0.5f}},
      {"32-bit float", riff({chunk("fmt ", fmt_body(3, 2, 8000, 32)), chunk("data", le_bytes<float>({0.25f, -0.75f}))}), {0.25f, -0.75f}},
      {"64-bit float", riff({chunk("fmt ", fmt_body(3, 2, 8000, 64)), chunk("data", le_bytes<double>({0.125, -2.0}))}), {0.125f, -2.0f}},
      {"extensible 16-bit", riff({chunk("fmt ", extensible_fmt_body(1, 2, 8000, 16)), chunk("data", s16)}), s16_values},
      {"mono", riff({chunk("fmt ", fmt_body(1, 1, 8000, 16)), chunk("data", s16)}), s16_values, 1},
      {"chunks before and between, one of odd size",
       riff({chunk("LIST", {1, 2, 3}), chunk("fmt ", fmt_body(1, 2, 8000, 16)), chunk("fact", {9, 9, 9, 9}), chunk("data", s16)}),
       s16_values},
      {"a partial last frame is dropped", riff({chunk("fmt ", fmt_body(1, 2, 8000, 16)), chunk("data", {0, 0x40, 0, 0xC0, 1, 2})}),
       {0.5f, -0.5f}},
      {"data declared longer than the file", [&] {
         Bytes f = riff({chunk("fmt ", fmt_body(1, 2, 8000, 16)), chunk("data", s16)});
         // Changes the lowest byte of the data chunk's size from 8 to 255. With eight bytes left
         // in the file, the reader has to stop at them.
         f[f.size() - s16.size() - 4] = 0xFF;
         return f;
       }(), s16_values},
  };
  test::TempGameDir dir;
  for (const Case& c : cases) {
    const Decoded d = decode_file(dir.write("t.wav", c.file), "wav");
    ASSERT_FALSE(d.error) << c.what << ": " << *d.error;
    EXPECT_EQ(d.samples, c.expected) << c.what;
    EXPECT_EQ(d.rate, 8000u) << c.what;
    EXPECT_EQ(d.channels, c.channels) << c.what;
  }
}

TEST(WavReader, RefusesWhatItCannotRead) {
  struct Case {
    const char* what;
    Bytes file;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"data before the format", riff({chunk("data", {0, 0}), chunk("fmt ", fmt_body(1, 1, 8000, 16))}), "WAV data before its format"},
      {"no data", riff({chunk("fmt ", fmt_body(1, 1, 8000, 16))}), "WAV file without data"},
      {"short format chunk", riff({chunk("fmt ", {1, 0, 1, 0}), chunk("data", {0, 0})}), "WAV format chunk too short"},
      {"ADPCM", riff({chunk("fmt ", fmt_body(2, 2, 8000, 4)), chunk("data", {0, 0})}),
       "unsupported WAV encoding (format 0x0002, 2 channels, 4 bits)"},
      {"12-bit integers", riff({chunk("fmt ", fmt_body(1, 1, 8000, 12)), chunk("data", {0, 0})}),
       "unsupported WAV encoding (format 0x0001, 1 channels, 12 bits)"},
      {"no channels", riff({chunk("fmt ", fmt_body(1, 0, 8000, 16)), chunk("data", {0, 0})}),
       "unsupported WAV encoding (format 0x0001, 0 channels, 16 bits)"},
      {"more channels than any layout", riff({chunk("fmt ", fmt_body(1, 65, 8000, 16)), chunk("data", {0, 0})}),
       "unsupported WAV encoding (format 0x0001, 65 channels, 16 bits)"},
  };
  test::TempGameDir dir;
  for (const Case& c : cases) {
    const Decoded d = decode_file(dir.write("t.wav", c.file), "wav");
    // An optional without a value never equals a text, so a file that decodes after all fails here
    // too.
    EXPECT_EQ(d.error, c.error) << c.what;
  }
}

TEST(AudioFormatProbe, TheBytesDecideAndTheExtensionOnlyWhenTheyShowNothing) {
  // The second header starts at byte 417, where the first frame ends, and confirms the first. The
  // cases below cut the data at 420, which keeps only three bytes of that header and is refused,
  // and at 417, where the frame ends the file and is accepted.
  const Bytes mpeg = [] {
    Bytes b = {0xFF, 0xFB, 0x90, 0x00};  // MPEG-1 layer III, 128 kbit/s, 44.1 kHz: 417 bytes a frame
    b.resize(417);
    b.insert(b.end(), {0xFF, 0xFB, 0x90, 0x00});
    b.resize(900);
    return b;
  }();
  const Bytes id3 = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 20};
  struct Case {
    const char* what;
    Bytes head;
    Bytes after_id3;
    std::optional<std::string> hint;
    std::optional<AudioFormat> expected;
  };
  // A known signature beats the hint, and RIFF without WAVE is refused even when the name says
  // wav. Among these cases only an mp3 hint turns unrecognised bytes into a format. After an ID3
  // tag the bytes behind it decide between FLAC and MP3.
  const std::vector<Case> cases = {
      {"RIFF WAVE", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, {}, "mp3", AudioFormat::Wav},
      {"RIFF without WAVE", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, {}, "wav", std::nullopt},
      {"FLAC", {'f', 'L', 'a', 'C'}, {}, "ogg", AudioFormat::Flac},
      {"Ogg", {'O', 'g', 'g', 'S'}, {}, std::nullopt, AudioFormat::OggVorbis},
      {"ID3 then FLAC", id3, {'f', 'L', 'a', 'C'}, "mp3", AudioFormat::Flac},
      {"ID3 then anything", id3, {0xFF, 0xFB}, std::nullopt, AudioFormat::Mp3},
      {"two MPEG frames, whatever the name", mpeg, {}, "ogg", AudioFormat::Mp3},
      {"a lone MPEG header followed by junk", Bytes(mpeg.begin(), mpeg.begin() + 420), {}, "wav", std::nullopt},
      {"one MPEG frame that ends the file", Bytes(mpeg.begin(), mpeg.begin() + 417), {}, std::nullopt, AudioFormat::Mp3},
      {"junk named mp3 is left to the MP3 decoder's search", {1, 2, 3}, {}, "mp3", AudioFormat::Mp3},
      {"junk named ogg", {1, 2, 3}, {}, "ogg", std::nullopt},
      {"nothing at all", {}, {}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(detect_audio_format(c.head, c.after_id3, c.hint), c.expected) << c.what;
}

// What a 440 Hz tone contributes to a channel of interleaved samples (a single DFT bin).
double tone_level(const std::vector<float>& samples, std::size_t channel, std::size_t channels, double hz, double rate) {
  std::complex<double> sum = 0;
  const std::size_t n = samples.size() / channels;
  // Each sample is multiplied by a unit vector rotating at hz, so only a tone of that frequency
  // adds up. A sine of amplitude A sums to A * n / 2, which the factor 2 / n below turns back into
  // A.
  for (std::size_t i = 0; i < n; ++i) sum += static_cast<double>(samples[i * channels + channel]) * std::polar(1.0, -2.0 * std::acos(-1.0) * hz * static_cast<double>(i) / rate);
  return 2.0 * std::abs(sum) / static_cast<double>(n);
}

// A 5.1 Vorbis file stores centre second and right third; the facility hands out front left and
// right first, as the other formats do, so the decode thread's first two channels are the fronts.
TEST(VorbisChannels, FrontLeftAndRightComeFirst) {
  constexpr std::uint32_t RATE = 22050;
  const double hz[6] = {440, 550, 660, 0, 0, 0};  // Vorbis order: left, centre, right, rears, LFE
  std::vector<std::int16_t> pcm(RATE * 6);
  for (std::size_t i = 0; i < RATE; ++i) {
    // A peak of 8000 is 8000 / 32768 = 0.244 after decoding, hence the 0.2 limit below. One second
    // holds whole cycles of the three tones, so none leaks into the measurement of another.
    for (int c = 0; c < 3; ++c) pcm[i * 6 + c] = static_cast<std::int16_t>(std::lround(8000 * std::sin(2 * std::acos(-1.0) * hz[c] * i / RATE)));
  }
  test::TempGameDir dir;
  const fs::path path = dir.path() / "t.ogg";
  test::encode_audio_file(path, test::EncodedFormat::OggVorbis, RATE, 6, pcm);
  const Decoded d = decode_file(path, "ogg");
  ASSERT_FALSE(d.error) << *d.error;
  ASSERT_EQ(d.channels, 6u);
  EXPECT_GT(tone_level(d.samples, 0, 6, 440, RATE), 0.2);
  EXPECT_GT(tone_level(d.samples, 1, 6, 660, RATE), 0.2);
  EXPECT_GT(tone_level(d.samples, 2, 6, 550, RATE), 0.2);
  EXPECT_LT(tone_level(d.samples, 1, 6, 550, RATE), 0.02);
}

// A file whose name says Ogg but whose bytes are MP3 decodes as MP3, frame for frame.
TEST(AudioFormatProbe, ContentWinsOverTheExtension) {
  test::TempGameDir dir;
  const fs::path mp3 = dir.path() / "t.mp3";
  test::encode_audio_file(mp3, test::EncodedFormat::Mp3, 44100, 2, test::stereo_tone(44100, 4410, 440, 660, 8000));
  const fs::path misnamed = dir.write("t.ogg", test::read_file_bytes(mp3));
  const Decoded d = decode_file(misnamed, "ogg");
  ASSERT_FALSE(d.error) << *d.error;
  // Compares frame counts, with two samples to a frame. MP3 works in blocks of 1152 frames, so the
  // count may differ from the 4410 put in and is taken from bare_library_decode.
  EXPECT_EQ(d.samples.size() / 2, test::bare_library_decode(mp3));
}

TEST(AudioFormatProbe, AnOggStreamThatIsNotVorbisHasNoAudioTrack) {
  // One Ogg page whose packet is not a Vorbis header.
  Bytes page = {'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 8};
  for (int i = 0; i < 8; ++i) page.push_back(static_cast<std::uint8_t>('A' + i));
  test::TempGameDir dir;
  EXPECT_EQ(decode_file(dir.write("t.ogg", page), "ogg").error, "no audio track");
}

// Reads, peeks and seeks over a file larger than the buffer, against the file's own bytes.
TEST(BufferedSource, ReadsPeeksAndSeeksLikeTheFile) {
  Bytes bytes(200000);
  // The pattern repeats every 251 bytes, a prime, so data misplaced by a power of two does not
  // match.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 % 251);
  test::TempGameDir dir;
  auto file = FileByteSource::open(dir.write("b.bin", bytes));
  ASSERT_TRUE(file);
  BufferedSource in(std::move(*file));
  // Here at is where the caller expects the position to be. A read past the end has to come back
  // short, with min(n, size - at) bytes, and leave the position just behind them.
  auto expect_read = [&](std::size_t n, std::size_t at) {
    Bytes got(n);
    ASSERT_EQ(in.read(got), std::min(n, bytes.size() - at)) << at;
    got.resize(std::min(n, bytes.size() - at));
    EXPECT_EQ(got, Bytes(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + got.size()))) << at;
    EXPECT_EQ(in.position(), at + got.size());
  };
  expect_read(10, 0);
  const auto peeked = in.peek(5);
  EXPECT_EQ(Bytes(peeked.begin(), peeked.end()), Bytes(bytes.begin() + 10, bytes.begin() + 15));
  // Reading ended at 10 and the peek moved nothing, so four back is 6.
  EXPECT_EQ(in.seek(SeekFrom::Current, -4), 6u);  // inside the buffer
  expect_read(100, 6);
  EXPECT_EQ(in.seek(SeekFrom::Start, 150000), 150000u);  // beyond it
  // Only 50000 bytes are left, so the read comes back short.
  expect_read(70000, 150000);                                // longer than the buffer, up to the end
  EXPECT_EQ(in.seek(SeekFrom::End, -1), bytes.size() - 1);
  expect_read(1, bytes.size() - 1);
  // The position is 200000, so this aims at -1.
  EXPECT_EQ(in.seek(SeekFrom::Current, -static_cast<std::int64_t>(bytes.size()) - 1), std::nullopt);
  EXPECT_EQ(in.take_error()->text, "seek before start");
  EXPECT_EQ(in.position(), bytes.size());  // nothing moved
  EXPECT_EQ(in.take_error(), std::nullopt);
}

}  // namespace
}  // namespace kovra
