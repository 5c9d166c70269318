#pragma once
// The files the stand-in host writes: PNG pictures of frames, the WAV of the pulled audio and
// whole text files.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "kovra/kovra_plugin.h"

namespace kovra_host {

/// Writes the frame as an 8-bit RGBA PNG; false when the file cannot be written.
bool write_png(const std::string& path, const FrameView& frame);

/// Replaces the file's content with text; false when it cannot be written.
bool write_text_file(const std::string& path, std::string_view text);

/// A 16-bit stereo PCM WAV file written as the audio arrives; its header counts the data written
/// so far after every append.
class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter();

  /// Creates the file; false when it cannot.
  bool open(const std::string& path, std::uint32_t rate);
  /// Appends interleaved frames and brings the header up to date; false on a write error.
  bool append(const std::int16_t* samples, std::size_t frames);
  /// Closes the file; false when its last write failed.
  bool close();

 private:
  bool write_header();

  std::FILE* file_ = nullptr;
  std::uint32_t rate_ = 0;
  std::uint64_t data_bytes_ = 0;
};

}  // namespace kovra_host
