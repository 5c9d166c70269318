/*
 * Fills a buffer with 0xEE and overwrites just the fields a search looks for; size must reach at
 * least 14 bytes past name_at and past a non-negative signature_at.
 */
#include "support/executable_writer.h"

#include <array>

namespace kovra::test {

std::vector<std::uint8_t> write_petal_executable(std::size_t size, std::size_t name_at, std::uint32_t base,
                                                 std::int64_t signature_at) {
  static constexpr std::array<std::uint8_t, 14> SIGNATURE = {0, 0, 4, 6, 6, 6, 4, 2, 0, 0, 0, 0, 0, 0};
  std::vector<std::uint8_t> b(size, 0xEE);
  const char* name = "data";
  for (std::size_t i = 0; i < 4; ++i) b[name_at + i] = static_cast<std::uint8_t>(name[i]);
  b[name_at + 4] = 0;
  // Low byte first: a base of 0x00401000 is stored as 00 10 40 00.
  for (std::size_t i = 0; i < 4; ++i) b[name_at + 10 + i] = static_cast<std::uint8_t>(base >> (8 * i));
  if (signature_at >= 0) {
    for (std::size_t i = 0; i < SIGNATURE.size(); ++i) b[static_cast<std::size_t>(signature_at) + i] = SIGNATURE[i];
  }
  return b;
}

}  // namespace kovra::test
