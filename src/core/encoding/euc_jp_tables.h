#pragma once
// EUC-JP lookup tables, generated into euc_jp_tables.cpp by tools/gen_euc_jp_tables.py. A pointer
// is (lead - 0xA1) * 94 + (trail - 0xA1) for lead and trail bytes in 0xA1..0xFE.

#include <cstddef>
#include <cstdint>
#include <span>

namespace kovra::euc_jp {

inline constexpr std::size_t INDEX_SIZE = 94 * 94;

/// JIS X 0208 code point per pointer; 0 where the pointer names no character.
extern const std::uint16_t JIS0208[INDEX_SIZE];
/// JIS X 0212 code point per pointer (the 0x8F three-byte form); 0 where none.
extern const std::uint16_t JIS0212[INDEX_SIZE];

struct EncodeEntry {
  std::uint16_t code_point;
  std::uint16_t pointer;  ///< the first JIS X 0208 pointer that names code_point
};

/// Every code point of JIS0208 once, sorted by code point.
extern const std::span<const EncodeEntry> JIS0208_ENCODE;

}  // namespace kovra::euc_jp
