#pragma once
// A byte source read through a 64 KiB buffer, as the audio libraries want it: small reads served
// from memory, a peek at the first bytes for the format probe, and the source's last error kept
// so that a library's bare failure code can be reported with the operating system's text.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "audio/byte_source.h"

namespace kovra {

class BufferedSource {
 public:
  static constexpr std::size_t BUFFER_SIZE = 64 * 1024;

  explicit BufferedSource(std::unique_ptr<ByteSource> source);

  /// Reads up to out.size() bytes (fewer only at the end); 0 at the end. None on an error, which
  /// is kept for take_error. Interrupted reads are retried.
  std::optional<std::size_t> read(std::span<std::uint8_t> out);
  /// Moves to offset from whence and returns the new position; none on an error (kept).
  std::optional<std::uint64_t> seek(SeekFrom whence, std::int64_t offset);
  /// The same with the C library's SEEK_SET, SEEK_END or SEEK_CUR, as the libraries' callbacks get.
  std::optional<std::uint64_t> seek_c(std::int64_t offset, int whence);
  /// The position of the next byte read.
  std::uint64_t position() const { return file_pos_ - (tail_ - head_); }
  /// Up to n (at most BUFFER_SIZE) bytes from the position on, without consuming them; fewer at
  /// the end or after an error (kept).
  std::span<const std::uint8_t> peek(std::size_t n);
  bool seekable() const { return seekable_; }
  std::optional<std::uint64_t> byte_length() const { return source_->byte_length(); }

  /// The error of the last failed read or seek, once; none when there was none since.
  std::optional<SourceError> take_error();

 private:
  std::optional<std::size_t> read_source(std::uint8_t* out, std::size_t n);

  std::unique_ptr<ByteSource> source_;
  std::vector<std::uint8_t> buffer_;
  std::size_t head_ = 0;  // next unread byte in buffer_
  std::size_t tail_ = 0;  // end of the valid bytes in buffer_
  std::uint64_t file_pos_ = 0;  // the source's own position: the position of buffer_[tail_]
  bool seekable_;
  std::optional<SourceError> error_;
};

}  // namespace kovra
