#include "audio/name_text.h"

#include <locale.h>
#include <wctype.h>

#include "core/log/text_codec.h"

namespace kovra {
namespace {

// Decodes one code point at pos; returns none for an ill-formed sequence.
std::optional<char32_t> next_code_point(std::string_view s, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t extra = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, cp = lead & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  if (s.size() - pos <= extra) return std::nullopt;
  for (std::size_t i = 1; i <= extra; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  pos += extra + 1;
  return cp;
}

// The locale whose character tables give the Unicode case mapping; none when the system lacks it,
// in which case only ASCII letters are lowered.
locale_t unicode_locale() {
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

char32_t lower_code_point(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  const locale_t loc = unicode_locale();
  if (loc == static_cast<locale_t>(nullptr)) return cp;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), loc));
}

}  // namespace

std::optional<std::u32string> utf8_code_points(std::string_view s) {
  std::u32string out;
  std::size_t pos = 0;
  while (pos < s.size()) {
    auto cp = next_code_point(s, pos);
    if (!cp) return std::nullopt;
    out.push_back(*cp);
  }
  return out;
}

bool is_valid_utf8(std::string_view s) { return utf8_code_points(s).has_value(); }

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

std::optional<std::string> unicode_lower(std::string_view s) {
  auto points = utf8_code_points(s);
  if (!points) return std::nullopt;
  std::string out;
  out.reserve(s.size());
  for (char32_t cp : *points) {
    if (cp == 0x130) {  // capital I with dot above lowers to two characters
      out.push_back('i');
      append_utf8(out, 0x307);
      continue;
    }
    append_utf8(out, lower_code_point(cp));
  }
  return out;
}

std::string path_text(const std::filesystem::path& path) {
  return decode_utf8(as_bytes(path.native()));
}

}  // namespace kovra
