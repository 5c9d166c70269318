#pragma once
// The bytes of one whole data file: an owned buffer or a read-only shared memory map.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "util/result.h"

namespace kovra {

/// An error of a file operation: the errno-style kind and a message "{context}: {system text}".
struct IoError {
  int kind = 0;         ///< errno value (EINVAL for invalid data)
  std::string message;  ///< no " (os error N)" suffix
};

/// Move-only owner of a file's bytes; releasing it frees the buffer or unmaps the map.
class FileData {
 public:
  FileData() = default;
  explicit FileData(std::vector<std::uint8_t> buffer);
  FileData(FileData&& other) noexcept;
  FileData& operator=(FileData&& other) noexcept;
  FileData(const FileData&) = delete;
  FileData& operator=(const FileData&) = delete;
  ~FileData();

  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  std::size_t size() const { return size_; }
  bool is_mapped() const { return mapped_; }

  /// Takes over a map made by mmap (used by map_file).
  static FileData from_map(const std::uint8_t* data, std::size_t size);

 private:
  void release();
  std::vector<std::uint8_t> buffer_;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;
};

/// Maps the whole file read-only and shared; the caller owns the map. Errors: "{path}: {text}" when
/// it cannot be opened (a path holding a NUL byte: "{path}: file name contained an unexpected NUL
/// byte", EINVAL), "mmap: {text}" when its size cannot be read, it is empty (EINVAL) or the map
/// fails. {text} is the system's text for the error; the path is shown as UTF-8, invalid bytes
/// replaced.
Result<FileData, IoError> map_file(const std::string& path);

/// Same kind, message "{context}: {error text cut before its last " (os error "}".
IoError io_error_with_context(std::string_view context, const IoError& error);

/// Reads a whole file into a new buffer the caller owns; errors as map_file's open failure,
/// "{path}: {text}" (also for a failed read).
Result<std::vector<std::uint8_t>, IoError> read_whole_file(const std::filesystem::path& path);

}  // namespace kovra
