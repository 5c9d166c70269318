// MPEG audio (MP3) through libmpg123, which hands out 32-bit floats: one unit is one MPEG frame.
// The encoder's delay and padding, when the file records them, are trimmed by the library.
#include <mpg123.h>

#include <cstring>

#include "audio/codec_container.h"

namespace kovra {
namespace {

// Wraps one mpg123 handle that pulls its bytes from input() through the two static callbacks.
// open() must succeed before read_unit() is used. The handle keeps a pointer to this object, so
// the object has to stay at its address while the handle is in use.
class Mp3Container final : public UnitContainer {
 public:
  using UnitContainer::UnitContainer;
  ~Mp3Container() override {
    if (handle_ != nullptr) mpg123_delete(handle_);
  }
  Mp3Container(const Mp3Container&) = delete;
  Mp3Container& operator=(const Mp3Container&) = delete;

  std::optional<AudioError> open() {
    int rc = MPG123_OK;
    handle_ = mpg123_new(nullptr, &rc);
    if (handle_ == nullptr) return other_audio_error(std::string("MP3: ") + mpg123_plain_strerror(rc));
    // Quiet: the library would otherwise write its complaints to standard error.
    mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET, 0.0);
    // The callbacks have to be in place before the handle is opened, because opening already reads
    // from the stream. The this pointer given there comes back to them as user.
    if (mpg123_replace_reader_handle(handle_, &read_callback, input().seekable() ? &seek_callback : nullptr,
                                     nullptr) != MPG123_OK ||
        mpg123_open_handle(handle_, this) != MPG123_OK) {
      return failure();
    }
    return std::nullopt;
  }

 protected:
  std::optional<AudioError> read_unit(DecodedAudio& out) override {
    for (;;) {
      off_t frame_number = 0;
      unsigned char* audio = nullptr;
      std::size_t bytes = 0;
      const int rc = mpg123_decode_frame(handle_, &frame_number, &audio, &bytes);
      if (rc == MPG123_NEW_FORMAT) {
        // A format change is announced without samples, so the new rate and channel count are
        // stored and the loop decodes again.
        if (auto err = take_format()) return err;
        continue;
      }
      if (rc == MPG123_DONE) return end_of_data();
      if (rc != MPG123_OK) return failure();
      out.sample_rate = rate_;
      out.channels = channels_;
      // Rounds down to whole sample frames: 4612 bytes are 1153 floats, which for two channels
      // become 1152. An empty frame gives an empty unit, not an error.
      const std::size_t count = bytes / sizeof(float) / channels_ * channels_;
      out.samples.resize(count);
      // The samples lie in a buffer owned by the library that later decoding reuses, so they are
      // copied out now.
      if (count > 0) std::memcpy(out.samples.data(), audio, count * sizeof(float));
      return std::nullopt;
    }
  }

 private:
  std::optional<AudioError> take_format() {
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK) return failure();
    // Refusing a channel count below 1 protects the division in read_unit.
    if (encoding != MPG123_ENC_FLOAT_32 || channels < 1) return other_audio_error("MP3: unsupported output format");
    rate_ = rate > 0 ? static_cast<std::uint32_t>(rate) : 0;
    channels_ = static_cast<std::uint32_t>(channels);
    return std::nullopt;
  }

  // Reads the message from the handle, so it may be called only once handle_ exists.
  AudioError failure() {
    return io_error_or(other_audio_error(std::string("MP3: ") + mpg123_strerror(handle_)));
  }

  static ssize_t read_callback(void* user, void* buffer, size_t n) {
    const auto got = static_cast<Mp3Container*>(user)->input().read({static_cast<std::uint8_t*>(buffer), n});
    // Zero bytes tell the library that the data has ended, while -1 reports a failed read.
    return got ? static_cast<ssize_t>(*got) : -1;
  }

  static off_t seek_callback(void* user, off_t offset, int whence) {
    const auto at = static_cast<Mp3Container*>(user)->input().seek_c(offset, whence);
    return at ? static_cast<off_t>(*at) : -1;
  }

  mpg123_handle* handle_ = nullptr;
  std::uint32_t rate_ = 0;
  // Starts at 1, not 0, so that the division in read_unit is defined before a format has been
  // stored.
  std::uint32_t channels_ = 1;
};

}  // namespace

Result<std::unique_ptr<AudioContainer>, AudioError> open_mp3_container(std::unique_ptr<BufferedSource> input) {
  return open_container<Mp3Container>(std::move(input));
}

}  // namespace kovra
