/*
 * Maps a bookmark file name to its game and slot by matching a lower-cased copy against a prefix
 * table and a fixed suffix, then reading what lies between as the number.
 */
#include "core/encoding/save_names.h"

#include <string>

namespace kovra {
namespace {

struct SavePrefix {
  std::string_view prefix;
  std::uint8_t game;
};

constexpr SavePrefix SAVE_PREFIXES[] = {{"mirelo", 0}, {"dravoli", 1}, {"palvane", 2}};
constexpr std::string_view SAVE_SUFFIX = ".dat";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

SaveSlot parse_save_slot_name(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const std::string_view text = lower;
  if (!text.ends_with(SAVE_SUFFIX)) return {};
  for (const SavePrefix& p : SAVE_PREFIXES) {
    if (!text.starts_with(p.prefix)) continue;
    // Keeps the unsigned subtraction below from wrapping should a prefix and the suffix overlap.
    if (text.size() < p.prefix.size() + SAVE_SUFFIX.size()) return {};
    const std::string_view digits =
        text.substr(p.prefix.size(), text.size() - p.prefix.size() - SAVE_SUFFIX.size());
    // A leading zero passes, so "mirelo03.dat" gives slot 3, while "mirelo100.dat" is refused.
    if (digits.empty() || digits.size() > 2) return {};
    std::uint32_t slot = 0;
    for (char c : digits) {
      if (!is_digit(c)) return {};
      slot = slot * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return {p.game, slot};
  }
  return {};
}

}  // namespace kovra
