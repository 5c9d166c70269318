#pragma once
// A scripted audio decoding facility: the container hands out the script's packets in order and
// the decoder answers each with the script's buffers or error, so that tests can reach the decode
// thread's corner cases (rate changes, odd channel counts, errors, faults) without real files.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "audio/audio_decoder.h"

namespace kovra::test {

struct FakePacket {
  std::uint32_t track = 0;
  /// What decoding the packet gives.
  std::variant<std::vector<DecodedAudio>, AudioError> result;
  /// Runs when the container hands the packet out.
  std::function<void()> on_next;
  /// Decoding throws std::runtime_error with this text instead.
  std::optional<std::string> throw_text;
};

struct FakeScript {
  std::optional<AudioError> probe_error;
  std::vector<AudioTrackInfo> tracks = {{0, true}};
  std::optional<AudioError> decoder_error;
  std::vector<FakePacket> packets;
  /// Returned by next_packet after the last packet.
  AudioError end{AudioErrorKind::Io, SourceErrorKind::UnexpectedEof, "end of file"};
};

/// What the facility saw: the extension hint, and every byte of the source when asked to read it.
struct FakeRecord {
  std::mutex mutex;
  std::optional<std::string> hint;
  std::vector<std::uint8_t> source_bytes;
  int probes = 0;
};

class FakeAudioFacility final : public AudioFacility {
 public:
  explicit FakeAudioFacility(FakeScript script, bool read_source = false)
      : script_(std::move(script)), read_source_(read_source) {}
  Result<std::unique_ptr<AudioContainer>, AudioError> probe(
      std::unique_ptr<ByteSource> source, std::optional<std::string> extension_hint) const override;
  const std::shared_ptr<FakeRecord>& record() const { return record_; }

 private:
  FakeScript script_;
  bool read_source_;
  std::shared_ptr<FakeRecord> record_ = std::make_shared<FakeRecord>();
};

/// A decoded buffer of interleaved samples.
DecodedAudio decoded(std::uint32_t rate, std::uint32_t channels, std::vector<float> samples);

}  // namespace kovra::test
