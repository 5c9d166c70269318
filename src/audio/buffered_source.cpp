/*
 * Puts a fixed-size buffer over a ByteSource so that small reads, short seeks and peeks need fewer
 * calls to it. The unread bytes lie between head_ and tail_, and file_pos_ follows the source,
 * which stands past the logical position by that amount. Failed reads and seeks return an empty
 * optional and leave the reason in error_ until take_error collects it.
 */
#include "audio/buffered_source.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kovra {

BufferedSource::BufferedSource(std::unique_ptr<ByteSource> source)
    : source_(std::move(source)), buffer_(BUFFER_SIZE), seekable_(source_->seekable()) {}

std::optional<std::size_t> BufferedSource::read_source(std::uint8_t* out, std::size_t n) {
  for (;;) {
    auto got = source_->read({out, n});
    if (got) {
      file_pos_ += *got;
      return *got;
    }
    if (got.error().kind == SourceErrorKind::Interrupted) continue;
    error_ = got.error();
    return std::nullopt;
  }
}

std::optional<std::size_t> BufferedSource::read(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    if (head_ < tail_) {
      const std::size_t n = std::min(out.size() - done, tail_ - head_);
      std::memcpy(out.data() + done, buffer_.data() + head_, n);
      head_ += n;
      done += n;
      continue;
    }
    // Large reads bypass the buffer; small ones refill it.
    const std::size_t want = out.size() - done;
    std::optional<std::size_t> got;
    if (want >= BUFFER_SIZE) {
      got = read_source(out.data() + done, want);
      if (got) done += *got;
    } else {
      head_ = tail_ = 0;
      got = read_source(buffer_.data(), BUFFER_SIZE);
      if (got) tail_ = *got;
    }
    // Bytes already copied are returned as a short read, and the error stays behind for
    // take_error.
    if (!got) return done > 0 ? std::optional<std::size_t>(done) : std::nullopt;
    if (*got == 0) break;
  }
  return done;
}

std::optional<std::uint64_t> BufferedSource::seek(SeekFrom whence, std::int64_t offset) {
  const std::uint64_t at = position();
  // With head_ at 100 and tail_ at 300, offsets from -100 to 200 only move head_.
  if (whence == SeekFrom::Current) {
    // A move within the buffer needs no call to the source.
    if (offset >= -static_cast<std::int64_t>(head_) && offset <= static_cast<std::int64_t>(tail_ - head_)) {
      head_ = static_cast<std::size_t>(static_cast<std::int64_t>(head_) + offset);
      return position();
    }
    // Adding 1 before negating keeps the smallest 64-bit value from overflowing. From position 4,
    // an offset of -4 compares 3 with 4 and passes, while -5 compares 4 with 4 and is refused.
    if (offset < 0 && static_cast<std::uint64_t>(-(offset + 1)) >= at) {
      error_ = SourceError{SourceErrorKind::InvalidInput, "seek before start"};
      return std::nullopt;
    }
    // The source has already read past the logical position, so a relative move must be made
    // absolute before it is passed on.
    whence = SeekFrom::Start;
    offset = static_cast<std::int64_t>(at) + offset;
  }
  auto moved = source_->seek(whence, offset);
  if (!moved) {
    error_ = moved.error();
    return std::nullopt;
  }
  head_ = tail_ = 0;
  file_pos_ = *moved;
  return *moved;
}

std::optional<std::uint64_t> BufferedSource::seek_c(std::int64_t offset, int whence) {
  return seek(whence == SEEK_SET ? SeekFrom::Start : whence == SEEK_END ? SeekFrom::End : SeekFrom::Current, offset);
}

std::span<const std::uint8_t> BufferedSource::peek(std::size_t n) {
  n = std::min(n, BUFFER_SIZE);
  if (tail_ - head_ < n && head_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + head_, tail_ - head_);
    tail_ -= head_;
    head_ = 0;
  }
  while (tail_ - head_ < n) {
    auto got = read_source(buffer_.data() + tail_, BUFFER_SIZE - tail_);
    if (!got || *got == 0) break;
    tail_ += *got;
  }
  // The end of the data or an error gives a shorter span. It points into the buffer, so a later
  // read or peek can overwrite it.
  return {buffer_.data() + head_, std::min(n, tail_ - head_)};
}

std::optional<SourceError> BufferedSource::take_error() {
  auto err = std::move(error_);
  error_.reset();
  return err;
}

}  // namespace kovra
