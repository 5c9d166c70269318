#pragma once
// The games' font tables (glyph number -> two-byte EUC-JP code), the font map (JIS X 0208 position
// -> glyph number) and the glyph set (72 bytes of 24x24 one-bit pixels per glyph).

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "pack/file_data.h"
#include "pack/vuskpack.h"
#include "util/result.h"

namespace kovra {

using FontTable = std::vector<std::uint8_t>;
inline constexpr std::size_t FONT_MAP_SIZE = 8836;
using FontMap = std::array<std::uint16_t, FONT_MAP_SIZE>;
using GlyphSet = std::vector<std::uint8_t>;
inline constexpr std::size_t GLYPH_BYTES = 72;

/// Reads name (relative to the current directory), else directory/name, else the built-in table
/// when name is exactly "mrqfont.tbl", "dvkfont.tbl" or "yvfont.tbl" (logging the second read's
/// error, which names directory/name); else that error.
Result<FontTable, IoError> load_font_table(std::string_view name, const std::filesystem::path& directory);

/// The built-in table of that exact name (case included), or none. The bytes live as long as the
/// program. Built-in tables are placeholders past their first entries.
std::optional<std::span<const std::uint8_t>> builtin_font_table(std::string_view name);

/// Map from JIS X 0208 position to glyph number; later entries win, pairs without a position and an
/// odd last byte are skipped. Never fails.
FontMap build_font_map(std::span<const std::uint8_t> table);

/// Glyph number of the two-byte code c0 c1; codes below A1A1 read entry 0. 0 means none.
std::uint16_t glyph_for_code(const FontMap& map, std::uint8_t c0, std::uint8_t c1);

/// The glyph set from byte (g - 1) * 72 to its end (g >= 1), or empty when that lies beyond it or
/// g is 0. The span points into set.
std::span<const std::uint8_t> glyph_bytes(const GlyphSet& set, std::uint32_t g);

/// A new copy of "KNJ_ALL.KNJ" of the main archive with the key removed; none when the entry is
/// absent or its range lies outside the archive.
std::optional<GlyphSet> read_glyph_set(const VuskPack& pack);

}  // namespace kovra
