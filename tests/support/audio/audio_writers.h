#pragma once
// Audio files made by the tests themselves: WAV written byte by byte, FLAC, Ogg Vorbis and MP3
// through the encoders of the same library families that decode them (libFLAC, libvorbisenc, LAME),
// plain decode loops over the decoding libraries, and test signals.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace kovra::test {

/// A canonical 44-byte-header PCM WAV file of interleaved 16-bit samples.
std::vector<std::uint8_t> make_wav(std::uint32_t rate, std::uint16_t channels,
                                   std::span<const std::int16_t> samples);

enum class EncodedFormat { Flac, OggVorbis, Mp3 };

/// Encodes interleaved 16-bit samples in the format and writes the file (FLAC at level 5, Vorbis
/// at 160 kbit/s, MP3 at 192 kbit/s with the encoder's delay and padding recorded in its info
/// frame); throws std::runtime_error when the encoder refuses.
void encode_audio_file(const std::filesystem::path& path, EncodedFormat format, std::uint32_t rate,
                       int channels, std::span<const std::int16_t> samples);

/// Decodes the whole file with a plain loop of its format's library (the bytes of a canonical
/// 16-bit WAV file converted to floats), without the engine's facility, and returns the number of
/// frames it gave. The format is taken from the file's extension; throws std::runtime_error when
/// the library refuses the file.
std::size_t bare_library_decode(const std::filesystem::path& path);

/// Interleaved stereo: a sine of left_hz on the left and right_hz on the right, amplitude in
/// 16-bit units, rounded to the nearest integer.
std::vector<std::int16_t> stereo_tone(std::uint32_t rate, std::size_t frames, double left_hz,
                                      double right_hz, double amplitude);

}  // namespace kovra::test
