// FLAC through libFLAC's stream decoder: one unit is one FLAC frame.
#include <FLAC/stream_decoder.h>

#include <cmath>

#include "audio/codec_container.h"

namespace kovra {
namespace {

std::string flac_state_text(const FLAC__StreamDecoder* decoder) {
  return std::string("FLAC: ") + FLAC__StreamDecoderStateString[FLAC__stream_decoder_get_state(decoder)];
}

class FlacContainer final : public UnitContainer {
 public:
  using UnitContainer::UnitContainer;
  ~FlacContainer() override {
    if (decoder_ != nullptr) FLAC__stream_decoder_delete(decoder_);
  }
  FlacContainer(const FlacContainer&) = delete;
  FlacContainer& operator=(const FlacContainer&) = delete;

  std::optional<AudioError> open() {
    decoder_ = FLAC__stream_decoder_new();
    if (decoder_ == nullptr) return other_audio_error("out of memory");
    const auto rc = FLAC__stream_decoder_init_stream(decoder_, &read_callback, nullptr, nullptr, nullptr, nullptr,
                                                     &write_callback, nullptr, &error_callback, this);
    if (rc != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
      return other_audio_error(std::string("FLAC: ") + FLAC__StreamDecoderInitStatusString[rc]);
    }
    if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder_)) {
      return io_error_or(other_audio_error(flac_state_text(decoder_)));
    }
    return std::nullopt;
  }

 protected:
  // Steps the decoder until it has written a frame (or met a damaged one), or the data ends.
  std::optional<AudioError> read_unit(DecodedAudio& out) override {
    out_ = &out;
    written_ = false;
    damaged_ = false;
    for (;;) {
      const bool ok = FLAC__stream_decoder_process_single(decoder_);
      if (!ok) return io_error_or(other_audio_error(flac_state_text(decoder_)));
      if (damaged_) return decode_audio_error("FLAC: damaged frame");
      if (written_) return std::nullopt;
      switch (FLAC__stream_decoder_get_state(decoder_)) {
        case FLAC__STREAM_DECODER_END_OF_STREAM: return end_of_data();
        case FLAC__STREAM_DECODER_ABORTED: return io_error_or(other_audio_error(flac_state_text(decoder_)));
        default: break;  // a metadata block, or a header skipped while searching for a frame
      }
    }
  }

 private:
  static FLAC__StreamDecoderReadStatus read_callback(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                                     size_t* bytes, void* user) {
    const auto got = static_cast<FlacContainer*>(user)->input().read({buffer, *bytes});
    if (!got) return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    *bytes = *got;
    return *got == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
  }

  static FLAC__StreamDecoderWriteStatus write_callback(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                       const FLAC__int32* const channels[], void* user) {
    auto* self = static_cast<FlacContainer*>(user);
    // A frame that failed its checksum arrives as silence; it is dropped like a bad packet.
    if (self->damaged_) return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    const unsigned c = frame->header.channels;
    const std::size_t n = frame->header.blocksize;
    const float scale = std::ldexp(1.0f, 1 - static_cast<int>(frame->header.bits_per_sample));
    DecodedAudio& out = *self->out_;
    out.sample_rate = frame->header.sample_rate;
    out.channels = c;
    out.samples.resize(n * c);
    for (unsigned ch = 0; ch < c; ++ch) {
      const FLAC__int32* in = channels[ch];
      float* dst = out.samples.data() + ch;
      for (std::size_t i = 0; i < n; ++i) dst[i * c] = static_cast<float>(in[i]) * scale;
    }
    self->written_ = true;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }

  // Lost sync only means bytes were skipped on the way to the next frame; every other status
  // concerns the frame being read.
  static void error_callback(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* user) {
    if (status != FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC) static_cast<FlacContainer*>(user)->damaged_ = true;
  }

  FLAC__StreamDecoder* decoder_ = nullptr;
  DecodedAudio* out_ = nullptr;
  bool written_ = false;
  bool damaged_ = false;
};

}  // namespace

Result<std::unique_ptr<AudioContainer>, AudioError> open_flac_container(std::unique_ptr<BufferedSource> input) {
  return open_container<FlacContainer>(std::move(input));
}

}  // namespace kovra
