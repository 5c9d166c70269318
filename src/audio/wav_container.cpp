// The engine's own WAV reader: a RIFF/WAVE file with integer PCM of 8, 16, 24 or 32 bits or IEEE
// floats of 32 or 64 bits (plain or in the extensible format), read in units of
// DECODE_BLOCK_FRAMES frames (fewer when they do not fit the source's buffer).
#include <bit>
#include <cstring>

#include <fmt/format.h>

#include "audio/codec_container.h"

namespace kovra {
namespace {

enum class WavSample { U8, S16, S24, S32, F32, F64 };

constexpr std::uint16_t TAG_PCM = 1;
constexpr std::uint16_t TAG_FLOAT = 3;
constexpr std::uint16_t TAG_EXTENSIBLE = 0xFFFE;
/// More channels than any speaker layout has; the limit bounds the unit buffer.
constexpr std::uint16_t MAX_CHANNELS = 64;

std::uint16_t u16_at(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32_at(const std::uint8_t* p) { return u16_at(p) | static_cast<std::uint32_t>(u16_at(p + 2)) << 16; }

struct WavFormat {
  std::uint16_t tag = 0;
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::uint16_t block_align = 0;
  std::uint16_t bits = 0;
};

// The sample layout of a format, or none when this reader does not decode it.
std::optional<WavSample> sample_of(const WavFormat& f) {
  const unsigned bytes = (f.bits + 7u) / 8u;
  if (f.channels == 0 || f.channels > MAX_CHANNELS || f.block_align != f.channels * bytes) return std::nullopt;
  if (f.tag == TAG_PCM) {
    switch (f.bits) {
      case 8: return WavSample::U8;
      case 16: return WavSample::S16;
      case 24: return WavSample::S24;
      case 32: return WavSample::S32;
      default: return std::nullopt;
    }
  }
  if (f.tag == TAG_FLOAT && f.bits == 32) return WavSample::F32;
  if (f.tag == TAG_FLOAT && f.bits == 64) return WavSample::F64;
  return std::nullopt;
}

template <WavSample KIND>
float sample_value(const std::uint8_t* p) {
  if constexpr (KIND == WavSample::U8) {
    return static_cast<float>(static_cast<int>(*p) - 128) / 128.0f;
  } else if constexpr (KIND == WavSample::S16) {
    std::int16_t v = static_cast<std::int16_t>(u16_at(p));
    // On a little-endian machine a plain load, which the compiler turns into vector code.
    if constexpr (std::endian::native == std::endian::little) std::memcpy(&v, p, sizeof v);
    return static_cast<float>(v) / 32768.0f;
  } else if constexpr (KIND == WavSample::S24) {
    const auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 |
                                             static_cast<std::uint32_t>(p[1]) << 16 |
                                             static_cast<std::uint32_t>(p[2]) << 24) >> 8;
    return static_cast<float>(v) / 8388608.0f;
  } else if constexpr (KIND == WavSample::S32) {
    return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(u32_at(p))) / 2147483648.0);
  } else if constexpr (KIND == WavSample::F32) {
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
  } else {
    double v;
    std::memcpy(&v, p, sizeof v);
    return static_cast<float>(v);
  }
}

template <WavSample KIND, std::size_t WIDTH>
void convert_samples(const std::uint8_t* in, std::span<float> out) {
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = sample_value<KIND>(in + i * WIDTH);
}

// One loop per layout, with the sample width fixed, so that the per-sample work has no branch.
void convert_samples(WavSample kind, const std::uint8_t* in, std::span<float> out) {
  switch (kind) {
    case WavSample::U8: return convert_samples<WavSample::U8, 1>(in, out);
    case WavSample::S16: return convert_samples<WavSample::S16, 2>(in, out);
    case WavSample::S24: return convert_samples<WavSample::S24, 3>(in, out);
    case WavSample::S32: return convert_samples<WavSample::S32, 4>(in, out);
    case WavSample::F32: return convert_samples<WavSample::F32, 4>(in, out);
    case WavSample::F64: return convert_samples<WavSample::F64, 8>(in, out);
  }
}

