/*
 * Converts EUC-JP, UTF-8 and UTF-16 bytes to UTF-8, and UTF-8 to EUC-JP, one code point at a time.
 * decode_text picks the decoder from the leading bytes. The EUC-JP and UTF-8 decoders share one
 * loop around a step function that reads a character and moves pos; the UTF-16 decoder walks
 * two-byte units itself, and all three write through append_utf8. Encoding runs the same UTF-8
 * step but hands its code points to append_euc_jp, which searches the reverse table.
 */
#include "core/encoding/text_codec.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>

#include "core/encoding/euc_jp_tables.h"

namespace kovra {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

constexpr bool in_range(std::uint32_t v, std::uint32_t lo, std::uint32_t hi) {
  return v >= lo && v <= hi;
}

}  // namespace

std::optional<char32_t> next_utf8_code_point(Bytes bytes, std::size_t& pos) {
  // The lead is consumed before it is judged, so pos advances even on failure and the loops built
  // on this function end.
  const std::uint8_t lead = bytes[pos++];
  if (lead < 0x80) return lead;
  std::size_t needed = 0;
  // These bounds apply to the first continuation byte only, where overlong forms, surrogates and
  // values above U+10FFFF can already be told from the second byte.
  std::uint8_t lower = 0x80;
  std::uint8_t upper = 0xBF;
  char32_t cp = 0;
  if (in_range(lead, 0xC2, 0xDF)) {
    needed = 1;
    cp = lead & 0x1F;
  } else if (in_range(lead, 0xE0, 0xEF)) {
    needed = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) lower = 0xA0;  // overlong
    if (lead == 0xED) upper = 0x9F;  // surrogates
  } else if (in_range(lead, 0xF0, 0xF4)) {
    needed = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) lower = 0x90;  // overlong
    if (lead == 0xF4) upper = 0x8F;  // above U+10FFFF
  } else {
    // Covers stray continuation bytes 80..BF, the leads C0 and C1, which could only start overlong
    // forms, and F5..FF.
    return std::nullopt;
  }
  for (; needed > 0; --needed) {
    if (pos == bytes.size() || !in_range(bytes[pos], lower, upper)) return std::nullopt;
    // Each continuation byte adds six bits: E3 81 82 goes 0x3, 0xC1, 0x3042.
    cp = (cp << 6) | (bytes[pos++] & 0x3F);
    lower = 0x80;
    upper = 0xBF;
  }
  return cp;
}

namespace {

// A malformed sequence reads as one U+FFFD.
char32_t next_utf8(Bytes bytes, std::size_t& pos) { return next_utf8_code_point(bytes, pos).value_or(REPLACEMENT); }

// One character from EUC-JP bytes[pos..], advancing pos. After a bad lead an ASCII byte is left in
// place to be read again; any other byte that broke the sequence is consumed with it.
char32_t next_euc_jp(Bytes bytes, std::size_t& pos) {
  std::uint8_t lead = bytes[pos++];
  if (lead < 0x80) return lead;
  if (lead != 0x8E && lead != 0x8F && !in_range(lead, 0xA1, 0xFE)) return REPLACEMENT;
  if (pos == bytes.size()) return REPLACEMENT;
  std::uint8_t byte = bytes[pos];
  if (lead == 0x8E && in_range(byte, 0xA1, 0xDF)) {
    ++pos;
    // Half-width katakana are consecutive in both sets, so an offset is enough: 8E B1 gives
    // U+FF71.
    return 0xFF61 - 0xA1 + byte;
  }
  const std::uint16_t* table = euc_jp::JIS0208;
  if (lead == 0x8F && in_range(byte, 0xA1, 0xFE)) {
    table = euc_jp::JIS0212;
    // The three-byte form drops its 0x8F here, so the other two bytes index JIS0212 just as a
    // two-byte character indexes JIS0208.
    lead = byte;
    if (++pos == bytes.size()) return REPLACEMENT;
    byte = bytes[pos];
  }
  if (byte >= 0x80) ++pos;
  // A lead still equal to 0x8E or 0x8F had no valid second byte; it fails this test and ends as
  // U+FFFD. The test also keeps the index within 0..8835, the bounds of both tables.
  if (in_range(lead, 0xA1, 0xFE) && in_range(byte, 0xA1, 0xFE)) {
    const char32_t cp = table[(lead - 0xA1) * 94 + (byte - 0xA1)];
    if (cp != 0) return cp;
  }
  return REPLACEMENT;
}

// Next must consume at least one byte per call, or the loop would not end.
template <typename Next>
std::string decode_with(Bytes bytes, Next next) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) append_utf8(out, next(bytes, pos));
  return out;
}

