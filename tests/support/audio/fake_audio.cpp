/*
 * Plays a FakeScript back through the audio interfaces: probe records its input and returns a
 * container, the container steps through the packets, and the stateless decoder answers from the
 * packet it is given. The script is held by reference throughout, so the FakeAudioFacility must
 * outlive its containers, packets and decoded spans.
 */
#include "support/audio/fake_audio.h"

#include <stdexcept>

namespace kovra::test {
namespace {

class ScriptPacket final : public AudioPacket {
 public:
  explicit ScriptPacket(const FakePacket& p) : packet(p) {}
  std::uint32_t track_id() const override { return packet.track; }
  const FakePacket& packet;
};

class ScriptDecoder final : public AudioDecoder {
 public:
  Result<std::span<const DecodedAudio>, AudioError> decode(const AudioPacket& packet) override {
    // The cast is unchecked: only packets from a ScriptContainer may come here.
    const FakePacket& p = static_cast<const ScriptPacket&>(packet).packet;
    if (p.throw_text) throw std::runtime_error(*p.throw_text);
    if (const auto* err = std::get_if<AudioError>(&p.result)) return Err{*err};
    const auto& buffers = std::get<std::vector<DecodedAudio>>(p.result);
    // Views the script's own buffers, so a later decode does not invalidate it; an empty vector
    // gives an empty span, not an error.
    return std::span<const DecodedAudio>(buffers);
  }
};

class ScriptContainer final : public AudioContainer {
 public:
  explicit ScriptContainer(const FakeScript& script) : script_(script) {}
  std::span<const AudioTrackInfo> tracks() const override { return script_.tracks; }
  Result<std::unique_ptr<AudioDecoder>, AudioError> make_decoder(std::uint32_t) override {
    if (script_.decoder_error) return Err{*script_.decoder_error};
    return std::unique_ptr<AudioDecoder>(std::make_unique<ScriptDecoder>());
  }
  Result<const AudioPacket*, AudioError> next_packet() override {
    // next_ stays put at the end, so further calls keep returning the same error.
    if (next_ == script_.packets.size()) return Err{script_.end};
    const FakePacket& p = script_.packets[next_++];
    if (p.on_next) p.on_next();
    // Destroys the previous packet, so the pointer from the last call dies here, after on_next has
    // run.
    current_ = std::make_unique<ScriptPacket>(p);
    return static_cast<const AudioPacket*>(current_.get());
  }

 private:
  const FakeScript& script_;
  std::size_t next_ = 0;
  std::unique_ptr<ScriptPacket> current_;
};

}  // namespace

Result<std::unique_ptr<AudioContainer>, AudioError> FakeAudioFacility::probe(
    std::unique_ptr<ByteSource> source, std::optional<std::string> extension_hint) const {
  {
    std::lock_guard lock(record_->mutex);
    record_->hint = extension_hint;
    ++record_->probes;
    if (read_source_) {
      std::uint8_t buf[7];
      for (;;) {
        auto got = source->read(buf);
        // A read error ends the loop just like the end of data, keeping the bytes so far.
        if (!got || *got == 0) break;
        record_->source_bytes.insert(record_->source_bytes.end(), buf, buf + *got);
      }
    }
  }
  if (script_.probe_error) return Err{*script_.probe_error};
  return std::unique_ptr<AudioContainer>(std::make_unique<ScriptContainer>(script_));
}

DecodedAudio decoded(std::uint32_t rate, std::uint32_t channels, std::vector<float> samples) {
  return DecodedAudio{rate, channels, std::move(samples)};
}

}  // namespace kovra::test
