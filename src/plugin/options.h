#pragma once
// The host's settings by name: the options JSON of the configuration, the game ids, and the value
// words of set_option.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kovra {

/// What the options JSON gave; every member it does not give cleanly keeps its default.
struct ParsedOptions {
  std::uint32_t flags = 0;  ///< the RuntimeConfig flag bits 0..3
  std::int32_t start_scn = -1;
  std::uint64_t seed = 0;  ///< 0: the default seed
  std::optional<std::int32_t> auto_speed;
  std::optional<std::int32_t> music_volume;
  std::optional<std::int32_t> sound_volume;
  std::optional<bool> text_layout_tracking;
};

/// A null, empty, non-UTF-8 or non-JSON text, or one that is no object, gives the defaults.
ParsedOptions parse_options(const char* json_text);

/// 1..3 for a known game id (ASCII case ignored, nothing trimmed), 0 for anything else or null.
std::uint32_t game_number_from_id(const char* game_id);

/// "1", "true", "yes", "on" / "0", "false", "no", "off" after trimming and lower-casing; else none.
std::optional<bool> parse_bool_word(std::string_view text);

/// "slow" 200, "normal" and "default" 100, "fast" 50, or a 32-bit integer clamped to 10..1000.
std::optional<std::int32_t> parse_auto_speed(std::string_view text);

/// Per mille: integers 1..100 are per cent, larger ones per mille (at most 1000); other numbers up
/// to 1 are fractions of the whole, up to 100 per cent, beyond that per mille.
std::optional<std::int32_t> parse_volume(std::string_view text);

}  // namespace kovra
