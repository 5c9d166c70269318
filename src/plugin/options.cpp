/*
 * Reads the host's settings, either from the options JSON at creation or from single value words,
 * into ranges the runtime commands take. Text and JSON values share the same conversions: a JSON
 * string goes through the public word parsers, a JSON number straight to the integer or fraction
 * rules. Bad input raises no error; it gives an empty optional or leaves the default standing.
 */
#include "plugin/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "core/encoding/text_codec.h"
#include "plugin/game_dir.h"
#include "plugin/json_text.h"

namespace kovra {

namespace {

// The code points with Unicode's White_Space property. Zero is not among them, so the trimming
// loops stop at a code point that cannot be decoded.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// A decimal integer with an optional sign, whole text; none when it does not fit.
template <typename T>
std::optional<T> parse_integer(std::string_view text) {
  // from_chars takes a leading minus but no plus, so the plus is removed here. A second sign is
  // refused, or "+-5" would be read as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  }
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> parse_float(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also accepts "inf" and "nan", which must not reach the volume rules.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// 50 gives 500 and 100 gives 1000, but 101 is already per mille and stays 101; 5000 is cut to
// 1000.
std::int32_t volume_from_integer(std::int64_t v) {
  if (v <= 0) return 0;
  if (v <= 100) return static_cast<std::int32_t>(v * 10);
  return static_cast<std::int32_t>(std::min<std::int64_t>(v, 1000));
}

// 0.5 gives 500, 1.5 gives 15, 50.5 gives 505 and 250.4 gives 250. A fractional 1.0 is the full
// 1000, whereas the integer 1 is one per cent, 10.
std::int32_t volume_from_fraction(double v) {
  double x = std::clamp(v, 0.0, 1000.0);
  if (x <= 1.0) {
    x *= 1000.0;
  } else if (x <= 100.0) {
    x *= 10.0;
  }
  return static_cast<std::int32_t>(std::round(x));
}

constexpr std::uint64_t TWO_TO_63 = std::uint64_t{1} << 63;

std::optional<std::int32_t> json_volume(const Json& v) {
  if (v.is_string()) return parse_volume(v.get_ref<const std::string&>());
  // The unsigned test must come first, because is_number_integer is also true for unsigned
  // numbers.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    // From 2^63 on, the signed cast would turn negative and give volume 0; the fraction rule
    // clamps such a number to 1000.
    if (u >= TWO_TO_63) return volume_from_fraction(static_cast<double>(u));
    return volume_from_integer(static_cast<std::int64_t>(u));
  }
  if (v.is_number_integer()) return volume_from_integer(v.get<std::int64_t>());
  if (v.is_number_float()) return volume_from_fraction(v.get<double>());
  return std::nullopt;
}

std::optional<std::int32_t> json_auto_speed(const Json& v) {
  if (v.is_string()) return parse_auto_speed(v.get_ref<const std::string&>());
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u >= TWO_TO_63) return std::nullopt;
    return static_cast<std::int32_t>(std::min<std::uint64_t>(std::max<std::uint64_t>(u, 10), 1000));
  }
  if (v.is_number_integer()) return 10;  // a negative whole number
  return std::nullopt;
}

// Keeps the low 32 bits of a whole number: 4294967301 gives 5 and -1 stays -1. Strings, fractions
// and other kinds give -1, the default.
std::int32_t json_start_scn(const Json& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u >= TWO_TO_63) return -1;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(u));
  }
  if (v.is_number_integer()) return static_cast<std::int32_t>(static_cast<std::uint32_t>(v.get<std::int64_t>()));
  return -1;
}

// Sets the bit only for a boolean equal to when. "effects": false sets bit 0, while true, a
// missing member or the number 0 leaves it clear.
void read_flag(const Json& doc, const char* key, bool when, std::uint32_t bit, std::uint32_t& flags) {
  const auto it = doc.find(key);
  if (it != doc.end() && it->is_boolean() && it->get<bool>() == when) flags |= bit;
}