class WavContainer final : public UnitContainer {
 public:
  using UnitContainer::UnitContainer;

  // Reads the chunks up to the start of the data; the error for a file that is not a WAV file.
  std::optional<AudioError> open() {
    std::uint8_t riff[12];
    if (auto err = read_all(riff)) return err;
    std::optional<WavFormat> format;
    for (;;) {
      std::uint8_t chunk[8];
      if (auto err = read_all(chunk)) {
        return err->io_kind == SourceErrorKind::UnexpectedEof && err->kind == AudioErrorKind::Io
                   ? other_audio_error("WAV file without data")
                   : *err;
      }
      const std::uint32_t size = u32_at(chunk + 4);
      if (std::memcmp(chunk, "data", 4) == 0) {
        if (!format) return other_audio_error("WAV data before its format");
        start(*format, size);
        return std::nullopt;
      }
      std::uint64_t skip = size + (size & 1u);
      if (std::memcmp(chunk, "fmt ", 4) == 0) {
        if (size < 16) return other_audio_error("WAV format chunk too short");
        std::uint8_t fmt[40] = {};
        const std::size_t n = size < sizeof fmt ? size : sizeof fmt;
        if (auto err = read_all({fmt, n})) return err;
        format = parse_format(fmt, n);
        skip -= n;
      }
      if (skip > 0 && !input().seek(SeekFrom::Current, static_cast<std::int64_t>(skip))) {
        return io_error_or(other_audio_error("WAV chunk cannot be skipped"));
      }
    }
  }

 protected:
  std::optional<AudioError> read_unit(DecodedAudio& out) override {
    const std::size_t frame = format_.block_align;
    // The samples are converted where they lie in the source's buffer.
    const std::uint64_t want = std::min<std::uint64_t>(remaining_, DECODE_BLOCK_FRAMES * frame);
    const auto raw = input().peek(static_cast<std::size_t>(want));
    if (auto err = input().take_error()) return AudioError{AudioErrorKind::Io, err->kind, std::move(err->text)};
    const std::size_t frames = raw.size() / frame;
    if (frames == 0) return end_of_data();  // a partial last frame is dropped
    out.sample_rate = format_.rate;
    out.channels = format_.channels;
    out.samples.resize(frames * format_.channels);
    convert_samples(sample_, raw.data(), out.samples);
    remaining_ -= frames * frame;
    if (!input().seek(SeekFrom::Current, static_cast<std::int64_t>(frames * frame))) {
      return io_error_or(other_audio_error("read error"));
    }
    return std::nullopt;
  }

 private:
  std::optional<AudioError> read_all(std::span<std::uint8_t> out) {
    const auto got = input().read(out);
    if (!got) return io_error_or(other_audio_error("read error"));
    if (*got < out.size()) return AudioError{AudioErrorKind::Io, SourceErrorKind::UnexpectedEof, "unexpected end of file"};
    return std::nullopt;
  }

  static WavFormat parse_format(const std::uint8_t* p, std::size_t n) {
    WavFormat f{u16_at(p), u16_at(p + 2), u32_at(p + 4), u16_at(p + 12), u16_at(p + 14)};
    // The extensible format names the real encoding in the first two bytes of its sub-format.
    if (f.tag == TAG_EXTENSIBLE && n >= 40 && u16_at(p + 16) >= 22) f.tag = u16_at(p + 24);
    return f;
  }

  void start(const WavFormat& format, std::uint32_t data_size) {
    format_ = format;
    remaining_ = data_size;
    if (const auto sample = sample_of(format)) {
      sample_ = *sample;
    } else {
      decoder_error_ = other_audio_error(fmt::format("unsupported WAV encoding (format {:#06x}, {} channels, {} bits)",
                                                     format.tag, format.channels, format.bits));
    }
  }

  WavFormat format_;
  WavSample sample_ = WavSample::S16;
  std::uint64_t remaining_ = 0;  // data bytes not read yet; the data also ends with the file
};

}  // namespace

Result<std::unique_ptr<AudioContainer>, AudioError> open_wav_container(std::unique_ptr<BufferedSource> input) {
  return open_container<WavContainer>(std::move(input));
}

}  // namespace kovra
