#pragma once
// Helpers shared by the fuzz targets: a silent log, a cursor that splits an input into fields, the
// check that ends a run when two readings of the same bytes disagree, and the process's own
// directories in the temporary folder.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "core/log/log.h"

namespace kovra::fuzz {

/// Damaged input makes the parsers log on every run; a sink that drops the lines keeps the runs
/// fast and the output readable.
inline void quiet_log() {
  static const bool installed = [] {
    set_log_sink([](std::uint8_t, std::string_view) {});
    return true;
  }();
  (void)installed;
}

/// Ends the run (a crash for libFuzzer, a failure for the replay test) when cond is false.
inline void check(bool cond, const char* what) {
  if (cond) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

/// The directories a process made in the temporary folder; its destructor, run when the process
/// ends through exit() or the end of main, removes them with all they hold.
class ScratchDirs {
 public:
  ScratchDirs() = default;
  ScratchDirs(const ScratchDirs&) = delete;
  ScratchDirs& operator=(const ScratchDirs&) = delete;
  ~ScratchDirs() {
    for (const auto& dir : dirs_) {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  }

  const std::filesystem::path& add(const std::filesystem::path& dir) {
    for (const auto& known : dirs_) {
      if (known == dir) return known;
    }
    return dirs_.emplace_back(dir);
  }

 private:
  std::deque<std::filesystem::path> dirs_;
};

/// "<name>-<pid>" in the temporary folder, made if missing, and removed when the process ends
/// normally: at the end of the replay driver's main and at libFuzzer's -runs and -max_total_time
/// ends, which leave through exit(). A crash, a timeout or an interrupt leaves through _Exit and
/// keeps it. A static object that uses the directory calls this while it is built, so the list of
/// directories, made at the first call, is destroyed after it.
inline const std::filesystem::path& scratch_dir(const std::string& name) {
  static ScratchDirs dirs;
  const auto& dir = dirs.add(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid())));
  std::filesystem::create_directories(dir);
  return dir;
}

/// Takes fields off the front of an input; past the end every field reads as 0.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

  std::uint8_t u8() { return pos_ < bytes_.size() ? bytes_[pos_++] : 0; }
  std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | u8() << 8); }
  std::uint32_t u32() { return u16() | static_cast<std::uint32_t>(u16()) << 16; }
  std::uint64_t u64() { return u32() | static_cast<std::uint64_t>(u32()) << 32; }
  /// The next n bytes (fewer at the end).
  std::span<const std::uint8_t> take(std::size_t n) {
    const std::size_t k = n < bytes_.size() - pos_ ? n : bytes_.size() - pos_;
    const auto part = bytes_.subspan(pos_, k);
    pos_ += k;
    return part;
  }
  std::span<const std::uint8_t> rest() { return take(bytes_.size() - pos_); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace kovra::fuzz