// Text with Unicode white space removed from both ends (text is valid UTF-8).
std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    std::size_t len = 0;
    if (!is_white_space(next_utf8_code_point(as_bytes(text), len).value_or(0))) break;
    text.remove_prefix(len);
  }
  while (!text.empty()) {
    // Steps back over continuation bytes to the lead byte of the last code point: for U+3000,
    // stored as E3 80 80, start moves back two bytes and all three are removed together.
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t len = 0;
    if (!is_white_space(next_utf8_code_point(as_bytes(text.substr(start)), len).value_or(0))) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

}  // namespace

std::optional<bool> parse_bool_word(std::string_view text) {
  const std::string word = ascii_lower(trim_white_space(text));
  if (word == "1" || word == "true" || word == "yes" || word == "on") return true;
  if (word == "0" || word == "false" || word == "no" || word == "off") return false;
  return std::nullopt;
}

std::optional<std::int32_t> parse_auto_speed(std::string_view text) {
  const std::string word = ascii_lower(trim_white_space(text));
  if (word.empty()) return std::nullopt;
  if (word == "slow") return 200;
  if (word == "normal" || word == "default") return 100;
  if (word == "fast") return 50;
  // "5" gives 10 and "5000" gives 1000, but "99999999999" does not fit 32 bits and gives none,
  // although the same value as a JSON number is clamped to 1000.
  const std::optional<std::int32_t> n = parse_integer<std::int32_t>(word);
  if (!n) return std::nullopt;
  return std::clamp(*n, 10, 1000);
}

std::optional<std::int32_t> parse_volume(std::string_view text) {
  const std::string_view word = trim_white_space(text);
  if (word.empty() || word == "+" || word == "-") return std::nullopt;
  // The integer reading goes first, so "1" gives 10 while "1.0" gives 1000. Digits too long for 64
  // bits fall through to the float reading and end at 1000.
  if (const std::optional<std::int64_t> n = parse_integer<std::int64_t>(word)) return volume_from_integer(*n);
  const std::optional<double> x = parse_float(word);
  if (!x) return std::nullopt;
  return volume_from_fraction(*x);
}

std::uint32_t game_number_from_id(const char* game_id) {
  if (game_id == nullptr || !is_valid_utf8(game_id)) return 0;
  const std::string id = ascii_lower(game_id);
  if (id == "mirelo" || id == "mirello" || id == "gosr1") return 1;
  if (id == "dravoli" || id == "gosr2") return 2;
  if (id == "palvane" || id == "pal vane" || id == "gosr3") return 3;
  return 0;
}

ParsedOptions parse_options(const char* json_text) {
  ParsedOptions out;
  if (json_text == nullptr || *json_text == '\0' || !is_valid_utf8(json_text)) return out;
  // With false as the last argument a syntax error gives a discarded value instead of an
  // exception.
  const Json doc = Json::parse(json_text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return out;
  read_flag(doc, "effects", false, 1u << 0, out.flags);
  read_flag(doc, "background_effects", false, 1u << 1, out.flags);
  read_flag(doc, "click_finishes_page", false, 1u << 2, out.flags);
  read_flag(doc, "demo", true, 1u << 3, out.flags);
  if (const auto it = doc.find("start_scn"); it != doc.end()) out.start_scn = json_start_scn(*it);
  if (const auto it = doc.find("seed"); it != doc.end() && it->is_number_unsigned()) {
    out.seed = it->get<std::uint64_t>();
  }
  if (const auto it = doc.find("auto_speed"); it != doc.end()) out.auto_speed = json_auto_speed(*it);
  if (const auto it = doc.find("music_volume"); it != doc.end()) out.music_volume = json_volume(*it);
  if (const auto it = doc.find("sound_volume"); it != doc.end()) out.sound_volume = json_volume(*it);
  // The first of the two names that holds a boolean wins; a first one of another type lets the
  // second count.
  for (const char* key : {"text_layout_tracking", "in_game_text_selection"}) {
    const auto it = doc.find(key);
    if (it != doc.end() && it->is_boolean()) {
      out.text_layout_tracking = it->get<bool>();
      break;
    }
  }
  return out;
}

}  // namespace kovra
