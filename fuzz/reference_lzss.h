#pragma once
// A second reading of the LZSS packing for the differential targets, written the plain way: a real
// 4096-byte ring, one item at a time, every output byte handed to a callback. It shares nothing
// with the engine's unpacker, which never builds the ring.

#include <array>
#include <cstdint>
#include <span>

namespace kovra::fuzz {

/// Unpacks src (inverted bytes when `inverted`) and calls emit(byte) for each output byte, at most
/// `limit` of them; stops where the stream ends.
template <typename Emit>
void reference_lzss(std::span<const std::uint8_t> src, bool inverted, std::uint64_t limit, Emit&& emit) {
  std::array<std::uint8_t, 4096> ring{};
  std::size_t r = 4078;
  std::size_t s = 0;
  std::uint64_t out = 0;
  const std::uint8_t mask = inverted ? 0xFF : 0x00;
  auto put = [&](std::uint8_t c) {
    emit(c);
    ring[r] = c;
    r = (r + 1) % 4096;
    ++out;
  };
  unsigned flags = 0;
  int pending = 0;
  while (out < limit) {
    if (pending == 0) {
      if (s == src.size()) return;
      flags = src[s++] ^ mask;
      pending = 8;
    }
    const bool literal = (flags & 0x80) != 0;
    flags <<= 1;
    --pending;
    if (literal) {
      if (s == src.size()) return;
      put(static_cast<std::uint8_t>(src[s++] ^ mask));
      continue;
    }
    if (src.size() - s < 2) return;
    const unsigned b0 = src[s++] ^ mask;
    const unsigned b1 = src[s++] ^ mask;
    std::size_t p = (b1 * 16 + (b0 >> 4)) % 4096;
    for (unsigned n = (b0 & 0x0F) + 3; n > 0 && out < limit; --n) {
      put(ring[p]);
      p = (p + 1) % 4096;
    }
  }
}

}  // namespace kovra::fuzz
