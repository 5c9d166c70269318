#pragma once
// What the four format readers of codec_audio share. The audio libraries read and decode in one
// call, so here a "packet" is one decode unit that the container has already decoded: a FLAC frame,
// an MPEG audio frame, what one libvorbisfile read gives (at most DECODE_BLOCK_FRAMES frames, never
// more than one Vorbis packet), or DECODE_BLOCK_FRAMES frames of a WAV file (fewer when they do
// not fit the 64 KiB source buffer, from 16 channels of 32 bits on). A unit that fails to
// decode is handed out as a packet whose decoding gives the Decode error, so the decode thread
// skips it as it skips a bad packet.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "audio/audio_decoder.h"
#include "audio/buffered_source.h"

namespace kovra {

/// Frames of one WAV unit, and the most one libvorbisfile unit may hold.
inline constexpr std::size_t DECODE_BLOCK_FRAMES = 4096;

/// The one track of a container, decoded unit by unit.
class UnitContainer : public AudioContainer {
 public:
  explicit UnitContainer(std::unique_ptr<BufferedSource> input);
  ~UnitContainer() override;

  std::span<const AudioTrackInfo> tracks() const override { return {&track_, 1}; }
  Result<std::unique_ptr<AudioDecoder>, AudioError> make_decoder(std::uint32_t track_id) override;
  Result<const AudioPacket*, AudioError> next_packet() override;

 protected:
  /// Decodes the next unit into out, setting its rate, channels and samples (none is fine); out
  /// holds the previous unit, so that resizing its samples costs nothing.
  /// Returns none, or the error: kind Decode skips the unit, anything else ends the stream (the end
  /// itself is end_of_data()).
  virtual std::optional<AudioError> read_unit(DecodedAudio& out) = 0;

  /// The source's kept error as an Io error, else fallback.
  AudioError io_error_or(AudioError fallback);

  BufferedSource& input() { return *input_; }
  /// For a container whose one stream is nothing this facility decodes.
  void drop_codec() { track_.has_codec = false; }
  /// Set when the track cannot be decoded after all (make_decoder returns it).
  std::optional<AudioError> decoder_error_;

 private:
  class Packet;
  class Decoder;

  std::unique_ptr<BufferedSource> input_;
  AudioTrackInfo track_;
  std::unique_ptr<Packet> packet_;
};

/// "end of file", kind Io with UnexpectedEof: how every container reports the end of the data.
AudioError end_of_data();
AudioError other_audio_error(std::string text);
AudioError decode_audio_error(std::string text);

/// A container of type C (with `std::optional<AudioError> open()`) over input, or the error of its
/// opening.
template <typename C>
Result<std::unique_ptr<AudioContainer>, AudioError> open_container(std::unique_ptr<BufferedSource> input) {
  auto container = std::make_unique<C>(std::move(input));
  if (auto err = container->open()) return Err{std::move(*err)};
  return std::unique_ptr<AudioContainer>(std::move(container));
}

// The readers, each over a source already recognised as its format (positioned at its start).
Result<std::unique_ptr<AudioContainer>, AudioError> open_wav_container(std::unique_ptr<BufferedSource> input);
Result<std::unique_ptr<AudioContainer>, AudioError> open_flac_container(std::unique_ptr<BufferedSource> input);
Result<std::unique_ptr<AudioContainer>, AudioError> open_vorbis_container(std::unique_ptr<BufferedSource> input);
Result<std::unique_ptr<AudioContainer>, AudioError> open_mp3_container(std::unique_ptr<BufferedSource> input);

}  // namespace kovra
