#pragma once
// Writer of scenario files for tests: a 16-byte header with the two section starts (in units of
// 16 bytes), then each section as its unpacked size and its LZSS stream (archive form).

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

namespace kovra::test {

/// A script section: two unused bytes, a table of 16-bit block starts (block b at 2 + 2b), then
/// the blocks' bytes one after another; block b's entry is the offset of its first byte.
std::vector<std::uint8_t> build_script_section(const std::vector<std::vector<std::uint8_t>>& blocks);

/// A message section has the same layout: two unused bytes, the 16-bit LE offset of each message,
/// then the messages.
inline std::vector<std::uint8_t> message_section(const std::vector<std::vector<std::uint8_t>>& messages) {
  return build_script_section(messages);
}

/// Concatenates byte pieces.
inline std::vector<std::uint8_t> cat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct ScenarioOptions {
  std::optional<std::uint32_t> script_size;   ///< declared script size instead of the real one
  std::optional<std::uint32_t> message_size;  ///< declared message size instead of the real one
};

/// The scenario file: header (P, Q as 16-bit LE), then at 16 * P the script section and at 16 * Q
/// the message section, each as a 32-bit LE size followed by its packed stream, padded to 16.
std::vector<std::uint8_t> write_scenario(std::span<const std::uint8_t> script,
                                         std::span<const std::uint8_t> message,
                                         const ScenarioOptions& options = {});

}  // namespace kovra::test
