#pragma once
// Text helpers for file and entry names: UTF-8 checks, case folding and display of paths.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kovra {

/// The code points of s when it is valid UTF-8 (shortest forms, no surrogates), else none.
std::optional<std::u32string> utf8_code_points(std::string_view s);
bool is_valid_utf8(std::string_view s);

/// ASCII letters lowered, every other byte kept.
std::string ascii_lower(std::string_view s);

/// Lowercases valid UTF-8 text by the Unicode lowercase mapping of each character (U+0130 becomes
/// "i" and U+0307, as in the full mapping). Returns none for text that is not valid UTF-8.
std::optional<std::string> unicode_lower(std::string_view s);

/// The path as UTF-8 text; bytes that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace kovra
