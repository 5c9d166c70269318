/*
 * Passes decoded units from a format reader to the decode thread through one reused Packet.
 * next_packet has the subclass's read_unit fill it, and Decoder::decode only hands out what is
 * already there. A packet and the span decoded from it therefore hold good only until the next
 * next_packet call.
 */
#include "audio/codec_container.h"

namespace kovra {

class UnitContainer::Packet final : public AudioPacket {
 public:
  std::uint32_t track_id() const override { return 0; }
  DecodedAudio audio;
  std::optional<AudioError> error;  ///< the unit failed to decode
};

class UnitContainer::Decoder final : public AudioDecoder {
 public:
  Result<std::span<const DecodedAudio>, AudioError> decode(const AudioPacket& packet) override {
    // The cast is unchecked: the packet must come from a UnitContainer.
    const auto& unit = static_cast<const Packet&>(packet);
    if (unit.error) return Err{*unit.error};
    if (unit.audio.samples.empty()) return std::span<const DecodedAudio>();
    return std::span<const DecodedAudio>(&unit.audio, 1);
  }
};

UnitContainer::UnitContainer(std::unique_ptr<BufferedSource> input)
    : input_(std::move(input)), track_{0, true}, packet_(std::make_unique<Packet>()) {}

// Defined here because destroying packet_ needs the complete Packet type, which the header only
// declares.
UnitContainer::~UnitContainer() = default;

Result<std::unique_ptr<AudioDecoder>, AudioError> UnitContainer::make_decoder(std::uint32_t track_id) {
  if (track_id != 0 || !track_.has_codec) return Err{other_audio_error("no such track")};
  if (decoder_error_) return Err{*decoder_error_};
  return std::unique_ptr<AudioDecoder>(std::make_unique<Decoder>());
}

Result<const AudioPacket*, AudioError> UnitContainer::next_packet() {
  // Only the error is cleared; audio keeps its storage for read_unit to reuse.
  packet_->error.reset();
  if (auto err = read_unit(packet_->audio)) {
    // A Decode error travels inside the packet and comes out of decode, so the stream goes on;
    // other kinds are returned at once.
    if (err->kind != AudioErrorKind::Decode) return Err{std::move(*err)};
    packet_->error = std::move(err);
  }
  return static_cast<const AudioPacket*>(packet_.get());
}

AudioError UnitContainer::io_error_or(AudioError fallback) {
  if (auto err = input_->take_error()) return AudioError{AudioErrorKind::Io, err->kind, std::move(err->text)};
  return fallback;
}

AudioError end_of_data() { return {AudioErrorKind::Io, SourceErrorKind::UnexpectedEof, "end of file"}; }
AudioError other_audio_error(std::string text) { return {AudioErrorKind::Other, {}, std::move(text)}; }
AudioError decode_audio_error(std::string text) { return {AudioErrorKind::Decode, {}, std::move(text)}; }

}  // namespace kovra
