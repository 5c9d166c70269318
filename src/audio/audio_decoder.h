#pragma once
// The audio decoding facility as the decode thread sees it: probe a container over a byte source,
// list its tracks, read packets, decode them into float samples. codec_audio.h provides the real
// one; tests script their own.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "audio/byte_source.h"
#include "util/result.h"

namespace kovra {

enum class AudioErrorKind {
  Io,             ///< reading the source failed or it ended; io_kind tells which
  Decode,         ///< one packet could not be decoded; the stream may go on
  ResetRequired,  ///< the stream cannot go on without starting over
  Other,
};

struct AudioError {
  AudioErrorKind kind = AudioErrorKind::Other;
  SourceErrorKind io_kind = SourceErrorKind::Other;  ///< meaningful for kind Io only
  std::string text;
};

struct AudioTrackInfo {
  std::uint32_t id = 0;
  bool has_codec = false;  ///< false: the track carries nothing this facility can decode
};

/// One compressed packet; valid until the container's next call.
class AudioPacket {
 public:
  virtual ~AudioPacket() = default;
  virtual std::uint32_t track_id() const = 0;
};

/// One decoded buffer: interleaved 32-bit float samples, channel by channel within each frame.
struct DecodedAudio {
  std::uint32_t sample_rate = 0;
  std::uint32_t channels = 0;  ///< may be 0 when the channel set is empty
  std::vector<float> samples;
};

class AudioDecoder {
 public:
  virtual ~AudioDecoder() = default;
  /// Decodes one packet into zero or more buffers, owned by the decoder and valid until the next
  /// call. A packet that cannot be decoded gives an error of kind Decode.
  virtual Result<std::span<const DecodedAudio>, AudioError> decode(const AudioPacket& packet) = 0;
};

class AudioContainer {
 public:
  virtual ~AudioContainer() = default;
  /// The tracks in container order.
  virtual std::span<const AudioTrackInfo> tracks() const = 0;
  /// A decoder for one track with default options, or the error (unsupported codec and the like).
  virtual Result<std::unique_ptr<AudioDecoder>, AudioError> make_decoder(std::uint32_t track_id) = 0;
  /// The next packet (owned by the container), or the error; the end of the data is an Io error
  /// of kind UnexpectedEof.
  virtual Result<const AudioPacket*, AudioError> next_packet() = 0;
};

class AudioFacility {
 public:
  virtual ~AudioFacility() = default;
  /// Recognises the container in source (taken over), helped by an optional lowercase file
  /// extension. Returns the reader or the error with the facility's text.
  virtual Result<std::unique_ptr<AudioContainer>, AudioError> probe(
      std::unique_ptr<ByteSource> source, std::optional<std::string> extension_hint) const = 0;
};

}  // namespace kovra