// The first JIS X 0208 pointer of cp, or -1 when the set lacks it.
int jis0208_pointer(char32_t cp) {
  const auto& table = euc_jp::JIS0208_ENCODE;
  const auto before = [](const euc_jp::EncodeEntry& e, char32_t c) { return e.code_point < c; };
  // The binary search relies on JIS0208_ENCODE being sorted by code point.
  const auto it = std::lower_bound(table.begin(), table.end(), cp, before);
  if (it == table.end() || it->code_point != cp) return -1;
  return it->pointer;
}

void append_euc_jp(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
    return;
  }
  // The yen sign and, below, the overline become the single bytes 5C and 7E, which decode back as
  // backslash and tilde, so these two do not survive a round trip.
  if (cp == 0x00A5) {
    out += '\x5C';
    return;
  }
  if (cp == 0x203E) {
    out += '\x7E';
    return;
  }
  if (in_range(cp, 0xFF61, 0xFF9F)) {
    out += '\x8E';
    out += static_cast<char>(cp - 0xFF61 + 0xA1);
    return;
  }
  // The minus sign is looked up as the full-width hyphen-minus, as the Encoding Standard's encoder
  // does.
  if (cp == 0x2212) cp = 0xFF0D;
  const int pointer = jis0208_pointer(cp);
  if (pointer < 0) {
    out.append(reinterpret_cast<const char*>(EUC_JP_REPLACEMENT), sizeof EUC_JP_REPLACEMENT);
    return;
  }
  // Undoes the pointer formula: pointer 283 is 3 * 94 + 1, giving the bytes A4 A2.
  out += static_cast<char>(pointer / 94 + 0xA1);
  out += static_cast<char>(pointer % 94 + 0xA1);
}

}  // namespace

void append_utf8(std::string& out, char32_t cp) {
  // Replaced before the length is chosen, so the branches below see only encodable values and four
  // bytes suffice.
  if (cp > 0x10FFFF || in_range(cp, 0xD800, 0xDFFF)) cp = REPLACEMENT;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string decode_euc_jp(Bytes bytes) { return decode_with(bytes, next_euc_jp); }

std::string decode_utf8(Bytes bytes) { return decode_with(bytes, next_utf8); }

std::string decode_utf16(Bytes bytes, bool big_endian) {
  std::string out;
  // Upper bound: a unit yields at most three bytes, a surrogate pair four for its two units, and
  // an odd last byte one three-byte U+FFFD.
  out.reserve(bytes.size() / 2 * 3 + 3);
  const std::size_t units = bytes.size() / 2;
  auto unit_at = [&](std::size_t i) -> char32_t {
    const std::uint8_t a = bytes[2 * i];
    const std::uint8_t b = bytes[2 * i + 1];
    return big_endian ? (a << 8 | b) : (b << 8 | a);
  };
  for (std::size_t i = 0; i < units; ++i) {
    const char32_t unit = unit_at(i);
    if (in_range(unit, 0xD800, 0xDBFF)) {
      if (i + 1 < units && in_range(unit_at(i + 1), 0xDC00, 0xDFFF)) {
        // The high half supplies the upper ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // U+1F600.
        append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (unit_at(i + 1) - 0xDC00));
        ++i;
        continue;
      }
      // A high surrogate cut off by the end takes a trailing odd byte into the same U+FFFD.
      append_utf8(out, REPLACEMENT);
      if (i + 1 == units) return out;
      continue;
    }
    append_utf8(out, unit);  // a lone low surrogate comes out as U+FFFD
  }
  if (bytes.size() % 2 != 0) append_utf8(out, REPLACEMENT);
  return out;
}

std::string decode_text(Bytes bytes) {
  const auto starts_with = [&](std::initializer_list<std::uint8_t> mark) {
    return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
  };
  // The mark is cut off before decoding, so it does not appear in the result.
  if (starts_with({0xEF, 0xBB, 0xBF})) return decode_utf8(bytes.subspan(3));
  if (starts_with({0xFF, 0xFE})) return decode_utf16(bytes.subspan(2), false);
  if (starts_with({0xFE, 0xFF})) return decode_utf16(bytes.subspan(2), true);
  return decode_euc_jp(bytes);
}

std::string encode_euc_jp(std::string_view utf8) {
  const Bytes bytes = as_bytes(utf8);
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) append_euc_jp(out, next_utf8(bytes, pos));
  return out;
}

}  // namespace kovra
