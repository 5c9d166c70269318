#pragma once
// Writer of stand-ins for the palvane executable, as far as the petal-sprite search reads it: a
// section name "data" with its zero byte, the section's address field 10 bytes after the name, and
// the petal signature.

#include <cstdint>
#include <vector>

namespace kovra::test {

/// size bytes of 0xEE with the name at name_at, the address base, and the signature's first byte
/// at signature_at (no signature when negative).
std::vector<std::uint8_t> write_petal_executable(std::size_t size, std::size_t name_at, std::uint32_t base,
                                                 std::int64_t signature_at);

}  // namespace kovra::test
