/*
 * Demuxes and decodes audio with FFmpeg, reading its input through a ByteSource. The facility's
 * probe opens a container, whose callbacks let libavformat pull bytes from the source; next_packet
 * then reads one compressed packet at a time, and a decoder from make_decoder turns it into
 * interleaved float buffers. The packet and the decoded buffers are reused, so each result is
 * valid only until the next call of the same kind. A read error is kept beside FFmpeg's return
 * code and replaces it when the failure is reported.
 */
#include "audio/ffmpeg_audio.h"

#include <cerrno>
#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
}

namespace kovra {
namespace {

constexpr int IO_BUFFER_SIZE = 64 * 1024;

std::string av_error_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

AudioError other_error(int code) { return {AudioErrorKind::Other, SourceErrorKind::Other, av_error_text(code)}; }

// Copies the bytes out, since a sample pointer cast to T could break alignment and aliasing rules.
template <typename T>
T load(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Unsigned samples are centred on 128: 0 gives -1.0, 128 gives 0.0 and 255 gives about 0.992.
float u8_to_float(const std::uint8_t* p) { return static_cast<float>(static_cast<int>(*p) - 128) / 128.0f; }
// Dividing by 32768 maps -32768 to exactly -1.0 and 16384 to 0.5; the largest value, 32767, stays
// just below 1.0.
float s16_to_float(const std::uint8_t* p) { return static_cast<float>(load<std::int16_t>(p)) / 32768.0f; }
float s32_to_float(const std::uint8_t* p) {
  return static_cast<float>(static_cast<double>(load<std::int32_t>(p)) / 2147483648.0);
}
float s64_to_float(const std::uint8_t* p) {
  return static_cast<float>(static_cast<double>(load<std::int64_t>(p)) / 9223372036854775808.0);
}
float flt_to_float(const std::uint8_t* p) { return load<float>(p); }
float dbl_to_float(const std::uint8_t* p) { return static_cast<float>(load<double>(p)); }

using SampleReader = float (*)(const std::uint8_t*);

SampleReader reader_for(AVSampleFormat fmt) {
  // The planar and packed forms of a format share one reader, as they differ only in layout, which
  // convert_frame handles through base and stride. A format not listed gives null.
  switch (av_get_packed_sample_fmt(fmt)) {
    case AV_SAMPLE_FMT_U8: return &u8_to_float;
    case AV_SAMPLE_FMT_S16: return &s16_to_float;
    case AV_SAMPLE_FMT_S32: return &s32_to_float;
    case AV_SAMPLE_FMT_S64: return &s64_to_float;
    case AV_SAMPLE_FMT_FLT: return &flt_to_float;
    case AV_SAMPLE_FMT_DBL: return &dbl_to_float;
    default: return nullptr;
  }
}

// One channel's samples, width bytes each and stride bytes apart, into every c_count-th float.
template <SampleReader read>
void convert_channel(const std::uint8_t* src, std::size_t stride, std::size_t frames, float* dst,
                     std::size_t c_count) {
  // dst already points at this channel's first slot: for the second channel of stereo it is
  // samples + 1, so the writes land at samples 1, 3, 5 and so on.
  for (std::size_t i = 0; i < frames; ++i) dst[i * c_count] = read(src + i * stride);
}

void convert_channel_any(SampleReader read, const std::uint8_t* src, std::size_t stride,
                         std::size_t frames, float* dst, std::size_t c_count) {
  // The common decoder outputs get loops of their own, free of an indirect call per sample.
  if (read == &flt_to_float) return convert_channel<&flt_to_float>(src, stride, frames, dst, c_count);
  if (read == &s16_to_float) return convert_channel<&s16_to_float>(src, stride, frames, dst, c_count);
  if (read == &s32_to_float) return convert_channel<&s32_to_float>(src, stride, frames, dst, c_count);
  // 8-bit, 64-bit integer and double samples take this path, with a call through the pointer for
  // each sample.
  for (std::size_t i = 0; i < frames; ++i) dst[i * c_count] = read(src + i * stride);
}

// Interleaved floats of every channel of the frame, in FFmpeg's channel order.
void convert_frame(const AVFrame& frame, DecodedAudio& out) {
  const auto fmt = static_cast<AVSampleFormat>(frame.format);
  const int channels = frame.ch_layout.nb_channels;
  const std::size_t frames = frame.nb_samples > 0 ? static_cast<std::size_t>(frame.nb_samples) : 0;
  const std::size_t width = static_cast<std::size_t>(av_get_bytes_per_sample(fmt));
  out.sample_rate = frame.sample_rate > 0 ? static_cast<std::uint32_t>(frame.sample_rate) : 0;
  out.channels = channels > 0 ? static_cast<std::uint32_t>(channels) : 0;
  const std::size_t c_count = out.channels;
  out.samples.resize(frames * c_count);
  const SampleReader read = reader_for(fmt);
  // A format without a reader becomes silence of the full length, so the frame still takes up its
  // time in the stream.
  if (read == nullptr || width == 0) {
    std::fill(out.samples.begin(), out.samples.end(), 0.0f);
    return;
  }
  const bool planar = av_sample_fmt_is_planar(fmt) != 0;
  for (std::size_t c = 0; c < c_count; ++c) {
    // Planar frames have one pointer per channel, packed frames a single plane with the channels
    // side by side. For packed 16-bit stereo, width is 2 and stride 4, so channel 1 starts at byte
    // 2; for planar, stride is 2 and each channel starts at its own pointer. extended_data also
    // covers channels beyond the fixed size of the frame's data array.
    const std::uint8_t* base = planar ? frame.extended_data[c] : frame.extended_data[0] + c * width;
    const std::size_t stride = planar ? width : width * c_count;
    convert_channel_any(read, base, stride, frames, out.samples.data() + c, c_count);
  }
}

// Owns one AVPacket, which the container refills for each read. The pointer is null if its
// allocation failed, so next_packet checks it before use; track_id does not.
class FfmpegPacket final : public AudioPacket {
 public:
  FfmpegPacket() : packet_(av_packet_alloc()) {}
  ~FfmpegPacket() override { av_packet_free(&packet_); }
  FfmpegPacket(const FfmpegPacket&) = delete;
  FfmpegPacket& operator=(const FfmpegPacket&) = delete;
  std::uint32_t track_id() const override { return static_cast<std::uint32_t>(packet_->stream_index); }
  AVPacket* get() const { return packet_; }

 private:
  AVPacket* packet_;
};

// Takes ownership of an already opened codec context and frees it with the frame.
class FfmpegDecoder final : public AudioDecoder {
 public:
  explicit FfmpegDecoder(AVCodecContext* ctx) : ctx_(ctx), frame_(av_frame_alloc()) {}
  ~FfmpegDecoder() override {
    av_frame_free(&frame_);
    avcodec_free_context(&ctx_);
  }
  FfmpegDecoder(const FfmpegDecoder&) = delete;
  FfmpegDecoder& operator=(const FfmpegDecoder&) = delete;

  Result<std::span<const DecodedAudio>, AudioError> decode(const AudioPacket& packet) override {
    // The constructor cannot report a failed frame allocation, so it shows up here.
    if (frame_ == nullptr) return Err{AudioError{AudioErrorKind::Other, {}, "out of memory"}};
    const auto& ff = static_cast<const FfmpegPacket&>(packet);
    // Marks the buffers free without releasing them, so their sample storage serves the next
    // packet. The span returned by the previous call is overwritten from here on.
    used_ = 0;
    int rc = avcodec_send_packet(ctx_, ff.get());
    if (rc == AVERROR_INVALIDDATA) return Err{AudioError{AudioErrorKind::Decode, {}, av_error_text(rc)}};
    if (rc < 0 && rc != AVERROR(EAGAIN)) return Err{other_error(rc)};
    // A packet may yield no frame, one or several. Draining until EAGAIN leaves the codec ready to
    // accept the next packet.
    for (;;) {
      rc = avcodec_receive_frame(ctx_, frame_);
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
      if (rc == AVERROR_INVALIDDATA) return Err{AudioError{AudioErrorKind::Decode, {}, av_error_text(rc)}};
      if (rc < 0) return Err{other_error(rc)};
      // Grows only past the largest count so far: after a packet of two frames, a packet of one
      // refills buffers_[0] and leaves used_ at 1, so the stale second buffer stays out of the
      // span.
      if (used_ == buffers_.size()) buffers_.emplace_back();
      convert_frame(*frame_, buffers_[used_++]);
      av_frame_unref(frame_);
    }
    // Built after the loop because emplace_back may move the buffers.
    return std::span<const DecodedAudio>(buffers_.data(), used_);
  }

 private:
  AVCodecContext* ctx_;
  AVFrame* frame_;
  std::vector<DecodedAudio> buffers_;  // reused from packet to packet
  std::size_t used_ = 0;
};

// Joins a ByteSource to libavformat. The I/O context holds a raw pointer to this object, so the
// object must keep its address for as long as io_ exists.
class FfmpegContainer final : public AudioContainer {
 public:
  explicit FfmpegContainer(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {}
  ~FfmpegContainer() override {
    // The format context goes first, as it still refers to io_; with custom I/O it leaves io_ for
    // us to free. The buffer is freed through io_->buffer because libavformat may have replaced
    // the one allocated in open. This also cleans up after an open that stopped halfway.
    avformat_close_input(&format_);
    if (io_ != nullptr) av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  FfmpegContainer(const FfmpegContainer&) = delete;
  FfmpegContainer& operator=(const FfmpegContainer&) = delete;

  std::optional<AudioError> open(const std::optional<std::string>& hint) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(IO_BUFFER_SIZE));
    if (buffer == nullptr) return other_error(AVERROR(ENOMEM));
    io_ = avio_alloc_context(buffer, IO_BUFFER_SIZE, 0, this, &read_callback, nullptr, &seek_callback);
    if (io_ == nullptr) {
      // Until the I/O context exists nothing else owns the buffer; afterwards the destructor frees
      // it.
      av_free(buffer);
      return other_error(AVERROR(ENOMEM));
    }
    // Tells libavformat not to rely on seeking in this source.
    if (!source_->seekable()) io_->seekable = 0;
    format_ = avformat_alloc_context();
    if (format_ == nullptr) return other_error(AVERROR(ENOMEM));
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The probe weighs the extension of the name it is given, so the hint travels as a file name.
    const std::string name = hint ? "stream." + *hint : std::string();
    const int rc = avformat_open_input(&format_, name.c_str(), nullptr, nullptr);
    // A failed read reaches FFmpeg as plain EIO, so the source's own error is preferred when there
    // is one.
    if (rc < 0) return take_io_error().value_or(other_error(rc));  // format_ is freed on failure
    // Streams that are not audio are listed too, marked as having no codec, so that a track id
    // equals its stream index in make_decoder and in the packets.
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
      const AVCodecParameters* par = format_->streams[i]->codecpar;
      tracks_.push_back({i, par->codec_type == AVMEDIA_TYPE_AUDIO && par->codec_id != AV_CODEC_ID_NONE});
    }
    return std::nullopt;
  }

  std::span<const AudioTrackInfo> tracks() const override { return tracks_; }

  Result<std::unique_ptr<AudioDecoder>, AudioError> make_decoder(std::uint32_t track_id) override {
    if (track_id >= format_->nb_streams) return Err{AudioError{AudioErrorKind::Other, {}, "no such track"}};
    const AVCodecParameters* par = format_->streams[track_id]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (codec == nullptr) return Err{AudioError{AudioErrorKind::Other, {}, "unsupported codec"}};
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (ctx == nullptr) return Err{other_error(AVERROR(ENOMEM))};
    // The parameters must be in the context before avcodec_open2, since codecs read their setup
    // data, sample rate and channels from there while opening.
    int rc = avcodec_parameters_to_context(ctx, par);
    if (rc >= 0) rc = avcodec_open2(ctx, codec, nullptr);
    if (rc < 0) {
      avcodec_free_context(&ctx);
      return Err{other_error(rc)};
    }
    return std::unique_ptr<AudioDecoder>(new FfmpegDecoder(ctx));
  }

  Result<const AudioPacket*, AudioError> next_packet() override {
    if (packet_.get() == nullptr) return Err{other_error(AVERROR(ENOMEM))};
    // Drops the previous packet's data, so the pointer returned earlier now refers to the new
    // contents.
    av_packet_unref(packet_.get());
    const int rc = av_read_frame(format_, packet_.get());
    // The normal end is reported as Io with UnexpectedEof, the same form as end_of_data in
    // codec_container.
    if (rc == AVERROR_EOF) {
      return Err{AudioError{AudioErrorKind::Io, SourceErrorKind::UnexpectedEof, "end of file"}};
    }
    if (rc < 0) return Err{take_io_error().value_or(other_error(rc))};
    return static_cast<const AudioPacket*>(&packet_);
  }

 private:
  // The source's own error text is kept, since FFmpeg only passes a code through.
  std::optional<AudioError> take_io_error() {
    if (!io_error_) return std::nullopt;
    AudioError err{AudioErrorKind::Io, io_error_->kind, io_error_->text};
    // Cleared once taken, so that an old read error is not blamed for a later failure.
    io_error_.reset();
    return err;
  }

  static int read_callback(void* opaque, std::uint8_t* buf, int size) {
    auto* self = static_cast<FfmpegContainer*>(opaque);
    for (;;) {
      auto got = self->source_->read({buf, static_cast<std::size_t>(size)});
      // FFmpeg expects AVERROR_EOF at the end rather than a count of 0. A short count is fine, as
      // it asks again for the rest.
      if (got) return *got == 0 ? AVERROR_EOF : static_cast<int>(*got);
      if (got.error().kind == SourceErrorKind::Interrupted) continue;
      self->io_error_ = got.error();
      return AVERROR(EIO);
    }
  }

  static std::int64_t seek_callback(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<FfmpegContainer*>(opaque);
    // With AVSEEK_SIZE FFmpeg asks for the total length and nothing may move; -1 says that it is
    // unknown.
    if ((whence & AVSEEK_SIZE) != 0) {
      auto length = self->source_->byte_length();
      return length ? static_cast<std::int64_t>(*length) : -1;
    }
    // The force flag may be combined with whence and would defeat the comparisons below.
    whence &= ~AVSEEK_FORCE;
    const SeekFrom from = whence == SEEK_SET ? SeekFrom::Start : whence == SEEK_END ? SeekFrom::End : SeekFrom::Current;
    auto moved = self->source_->seek(from, offset);
    if (!moved) return AVERROR(EIO);
    return static_cast<std::int64_t>(*moved);
  }

  std::unique_ptr<ByteSource> source_;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
  FfmpegPacket packet_;
  std::vector<AudioTrackInfo> tracks_;
  // Set by read_callback and consumed by take_io_error.
  std::optional<SourceError> io_error_;
};

class FfmpegFacility final : public AudioFacility {
 public:
  Result<std::unique_ptr<AudioContainer>, AudioError> probe(
      std::unique_ptr<ByteSource> source, std::optional<std::string> extension_hint) const override {
    // Created on the heap before open, which registers its address with FFmpeg; moving the
    // unique_ptr afterwards leaves that address unchanged.
    auto container = std::make_unique<FfmpegContainer>(std::move(source));
    if (auto err = container->open(extension_hint)) return Err{*err};
    return std::unique_ptr<AudioContainer>(std::move(container));
  }
};

}  // namespace

std::shared_ptr<const AudioFacility> ffmpeg_audio_facility() {
  // Initialised once, on the first call, even when several threads arrive together. The facility
  // has no state, so all callers can share it.
  static const std::shared_ptr<const AudioFacility> facility = std::make_shared<FfmpegFacility>();
  return facility;
}

}  // namespace kovra
