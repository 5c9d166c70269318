#include "kovra-host/outputs.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <limits>

namespace kovra_host {

bool write_png(const std::string& path, const FrameView& frame) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  bool ok = false;
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width), static_cast<png_uint_32>(frame.height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::int32_t y = 0; y < frame.height; ++y) {
      png_write_row(png, frame.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.stride));
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, info == nullptr ? nullptr : &info);
  return std::fclose(file) == 0 && ok;
}

bool write_text_file(const std::string& path, std::string_view text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && written;
}

namespace {

void put_u16(std::array<std::uint8_t, 44>& h, std::size_t at, std::uint32_t v) {
  h[at] = static_cast<std::uint8_t>(v);
  h[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put_u32(std::array<std::uint8_t, 44>& h, std::size_t at, std::uint32_t v) {
  put_u16(h, at, v & 0xFFFF);
  put_u16(h, at + 2, v >> 16);
}

constexpr std::uint32_t CHANNELS = 2;
constexpr std::uint32_t BYTES_PER_FRAME = CHANNELS * 2;

}  // namespace

WavWriter::~WavWriter() { (void)close(); }

bool WavWriter::open(const std::string& path, std::uint32_t rate) {
  file_ = std::fopen(path.c_str(), "wb");
  rate_ = rate;
  data_bytes_ = 0;
  return file_ != nullptr && write_header();
}

// The canonical 44-byte header; a file past 4 GiB keeps the largest sizes the fields hold.
bool WavWriter::write_header() {
  const auto data = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(data_bytes_, std::numeric_limits<std::uint32_t>::max() - 36));
  std::array<std::uint8_t, 44> h{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  put_u32(h, 4, 36 + data);
  put_u32(h, 16, 16);
  put_u16(h, 20, 1);  // PCM
  put_u16(h, 22, CHANNELS);
  put_u32(h, 24, rate_);
  put_u32(h, 28, rate_ * BYTES_PER_FRAME);
  put_u16(h, 32, BYTES_PER_FRAME);
  put_u16(h, 34, 16);
  h[36] = 'd';
  h[37] = 'a';
  h[38] = 't';
  h[39] = 'a';
  put_u32(h, 40, data);
  // Seeking flushes: the data reaches the file before the header that counts it, and the header
  // before this returns.
  return std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(h.data(), 1, h.size(), file_) == h.size() &&
         std::fseek(file_, 0, SEEK_END) == 0;
}

bool WavWriter::append(const std::int16_t* samples, std::size_t frames) {
  if (file_ == nullptr) return false;
  // The samples go out little-endian, as the host machine holds them.
  const std::size_t count = frames * CHANNELS;
  if (std::fwrite(samples, sizeof(std::int16_t), count, file_) != count) return false;
  data_bytes_ += frames * BYTES_PER_FRAME;
  // The header follows the data at once, so that a process killed at any moment leaves a file
  // that plays what it holds.
  return write_header();
}

bool WavWriter::close() {
  if (file_ == nullptr) return true;
  const bool header = write_header();
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  return header && closed;
}

}  // namespace kovra_host
