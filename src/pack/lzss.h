#pragma once
// The LZSS packing used inside archive entries: a 4096-byte ring that starts zeroed with the write
// position at 4078, flag bits from the most significant down (1 literal, 0 a 12-bit position and a
// length of 3..18). The archive form has every source byte inverted; the plain form does not.

#include <cstdint>
#include <span>

namespace kovra {

/// Fills dst from its start; stops when dst is full or src ends (the rest of dst is untouched).
/// Never reads past src or writes past dst; allocates nothing.
void lzss_decompress(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst);

/// The same with no byte inverted (used by QKG pictures).
void lzss_decompress_plain(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst);

/// The most bytes a stream of src_size bytes can unpack to (18 per 2 source bytes, plus slack);
/// callers cap sizes declared inside files by it before allocating.
inline std::uint64_t lzss_max_output(std::uint64_t src_size) { return src_size * 9 + 18; }

}  // namespace kovra
