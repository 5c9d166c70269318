#include "core/screen/palette_expand.h"

#include <algorithm>
#include <atomic>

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

#endif

// The processor is asked on first use, not by a loader-time resolver: the thread sanitizer's
// runtime is not up yet when such a resolver runs.
ExpandPath best_path() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi")) {
    return ExpandPath::AVX512;
  }
#endif
  return ExpandPath::PORTABLE;
}

std::atomic<ExpandPath> path_limit{ExpandPath::AVX512};

// Plain table lookups, on every processor. Each word is stored into both targets as it is looked
// up: copying the first target into the second right after its stores would read back words
// still on their way to memory, which the processor cannot forward to a wider load. With the
// targets declared apart from the indices and each other, the compiler builds whole vectors of
// looked-up words and stores each vector twice.
void expand_portable(const std::uint8_t* __restrict indices, std::uint32_t* __restrict out,
                     std::uint32_t* __restrict also, std::size_t n, const Palette32& palette) {
  if (also == nullptr) {
    for (std::size_t i = 0; i < n; ++i) out[i] = palette[indices[i]];
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t word = palette[indices[i]];
    out[i] = word;
    also[i] = word;
  }
}

}  // namespace

ExpandPath expand_path_best() {
  static const ExpandPath best = best_path();
  return best;
}

ExpandPath expand_path() { return std::min(expand_path_best(), path_limit.load(std::memory_order_relaxed)); }

void expand_path_limit(ExpandPath path) { path_limit.store(path, std::memory_order_relaxed); }

const char* expand_path_name(ExpandPath path) { return path == ExpandPath::AVX512 ? "avx512" : "portable"; }

void palette_expand(const std::uint8_t* indices, std::uint32_t* out, std::uint32_t* also, std::size_t n,
                    const Palette32& palette) {
  std::size_t done = 0;
#if defined(__x86_64__)
  // Splitting the palette costs about as much as 200 lookups; shorter runs stay with the table.
  constexpr std::size_t WORTH_SPLITTING = 256;
  if (n >= WORTH_SPLITTING && expand_path() == ExpandPath::AVX512) done = expand_vbmi(indices, out, also, n, palette);
#endif
  expand_portable(indices + done, out + done, also == nullptr ? nullptr : also + done, n - done, palette);
}

}  // namespace kovra
