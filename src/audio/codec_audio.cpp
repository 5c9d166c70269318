#include "audio/codec_audio.h"

#include <array>
#include <cstring>
#include <vector>

#include "audio/codec_container.h"

namespace kovra {
namespace {

/// Enough of the start of a file for the magic numbers and two MPEG audio frame headers (the
/// longest frame is 2881 bytes).
constexpr std::size_t PROBE_BYTES = 4096;

bool starts_with(std::span<const std::uint8_t> bytes, const char* magic, std::size_t at = 0) {
  const std::size_t n = std::strlen(magic);
  return bytes.size() >= at + n && std::memcmp(bytes.data() + at, magic, n) == 0;
}

struct MpegHeader {
  unsigned version;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  unsigned layer;    // 3 layer I, 2 layer II, 1 layer III
  unsigned rate_index;
  std::size_t frame_bytes;
};

// The MPEG audio frame header at p (4 bytes), or none when the bytes are not one. Free-format
// frames, whose length the header does not give, are not recognised.
std::optional<MpegHeader> mpeg_header(const std::uint8_t* p) {
  static constexpr std::uint16_t KBPS[5][14] = {
      {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 layer I
      {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 layer II
      {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 layer III
      {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2 layer I
      {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2 layers II, III
  };
  static constexpr std::uint32_t MPEG1_RATES[3] = {44100, 48000, 32000};
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return std::nullopt;
  const unsigned version = (p[1] >> 3) & 3u;
  const unsigned layer = (p[1] >> 1) & 3u;
  const unsigned bitrate_index = p[2] >> 4;
  const unsigned rate_index = (p[2] >> 2) & 3u;
  if (version == 1 || layer == 0 || bitrate_index == 0 || bitrate_index == 15 || rate_index == 3) return std::nullopt;
  const bool mpeg1 = version == 3;
  const unsigned table = mpeg1 ? 3 - layer : (layer == 3 ? 3 : 4);
  const std::uint32_t bps = KBPS[table][bitrate_index - 1] * 1000u;
  const std::uint32_t rate = MPEG1_RATES[rate_index] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
  const unsigned padding = (p[2] >> 1) & 1u;
  std::size_t bytes = 0;
  if (layer == 3) {
    bytes = (12 * bps / rate + padding) * 4;
  } else {
    bytes = (layer == 1 && !mpeg1 ? 72 : 144) * bps / rate + padding;
  }
  return MpegHeader{version, layer, rate_index, bytes};
}

// A frame header at the start, followed by another of the same stream where the first ends (or by
// the end of the bytes at hand).
bool starts_with_mpeg_audio(std::span<const std::uint8_t> head) {
  if (head.size() < 4) return false;
  const auto first = mpeg_header(head.data());
  if (!first) return false;
  const std::size_t next = first->frame_bytes;
  if (next + 4 > head.size()) return next >= head.size();
  const auto second = mpeg_header(head.data() + next);
  return second && second->version == first->version && second->layer == first->layer &&
         second->rate_index == first->rate_index;
}

// The length of the ID3v2 tag at the start of head (header, body and footer).
std::optional<std::uint64_t> id3_tag_length(std::span<const std::uint8_t> head) {
  if (!starts_with(head, "ID3") || head.size() < 10) return std::nullopt;
  std::uint64_t body = 0;
  for (int i = 6; i < 10; ++i) body = body << 7 | (head[static_cast<std::size_t>(i)] & 0x7Fu);
  return 10 + body + ((head[5] & 0x10) != 0 ? 10 : 0);
}

class CodecFacility final : public AudioFacility {
 public:
  Result<std::unique_ptr<AudioContainer>, AudioError> probe(
      std::unique_ptr<ByteSource> source, std::optional<std::string> extension_hint) const override {
    auto input = std::make_unique<BufferedSource>(std::move(source));
    const auto peeked = input->peek(PROBE_BYTES);
    const std::vector<std::uint8_t> head(peeked.begin(), peeked.end());
    std::array<std::uint8_t, 4> after_id3{};
    std::size_t after_id3_size = 0;
    if (const auto tag = id3_tag_length(head)) {
      if (input->seek(SeekFrom::Start, static_cast<std::int64_t>(*tag))) {
        const auto next = input->peek(after_id3.size());
        after_id3_size = next.size();
        std::memcpy(after_id3.data(), next.data(), next.size());
      }
      if (!input->seek(SeekFrom::Start, 0)) return Err{io_error(*input)};
    }
    if (auto err = input->take_error()) return Err{AudioError{AudioErrorKind::Io, err->kind, std::move(err->text)}};
    const auto format = detect_audio_format(head, {after_id3.data(), after_id3_size}, extension_hint);
    if (!format) return Err{other_audio_error("unrecognised audio format")};
    switch (*format) {
      case AudioFormat::Wav: return open_wav_container(std::move(input));
      case AudioFormat::Flac: return open_flac_container(std::move(input));
      case AudioFormat::OggVorbis: return open_vorbis_container(std::move(input));
      case AudioFormat::Mp3: return open_mp3_container(std::move(input));
    }
    return Err{other_audio_error("unrecognised audio format")};
  }

 private:
  static AudioError io_error(BufferedSource& input) {
    auto err = input.take_error().value_or(SourceError{SourceErrorKind::Other, "seek failed"});
    return {AudioErrorKind::Io, err.kind, std::move(err.text)};
  }
};

}  // namespace

std::optional<AudioFormat> detect_audio_format(std::span<const std::uint8_t> head,
                                               std::span<const std::uint8_t> after_id3,
                                               const std::optional<std::string>& extension_hint) {
  if (starts_with(head, "RIFF") && starts_with(head, "WAVE", 8)) return AudioFormat::Wav;
  if (starts_with(head, "fLaC")) return AudioFormat::Flac;
  if (starts_with(head, "OggS")) return AudioFormat::OggVorbis;
  if (id3_tag_length(head)) return starts_with(after_id3, "fLaC") ? AudioFormat::Flac : AudioFormat::Mp3;
  if (starts_with_mpeg_audio(head)) return AudioFormat::Mp3;
  // MPEG audio may begin with stray bytes before its first frame, which the decoder skips.
  if (extension_hint == "mp3") return AudioFormat::Mp3;
  return std::nullopt;
}

std::shared_ptr<const AudioFacility> codec_audio_facility() {
  static const std::shared_ptr<const AudioFacility> facility = std::make_shared<CodecFacility>();
  return facility;
}

}  // namespace kovra
