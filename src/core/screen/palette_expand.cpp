#include "core/screen/palette_expand.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kovra {
namespace {

#if defined(__x86_64__)

constexpr std::size_t VECTOR_PIXELS = 64;

// The control vector of a byte permute whose byte j is control(j).
template <typename F>
__attribute__((target("avx512f,avx512bw"))) __m512i byte_control(F control) {
  alignas(64) std::uint8_t bytes[64];
  for (int j = 0; j < 64; ++j) bytes[j] = static_cast<std::uint8_t>(control(j));
  return _mm512_load_si512(bytes);
}

// The palette is split into three byte planes (blue, green, red), each 256 bytes held in four
// registers; 64 indices then look up one plane with two two-register permutes and a blend on the
// index's top bit, and the three planes are woven back into 64 words. Everything stays in
// registers, so the loop runs at the speed of its stores.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::size_t expand_vbmi(
    const std::uint8_t* indices, std::uint32_t* out, std::uint32_t* also, std::size_t n, const Palette32& palette) {
  constexpr __mmask16 ALL_WORDS = 0xFFFF;
  alignas(64) std::uint8_t planes[3][PALETTE_SIZE];
  for (int j = 0; j < PALETTE_SIZE; j += 16) {
    const __m512i entries = _mm512_loadu_si512(palette.data() + j);
    for (int k = 0; k < 3; ++k) {
      // The zero-masking forms: the plain ones start from an undefined register, which g++ 12
      // reports as uninitialised.
      const __m512i shifted = _mm512_maskz_srli_epi32(ALL_WORDS, entries, 8 * static_cast<unsigned>(k));
      _mm_store_si128(reinterpret_cast<__m128i*>(&planes[k][j]), _mm512_maskz_cvtepi32_epi8(ALL_WORDS, shifted));
    }
  }
  __m512i plane[3][4];
  for (int k = 0; k < 3; ++k) {
    for (int q = 0; q < 4; ++q) plane[k][q] = _mm512_load_si512(&planes[k][64 * q]);
  }
  // Output word p of quarter q takes byte 16q + p of each plane: blue and green come from one
  // two-source permute (bytes 0 and 1, the rest zeroed), red is permuted into byte 2.
  constexpr __mmask64 BLUE_GREEN = 0x3333333333333333ull;
  constexpr __mmask64 RED = 0x4444444444444444ull;
  __m512i weave[4], red[4];
  for (int q = 0; q < 4; ++q) {
    weave[q] = byte_control([q](int j) { return 16 * q + j / 4 + (j % 4 == 1 ? 64 : 0); });
    red[q] = byte_control([q](int j) { return 16 * q + j / 4; });
  }
  std::size_t u = 0;
  for (; u + VECTOR_PIXELS <= n; u += VECTOR_PIXELS) {
    const __m512i index = _mm512_loadu_si512(indices + u);
    const __mmask64 upper = _mm512_movepi8_mask(index);
    __m512i byte[3];
    for (int k = 0; k < 3; ++k) {
      const __m512i low = _mm512_permutex2var_epi8(plane[k][0], index, plane[k][1]);
      const __m512i high = _mm512_permutex2var_epi8(plane[k][2], index, plane[k][3]);
      byte[k] = _mm512_mask_blend_epi8(upper, low, high);
    }
    for (int q = 0; q < 4; ++q) {
      const __m512i bg = _mm512_maskz_permutex2var_epi8(BLUE_GREEN, byte[0], weave[q], byte[1]);
      const __m512i words = _mm512_mask_permutexvar_epi8(bg, RED, red[q], byte[2]);
      _mm512_storeu_si512(out + u + 16 * q, words);
      if (also != nullptr) _mm512_storeu_si512(also + u + 16 * q, words);
    }
  }
  return u;
}

bool has_byte_permute() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vbmi");
  return has;
}

#endif

// Plain table lookups, on every processor.
void expand_portable(const std::uint8_t* indices, std::uint32_t* out, std::uint32_t* also, std::size_t n,
                     const Palette32& palette) {
  // Indices are read eight at a time into a local copy: a store into a frame could otherwise alias
  // the index bytes and force a reload of each index after every store.
  constexpr std::size_t BLOCK = 8;
  std::size_t u = 0;
  for (; u + BLOCK <= n; u += BLOCK) {
    std::uint8_t idx[BLOCK];
    std::memcpy(idx, indices + u, BLOCK);
    for (std::size_t i = 0; i < BLOCK; ++i) out[u + i] = palette[idx[i]];
    if (also != nullptr) std::memcpy(also + u, out + u, BLOCK * sizeof(std::uint32_t));
  }
  for (; u < n; ++u) {
    out[u] = palette[indices[u]];
    if (also != nullptr) also[u] = out[u];
  }
}

}  // namespace

void palette_expand(const std::uint8_t* indices, std::uint32_t* out, std::uint32_t* also, std::size_t n,
                    const Palette32& palette) {
  std::size_t done = 0;
#if defined(__x86_64__)
  // Splitting the palette costs about as much as 200 lookups; shorter runs stay with the table.
  constexpr std::size_t WORTH_SPLITTING = 256;
  if (n >= WORTH_SPLITTING && has_byte_permute()) done = expand_vbmi(indices, out, also, n, palette);
#endif
  expand_portable(indices + done, out + done, also == nullptr ? nullptr : also + done, n - done, palette);
}

}  // namespace kovra
