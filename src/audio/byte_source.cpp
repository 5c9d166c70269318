/*
 * Opens regular files as byte sources over a POSIX descriptor and turns system errors into
 * SourceError values. FileByteSource::open makes every check before the object exists, so read and
 * seek go straight to the descriptor. Each failing call passes its errno through
 * io_error_from_errno, whose kind tells read_exact whether to retry.
 */
#include "audio/byte_source.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kovra {

SourceError io_error_from_errno(int err) {
  SourceErrorKind kind = SourceErrorKind::Other;
  // Any other errno stays Other. EINTR needs its own kind because read_exact retries on that
  // alone.
  if (err == EINTR) kind = SourceErrorKind::Interrupted;
  if (err == EINVAL) kind = SourceErrorKind::InvalidInput;
  return {kind, std::generic_category().message(err)};
}

SourceError io_error_from_code(const std::error_code& code) {
  // Values of these two categories are errno numbers on POSIX; another category numbers its errors
  // differently, so only its text is used.
  if (code.category() == std::generic_category() || code.category() == std::system_category()) {
    return io_error_from_errno(code.value());
  }
  return {SourceErrorKind::Other, code.message()};
}

SourceError unexpected_eof_error() { return {SourceErrorKind::UnexpectedEof, "unexpected end of file"}; }

std::optional<SourceError> read_exact(ByteSource& source, std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  // Short reads add up: for 10 bytes, reads of 4 and 6 take done from 0 to 4 to 10. An empty
  // buffer succeeds without a read.
  while (done < buffer.size()) {
    auto got = source.read(buffer.subspan(done));
    if (!got) {
      if (got.error().kind == SourceErrorKind::Interrupted) continue;
      return got.error();
    }
    // Without this test a source at its end would keep the loop running forever.
    if (*got == 0) return unexpected_eof_error();
    done += *got;
  }
  return std::nullopt;
}

Result<std::unique_ptr<FileByteSource>, SourceError> FileByteSource::open(
    const std::filesystem::path& path) {
  // Opening a FIFO for reading would wait for a writer, past any stop request: the open does not
  // wait, and anything but a regular file is refused before a byte is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Err{io_error_from_errno(errno)};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved first, since close may overwrite errno.
    const int err = errno;
    ::close(fd);
    return Err{io_error_from_errno(err)};
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Err{SourceError{SourceErrorKind::Other, "not a regular file"}};
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The constructor is private, so make_unique cannot be used; from here the object owns fd.
  return std::unique_ptr<FileByteSource>(new FileByteSource(fd));
}

FileByteSource::~FileByteSource() { ::close(fd_); }

Result<std::size_t, SourceError> FileByteSource::read(std::span<std::uint8_t> buffer) {
  const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
  if (got < 0) return Err{io_error_from_errno(errno)};
  return static_cast<std::size_t>(got);
}

Result<std::uint64_t, SourceError> FileByteSource::seek(SeekFrom whence, std::int64_t offset) {
  const int how = whence == SeekFrom::Start ? SEEK_SET : whence == SeekFrom::End ? SEEK_END : SEEK_CUR;
  const off_t at = ::lseek(fd_, static_cast<off_t>(offset), how);
  if (at < 0) return Err{io_error_from_errno(errno)};
  return static_cast<std::uint64_t>(at);
}

bool FileByteSource::seekable() const {
  struct stat st {};
  return ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::uint64_t> FileByteSource::byte_length() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace kovra
