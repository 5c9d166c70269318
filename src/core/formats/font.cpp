#include "core/formats/font.h"

#include "core/log/log.h"

namespace kovra {
namespace {

// (0x21 * 94 + 0x21): the JIS position of A1A1 in the flat row * 94 + cell numbering.
constexpr long FIRST_POSITION = 3135;

}  // namespace

Result<FontTable, IoError> load_font_table(std::string_view name, const std::filesystem::path& directory) {
  const std::filesystem::path file(name);
  if (auto here = read_whole_file(file)) return std::move(here).value();
  auto in_directory = read_whole_file(directory / file);
  if (in_directory) return std::move(in_directory).value();
  if (auto builtin = builtin_font_table(name)) {
    // Not an error, but a game whose glyph file is ordered otherwise shows wrong characters: say so.
    log_fmt(1, "can't read font table {}; the built-in table is used", in_directory.error().message);
    return FontTable(builtin->begin(), builtin->end());
  }
  return Err{std::move(in_directory.error())};
}

FontMap build_font_map(std::span<const std::uint8_t> table) {
  FontMap map{};
  // An odd last byte belongs to no pair.
  const std::size_t entries = table.size() / 2;
  for (std::size_t j = 0; j < entries; ++j) {
    const long k =
        static_cast<long>(table[2 * j] & 0x7F) * 94 + (table[2 * j + 1] & 0x7F) - FIRST_POSITION;
    // Later entries win; glyph numbers are kept to 16 bits as the map stores them.
    if (k >= 0 && k < static_cast<long>(FONT_MAP_SIZE)) {
      map[static_cast<std::size_t>(k)] = static_cast<std::uint16_t>(j);
    }
  }
  return map;
}

std::uint16_t glyph_for_code(const FontMap& map, std::uint8_t c0, std::uint8_t c1) {
  const long k = static_cast<long>(c0 & 0x7F) * 94 + (c1 & 0x7F);
  const std::size_t index = k <= FIRST_POSITION ? 0 : static_cast<std::size_t>(k - FIRST_POSITION);
  return index < map.size() ? map[index] : 0;
}

std::span<const std::uint8_t> glyph_bytes(const GlyphSet& set, std::uint32_t g) {
  // Glyph 0 never draws; it gets no bytes rather than an offset before the set.
  if (g == 0) return {};
  const std::uint64_t offset = static_cast<std::uint64_t>(g - 1) * GLYPH_BYTES;
  if (offset >= set.size()) return {};
  return std::span<const std::uint8_t>(set).subspan(static_cast<std::size_t>(offset));
}

std::optional<GlyphSet> read_glyph_set(const VuskPack& pack) {
  const auto index = vuskpack_find(pack, "KNJ_ALL.KNJ");
  if (!index) return std::nullopt;
  return vuskpack_read(pack, *index);
}

}  // namespace kovra
