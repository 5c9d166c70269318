#pragma once
// The audio decoding facility: WAV through the engine's own reader, FLAC through libFLAC, Ogg
// Vorbis through libvorbisfile and MP3 through libmpg123. The format is recognised by the first
// bytes of the data; the file extension only decides for MPEG audio that does not start with a
// clean frame. Rate conversion is not done here (see resampler.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "audio/audio_decoder.h"

namespace kovra {

enum class AudioFormat { Wav, Flac, OggVorbis, Mp3 };

/// The format that the first bytes of a file show: head is what the file starts with (a short
/// file gives fewer bytes) and after_id3 what follows an ID3v2 tag, when the file starts with one.
/// The extension hint (lowercase, without the dot) counts only when the bytes show nothing.
std::optional<AudioFormat> detect_audio_format(std::span<const std::uint8_t> head,
                                               std::span<const std::uint8_t> after_id3,
                                               const std::optional<std::string>& extension_hint);

/// The process-wide facility; stateless, safe to share between threads.
std::shared_ptr<const AudioFacility> codec_audio_facility();

}  // namespace kovra
