#pragma once
// Helpers shared by the fuzz targets: a silent log, a cursor that splits an input into fields, and
// the check that ends a run when two readings of the same bytes disagree.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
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
