#include "support/audio/audio_writers.h"

#include <cmath>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace kovra::test {
namespace {

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put_u16(out, static_cast<std::uint16_t>(v));
  put_u16(out, static_cast<std::uint16_t>(v >> 16));
}

void put_tag(std::vector<std::uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

void check(int rc, const char* what) {
  if (rc < 0) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, text, sizeof text);
    throw std::runtime_error(std::string(what) + ": " + text);
  }
}

struct FormatNames {
  const char* muxer;
  const char* encoder;
  long bit_rate;
};

FormatNames names_of(EncodedFormat format) {
  switch (format) {
    case EncodedFormat::Flac: return {"flac", "flac", 0};
    case EncodedFormat::OggVorbis: return {"ogg", "libvorbis", 160000};
    case EncodedFormat::Mp3: return {"mp3", "libmp3lame", 192000};
  }
  throw std::runtime_error("unknown format");
}

AVSampleFormat pick_sample_format(const AVCodec* codec) {
  for (const AVSampleFormat* f = codec->sample_fmts; f != nullptr && *f != AV_SAMPLE_FMT_NONE; ++f) {
    if (*f == AV_SAMPLE_FMT_S16 || *f == AV_SAMPLE_FMT_S16P || *f == AV_SAMPLE_FMT_FLTP ||
        *f == AV_SAMPLE_FMT_FLT) {
      return *f;
    }
  }
  throw std::runtime_error("encoder takes no usable sample format");
}

// Copies frames [first, first + count) of the interleaved input into the encoder's layout.
void fill_frame(AVFrame& frame, std::span<const std::int16_t> samples, int channels,
                std::size_t first, int count) {
  const auto fmt = static_cast<AVSampleFormat>(frame.format);
  for (int i = 0; i < count; ++i) {
    for (int c = 0; c < channels; ++c) {
      const std::int16_t v = samples[(first + static_cast<std::size_t>(i)) * channels + c];
      switch (fmt) {
        case AV_SAMPLE_FMT_S16: reinterpret_cast<std::int16_t*>(frame.data[0])[i * channels + c] = v; break;
        case AV_SAMPLE_FMT_S16P: reinterpret_cast<std::int16_t*>(frame.data[c])[i] = v; break;
        case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*>(frame.data[0])[i * channels + c] = v / 32768.0f; break;
        default: reinterpret_cast<float*>(frame.data[c])[i] = v / 32768.0f; break;
      }
    }
  }
}

class Encoder {
 public:
  Encoder(const std::filesystem::path& path, EncodedFormat format, std::uint32_t rate, int channels) {
    const FormatNames names = names_of(format);
    check(avformat_alloc_output_context2(&out_, nullptr, names.muxer, path.c_str()), "muxer");
    const AVCodec* codec = avcodec_find_encoder_by_name(names.encoder);
    if (codec == nullptr) throw std::runtime_error(std::string("no encoder ") + names.encoder);
    stream_ = avformat_new_stream(out_, nullptr);
    ctx_ = avcodec_alloc_context3(codec);
    if (stream_ == nullptr || ctx_ == nullptr) throw std::runtime_error("out of memory");
    ctx_->sample_rate = static_cast<int>(rate);
    av_channel_layout_default(&ctx_->ch_layout, channels);
    ctx_->sample_fmt = pick_sample_format(codec);
    ctx_->time_base = {1, static_cast<int>(rate)};
    if (names.bit_rate != 0) ctx_->bit_rate = names.bit_rate;
    if ((out_->oformat->flags & AVFMT_GLOBALHEADER) != 0) ctx_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(ctx_, codec, nullptr), "encoder");
    check(avcodec_parameters_from_context(stream_->codecpar, ctx_), "parameters");
    stream_->time_base = ctx_->time_base;
    check(avio_open(&out_->pb, path.c_str(), AVIO_FLAG_WRITE), "open");
    check(avformat_write_header(out_, nullptr), "header");
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (frame_ == nullptr || packet_ == nullptr) throw std::runtime_error("out of memory");
  }

  ~Encoder() {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&ctx_);
    if (out_ != nullptr) avio_closep(&out_->pb);
    avformat_free_context(out_);
  }

  void encode(std::span<const std::int16_t> samples, int channels) {
    const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
    const int chunk = ctx_->frame_size > 0 ? ctx_->frame_size : 1024;
    for (std::size_t at = 0; at < frames;) {
      const int count = static_cast<int>(std::min<std::size_t>(chunk, frames - at));
      frame_->nb_samples = count;
      frame_->format = ctx_->sample_fmt;
      frame_->sample_rate = ctx_->sample_rate;
      check(av_channel_layout_copy(&frame_->ch_layout, &ctx_->ch_layout), "layout");
      check(av_frame_get_buffer(frame_, 0), "frame");
      fill_frame(*frame_, samples, channels, at, count);
      frame_->pts = static_cast<std::int64_t>(at);
      check(avcodec_send_frame(ctx_, frame_), "send");
      av_frame_unref(frame_);
      drain();
      at += static_cast<std::size_t>(count);
    }
    check(avcodec_send_frame(ctx_, nullptr), "flush");
    drain();
    check(av_write_trailer(out_), "trailer");
  }

 private:
  void drain() {
    for (;;) {
      const int rc = avcodec_receive_packet(ctx_, packet_);
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
      check(rc, "receive");
      av_packet_rescale_ts(packet_, ctx_->time_base, stream_->time_base);
      packet_->stream_index = stream_->index;
      check(av_interleaved_write_frame(out_, packet_), "write");
    }
  }

  AVFormatContext* out_ = nullptr;
  AVStream* stream_ = nullptr;
  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
};

}  // namespace

std::vector<std::uint8_t> make_wav(std::uint32_t rate, std::uint16_t channels,
                                   std::span<const std::int16_t> samples) {
  const auto data_size = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<std::uint8_t> out;
  put_tag(out, "RIFF");
  put_u32(out, 36 + data_size);
  put_tag(out, "WAVE");
  put_tag(out, "fmt ");
  put_u32(out, 16);
  put_u16(out, 1);  // PCM
  put_u16(out, channels);
  put_u32(out, rate);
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
  Encoder encoder(path, format, rate, channels);
  encoder.encode(samples, channels);
}

std::size_t bare_ffmpeg_decode(const std::filesystem::path& path) {
  AVFormatContext* format = nullptr;
  check(avformat_open_input(&format, path.c_str(), nullptr, nullptr), "open");
  AVCodecContext* ctx = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::size_t frames = 0;
  try {
    check(avformat_find_stream_info(format, nullptr), "stream info");
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    check(stream, "stream");
    const AVCodec* codec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
    if (codec == nullptr || packet == nullptr || frame == nullptr) throw std::runtime_error("no decoder");
    ctx = avcodec_alloc_context3(codec);
    check(avcodec_parameters_to_context(ctx, format->streams[stream]->codecpar), "parameters");
    check(avcodec_open2(ctx, codec, nullptr), "decoder");
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == stream && avcodec_send_packet(ctx, packet) >= 0) {
        while (avcodec_receive_frame(ctx, frame) >= 0) frames += static_cast<std::size_t>(frame->nb_samples);
      }
      av_packet_unref(packet);
    }
  } catch (...) {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    avformat_close_input(&format);
    throw;
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&ctx);
  avformat_close_input(&format);
  return frames;
}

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
