#include "pack/file_data.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/encoding/text_codec.h"

namespace kovra {
namespace {

std::string system_text(int err) { return std::error_code(err, std::generic_category()).message(); }

IoError io_error(int err, std::string_view context) {
  return io_error_with_context(context, IoError{err, system_text(err)});
}

std::string path_text(std::string_view path) { return decode_utf8(as_bytes(path)); }

// Closes the descriptor on every way out.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

int open_read_only(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

IoError nul_in_path(std::string_view path) {
  return io_error_with_context(path_text(path), IoError{EINVAL, "file name contained an unexpected NUL byte"});
}

}  // namespace

FileData::FileData(std::vector<std::uint8_t> buffer)
    : buffer_(std::move(buffer)), data_(buffer_.data()), size_(buffer_.size()) {}

FileData::FileData(FileData&& other) noexcept { *this = std::move(other); }

FileData& FileData::operator=(FileData&& other) noexcept {
  if (this == &other) return *this;
  release();
  buffer_ = std::move(other.buffer_);
  mapped_ = other.mapped_;
  size_ = other.size_;
  data_ = mapped_ ? other.data_ : buffer_.data();
  other.data_ = nullptr;
  other.size_ = 0;
  other.mapped_ = false;
  other.buffer_.clear();
  return *this;
}

FileData::~FileData() { release(); }

FileData FileData::from_map(const std::uint8_t* data, std::size_t size) {
  FileData f;
  f.data_ = data;
  f.size_ = size;
  f.mapped_ = true;
  return f;
}

void FileData::release() {
  if (mapped_ && data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
  buffer_ = {};
  data_ = nullptr;
  size_ = 0;
  mapped_ = false;
}

Result<FileData, IoError> map_file(const std::string& path) {
  if (path.find('\0') != std::string::npos) return Err{nul_in_path(path)};
  const Fd fd(open_read_only(path));
  if (fd.get() < 0) return Err{io_error(errno, path_text(path))};

  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Err{io_error(errno, "mmap")};
  // A zero-length map is not possible; an empty file is reported as the map would report it.
  if (st.st_size <= 0) return Err{io_error(EINVAL, "mmap")};
  const auto size = static_cast<std::size_t>(st.st_size);

  void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd.get(), 0);
  if (map == MAP_FAILED) return Err{io_error(errno, "mmap")};
  return FileData::from_map(static_cast<const std::uint8_t*>(map), size);
}

IoError io_error_with_context(std::string_view context, const IoError& error) {
  std::string_view text = error.message;
  const auto cut = text.rfind(" (os error ");
  if (cut != std::string_view::npos) text = text.substr(0, cut);
  return {error.kind, std::string(context) + ": " + std::string(text)};
}

Result<std::vector<std::uint8_t>, IoError> read_whole_file(const std::filesystem::path& path) {
  const std::string& name = path.native();
  if (name.find('\0') != std::string::npos) return Err{nul_in_path(name)};
  const Fd fd(open_read_only(name));
  if (fd.get() < 0) return Err{io_error(errno, path_text(name))};

  std::vector<std::uint8_t> out;
  std::uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Err{io_error(errno, path_text(name))};
    if (n == 0) return out;
    out.insert(out.end(), chunk, chunk + n);
  }
}

}  // namespace kovra
