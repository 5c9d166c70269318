#pragma once
// Seekable byte sources that the audio decoder reads from: a whole file, or one entry of a music
// pack (see music_pack.h). Errors carry the operating system's text.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "util/result.h"

namespace kovra {

enum class SourceErrorKind {
  Other,
  Interrupted,    ///< a read cut short by a signal; callers that need all bytes retry
  InvalidInput,   ///< a request that makes no sense, such as a seek before the start
  UnexpectedEof,  ///< the source ended before the bytes asked for
};

struct SourceError {
  SourceErrorKind kind = SourceErrorKind::Other;
  std::string text;
  bool operator==(const SourceError&) const = default;
};

/// The error for an errno value, with the system's text.
SourceError io_error_from_errno(int err);
/// The error for a std::filesystem error code, with its text.
SourceError io_error_from_code(const std::error_code& code);
/// "unexpected end of file", kind UnexpectedEof.
SourceError unexpected_eof_error();

enum class SeekFrom { Start, End, Current };

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// Reads up to buffer.size() bytes; returns the count, 0 at the end, or the error (an
  /// interrupted read is returned as such).
  virtual Result<std::size_t, SourceError> read(std::span<std::uint8_t> buffer) = 0;
  /// Moves to offset counted from whence and returns the new position, or the error; nothing
  /// moves on failure.
  virtual Result<std::uint64_t, SourceError> seek(SeekFrom whence, std::int64_t offset) = 0;
  virtual bool seekable() const = 0;
  /// The total length in bytes, or none when it cannot be known.
  virtual std::optional<std::uint64_t> byte_length() const = 0;
};

/// Fills all of buffer, retrying interrupted reads. Returns none on success, the error otherwise
/// (UnexpectedEof when the source ends first).
std::optional<SourceError> read_exact(ByteSource& source, std::span<std::uint8_t> buffer);

/// A whole file opened for reading; the object owns the descriptor and closes it.
class FileByteSource final : public ByteSource {
 public:
  /// Opens path for reading without ever waiting; anything but a regular file (after following
  /// symbolic links) is refused with "not a regular file". The error carries the system's text.
  static Result<std::unique_ptr<FileByteSource>, SourceError> open(const std::filesystem::path& path);
  ~FileByteSource() override;
  FileByteSource(const FileByteSource&) = delete;
  FileByteSource& operator=(const FileByteSource&) = delete;

  Result<std::size_t, SourceError> read(std::span<std::uint8_t> buffer) override;
  Result<std::uint64_t, SourceError> seek(SeekFrom whence, std::int64_t offset) override;
  /// True when the open file is a regular file (false when its metadata cannot be read).
  bool seekable() const override;
  /// The size from the open file's metadata, none when that cannot be read.
  std::optional<std::uint64_t> byte_length() const override;

 private:
  explicit FileByteSource(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace kovra
