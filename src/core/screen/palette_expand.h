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

/// The ways palette_expand can run, slowest first: table lookups on every processor, or the
/// 64-byte byte permutes of a processor with AVX-512 VBMI.
enum class ExpandPath : std::uint8_t { PORTABLE, AVX512 };

/// The fastest path this processor runs.
ExpandPath expand_path_best();

/// The path palette_expand takes now: the fastest one at or below the limit.
ExpandPath expand_path();

/// Keeps palette_expand at `path` or slower for the whole process, so that benchmarks and tests
/// can measure and check the slower paths on a processor that has a faster one. A path the
/// processor lacks counts as its fastest; the processor's fastest lifts the limit again.
void expand_path_limit(ExpandPath path);

/// "portable" or "avx512".
const char* expand_path_name(ExpandPath path);

}  // namespace kovra
