#include "pack/lzss.h"

#include <cstring>

namespace kovra {
namespace {

constexpr std::size_t RING_SIZE = 4096;
constexpr std::size_t RING_START = 4078;
constexpr std::size_t MAX_REF = 18;

// The ring is never materialised: output byte t is written to ring position (RING_START + t) mod
// 4096, so a reference to ring position p at output position t reads the byte produced D steps
// earlier, D = (t + RING_START - p) mod 4096 taken as 1..4096. That byte is dst[t - D], or a zero of
// the untouched ring when t < D. Copying byte by byte keeps the overlap (D < length) semantics.
inline std::size_t reference_distance(std::size_t out, unsigned pos) {
  return ((out + RING_START - pos - 1) & (RING_SIZE - 1)) + 1;
}

template <bool Inverted>
inline std::uint8_t take(const std::uint8_t*& s) {
  const std::uint8_t b = *s++;
  return Inverted ? static_cast<std::uint8_t>(~b) : b;
}

// Copies up to n bytes of a reference to d, never past d_end; returns the new end of output.
inline std::uint8_t* copy_reference(std::uint8_t* d, std::uint8_t* d_begin, std::uint8_t* d_end,
                                    std::size_t distance, std::size_t n) {
  const std::size_t room = static_cast<std::size_t>(d_end - d);
  if (n > room) n = room;
  const std::size_t out = static_cast<std::size_t>(d - d_begin);
  if (distance > out) {
    // Starts in the untouched part of the ring: zeros until the reference reaches output byte 0.
    const std::size_t zeros = distance - out < n ? distance - out : n;
    std::memset(d, 0, zeros);
    d += zeros;
    n -= zeros;
    if (n == 0) return d;
  }
  const std::uint8_t* from = d - distance;
  if (distance >= n) {
    std::memcpy(d, from, n);
    return d + n;
  }
  for (std::size_t k = 0; k < n; ++k) d[k] = from[k];
  return d + n;
}

template <bool Inverted>
void unpack(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) {
  const std::uint8_t* s = src.data();
  const std::uint8_t* const s_end = s + src.size();
  std::uint8_t* d = dst.data();
  std::uint8_t* const d_begin = d;
  std::uint8_t* const d_end = d + dst.size();

  while (d != d_end) {
    if (s == s_end) return;
    const unsigned flags = take<Inverted>(s);
    // Eight whole items fit in what is left of both buffers: no bounds check per item.
    if (s_end - s >= 16 && static_cast<std::size_t>(d_end - d) >= 8 * MAX_REF) {
      for (unsigned bit = 0x80; bit != 0; bit >>= 1) {
        if (flags & bit) {
          *d++ = take<Inverted>(s);
          continue;
        }
        const unsigned b0 = take<Inverted>(s);
        const unsigned b1 = take<Inverted>(s);
        const std::size_t distance =
            reference_distance(static_cast<std::size_t>(d - d_begin), (b1 << 4) | (b0 >> 4));
        d = copy_reference(d, d_begin, d_end, distance, (b0 & 0x0F) + 3);
      }
      continue;
    }
    for (unsigned bit = 0x80; bit != 0 && d != d_end; bit >>= 1) {
      if (flags & bit) {
        if (s == s_end) return;
        *d++ = take<Inverted>(s);
        continue;
      }
      if (s_end - s < 2) return;
      const unsigned b0 = take<Inverted>(s);
      const unsigned b1 = take<Inverted>(s);
      const std::size_t distance =
          reference_distance(static_cast<std::size_t>(d - d_begin), (b1 << 4) | (b0 >> 4));
      d = copy_reference(d, d_begin, d_end, distance, (b0 & 0x0F) + 3);
    }
  }
}

}  // namespace

void lzss_decompress(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) {
  unpack<true>(src, dst);
}

void lzss_decompress_plain(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) {
  unpack<false>(src, dst);
}

}  // namespace kovra
