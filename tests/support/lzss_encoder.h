#pragma once
// LZSS packer for tests, the inverse of the engine's unpacker: a 4096-byte ring that starts zeroed
// with the write position at 4078, flag bytes read from the most significant bit (1 literal, 0 a
// reference of a 12-bit ring position and a length of 3..18). A hash-chain matcher finds
// references, including overlapping ones, ones across the ring's wrap and ones into the untouched
// (zero) part of the ring.

#include <cstdint>
#include <span>
#include <vector>

namespace kovra::test {

/// The plain form (no byte inverted), as QKG pictures hold it.
std::vector<std::uint8_t> lzss_encode_plain(std::span<const std::uint8_t> data);

/// The archive form: the plain form with every byte inverted (XOR 0xFF).
std::vector<std::uint8_t> lzss_encode(std::span<const std::uint8_t> data);

/// Literals only (plain form): every byte behind a flag bit of 1.
std::vector<std::uint8_t> lzss_encode_literals_plain(std::span<const std::uint8_t> data);

}  // namespace kovra::test
