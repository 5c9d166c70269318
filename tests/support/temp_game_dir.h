#pragma once
// A fresh temporary directory for one test, removed with everything inside when the object goes.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace kovra::test {

class TempGameDir {
 public:
  /// Creates a new empty directory under the system's temporary directory; throws
  /// std::runtime_error when it cannot.
  TempGameDir();
  ~TempGameDir();
  TempGameDir(const TempGameDir&) = delete;
  TempGameDir& operator=(const TempGameDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  /// Writes bytes to the relative path name (parent directories are created) and returns the full
  /// path; throws std::runtime_error when the file cannot be written.
  std::filesystem::path write(std::string_view name, std::span<const std::uint8_t> bytes) const;
  std::filesystem::path write_text(std::string_view name, std::string_view text) const;

  /// Creates the relative directory name (and its parents) and returns its full path.
  std::filesystem::path make_dir(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

/// The whole content of a file; throws std::runtime_error when it cannot be read.
std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path);

}  // namespace kovra::test
