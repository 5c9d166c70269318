#pragma once
// Text decoding for the games' own bytes (EUC-JP, or text behind a byte-order mark) and the UTF-8
// to EUC-JP encoder used for glyph lookup and width measuring. Everything returns fresh strings and
// never fails: malformed input becomes U+FFFD.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kovra {

using Bytes = std::span<const std::uint8_t>;

inline Bytes as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

/// EF BB BF -> UTF-8, FF FE -> UTF-16LE, FE FF -> UTF-16BE, else EUC-JP. Returns UTF-8.
std::string decode_text(Bytes bytes);

/// EUC-JP to UTF-8 by the Encoding Standard's decoder: one U+FFFD per malformed sequence, an ASCII
/// byte after a bad lead is read again as ASCII, 0x8E half-width katakana, 0x8F JIS X 0212.
std::string decode_euc_jp(Bytes bytes);

/// The UTF-8 code point at bytes[pos] (pos < size), moving pos past it. A malformed sequence gives
/// none and leaves pos on the first byte that cannot continue it (maximal subpart), so that byte
/// starts the next one. The one UTF-8 decoder of the engine.
std::optional<char32_t> next_utf8_code_point(Bytes bytes, std::size_t& pos);

/// UTF-8 validation with replacement (maximal subpart: one U+FFFD per maximal ill-formed prefix).
std::string decode_utf8(Bytes bytes);

/// UTF-16 in either byte order to UTF-8; lone surrogates and a trailing odd byte become U+FFFD (a
/// high surrogate cut off by a trailing odd byte is one U+FFFD, as the Encoding Standard has it).
std::string decode_utf16(Bytes bytes, bool big_endian);

/// The EUC-JP bytes that stand in for a character EUC-JP cannot encode (two bytes, so text can
/// still be walked in byte pairs): the geta mark, A2 AE.
inline constexpr std::uint8_t EUC_JP_REPLACEMENT[2] = {0xA2, 0xAE};

/// UTF-8 (invalid sequences first replaced as by decode_utf8) to EUC-JP. ASCII stays one byte,
/// JIS X 0208 two bytes, half-width katakana 8E xx; anything else becomes EUC_JP_REPLACEMENT.
std::string encode_euc_jp(std::string_view utf8);

/// Appends the UTF-8 form of one code point (invalid ones as U+FFFD).
void append_utf8(std::string& out, char32_t cp);

}  // namespace kovra
