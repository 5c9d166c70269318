#pragma once
// The indexed-to-32-bit conversion every picture put on the display goes through.

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/image/indexed_image.h"

namespace kovra {

using Palette32 = std::array<std::uint32_t, PALETTE_SIZE>;

/// out[i] = palette[indices[i]] for i < n, and the same into also[i] when also is not null. Long
/// runs use the processor's byte-permute instructions where it has them. The ranges must not
/// overlap.
void palette_expand(const std::uint8_t* indices, std::uint32_t* out, std::uint32_t* also, std::size_t n,
                    const Palette32& palette);

}  // namespace kovra
