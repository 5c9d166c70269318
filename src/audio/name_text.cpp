#include "audio/name_text.h"

#include <locale.h>
#include <wctype.h>

#include "core/encoding/text_codec.h"

namespace kovra {
namespace {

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
    auto cp = next_utf8_code_point(as_bytes(s), pos);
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
