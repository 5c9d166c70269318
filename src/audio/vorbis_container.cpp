// Ogg Vorbis through libvorbisfile: one unit is what one ov_read_float call gives, at most
// DECODE_BLOCK_FRAMES frames and never more than one Vorbis packet's output.
#include <vorbis/vorbisfile.h>

#include <array>
#include <cerrno>

#include <fmt/format.h>

#include "audio/codec_container.h"

namespace kovra {
namespace {

std::string vorbis_error_text(int code) {
  switch (code) {
    case OV_EREAD: return "Vorbis: read error";
    case OV_EFAULT: return "Vorbis: internal fault";
    case OV_EIMPL: return "Vorbis: unsupported feature";
    case OV_EINVAL: return "Vorbis: invalid argument";
    case OV_ENOTVORBIS: return "Vorbis: not Vorbis data";
    case OV_EBADHEADER: return "Vorbis: invalid header";
    case OV_EVERSION: return "Vorbis: unsupported version";
    case OV_ENOTAUDIO: return "Vorbis: not audio";
    case OV_EBADPACKET: return "Vorbis: invalid packet";
    case OV_EBADLINK: return "Vorbis: invalid stream link";
    case OV_ENOSEEK: return "Vorbis: stream not seekable";
    case OV_HOLE: return "Vorbis: gap in the data";
    default: return fmt::format("Vorbis: error {}", code);
  }
}

// Where Vorbis channel i goes in the WAV order (front left, front right, centre, LFE, rear, side)
// that the other formats use, so the first two channels are always front left and right.
constexpr std::size_t MAX_MAPPED = 8;
constexpr std::array<std::array<std::uint8_t, MAX_MAPPED>, MAX_MAPPED + 1> VORBIS_TO_WAV = {{
    {},
    {0},
    {0, 1},
    {0, 2, 1},
    {0, 1, 2, 3},
    {0, 2, 1, 3, 4},
    {0, 2, 1, 4, 5, 3},
    {0, 2, 1, 5, 6, 4, 3},
    {0, 2, 1, 6, 7, 4, 5, 3},
}};

class VorbisContainer final : public UnitContainer {
 public:
  using UnitContainer::UnitContainer;
  ~VorbisContainer() override {
    if (opened_) ov_clear(&file_);
  }
  VorbisContainer(const VorbisContainer&) = delete;
  VorbisContainer& operator=(const VorbisContainer&) = delete;

  // An Ogg stream that is not Vorbis gives a container without a decodable track.
  std::optional<AudioError> open() {
    const ov_callbacks callbacks{&read_callback, input().seekable() ? &seek_callback : nullptr, nullptr,
                                 &tell_callback};
    const int rc = ov_open_callbacks(this, &file_, nullptr, 0, callbacks);
    opened_ = rc == 0;
    if (rc == OV_ENOTVORBIS) drop_codec();
    if (opened_ || rc == OV_ENOTVORBIS) return std::nullopt;
    return io_error_or(other_audio_error(vorbis_error_text(rc)));
  }

 protected:
  std::optional<AudioError> read_unit(DecodedAudio& out) override {
    float** pcm = nullptr;
    int link = 0;
    const long n = ov_read_float(&file_, &pcm, static_cast<int>(DECODE_BLOCK_FRAMES), &link);
    if (n == 0) return end_of_data();
    if (n == OV_HOLE) return decode_audio_error(vorbis_error_text(OV_HOLE));
    if (n < 0) return io_error_or(other_audio_error(vorbis_error_text(static_cast<int>(n))));
    const vorbis_info* info = ov_info(&file_, link);
    const auto c = static_cast<std::size_t>(info->channels > 0 ? info->channels : 0);
    const auto frames = static_cast<std::size_t>(n);
    out.sample_rate = info->rate > 0 ? static_cast<std::uint32_t>(info->rate) : 0;
    out.channels = static_cast<std::uint32_t>(c);
    out.samples.resize(frames * c);
    for (std::size_t ch = 0; ch < c; ++ch) {
      const float* in = pcm[ch];
      float* dst = out.samples.data() + (c <= MAX_MAPPED ? VORBIS_TO_WAV[c][ch] : ch);
      for (std::size_t i = 0; i < frames; ++i) dst[i * c] = in[i];
    }
    return std::nullopt;
  }

 private:
  // libvorbisfile tells a failed read from the end by errno.
  static size_t read_callback(void* ptr, size_t size, size_t count, void* user) {
    const auto got = static_cast<VorbisContainer*>(user)->input().read({static_cast<std::uint8_t*>(ptr), size * count});
    if (!got) {
      errno = EIO;
      return 0;
    }
    errno = 0;
    return *got / size;
  }

  static int seek_callback(void* user, ogg_int64_t offset, int whence) {
    return static_cast<VorbisContainer*>(user)->input().seek_c(offset, whence) ? 0 : -1;
  }

  static long tell_callback(void* user) {
    return static_cast<long>(static_cast<VorbisContainer*>(user)->input().position());
  }

  OggVorbis_File file_{};
  bool opened_ = false;
};

}  // namespace

Result<std::unique_ptr<AudioContainer>, AudioError> open_vorbis_container(std::unique_ptr<BufferedSource> input) {
  return open_container<VorbisContainer>(std::move(input));
}

}  // namespace kovra
