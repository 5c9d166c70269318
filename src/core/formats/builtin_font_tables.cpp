// The built-in copies of the three games' font tables, used when a game directory holds no table
// file. Only their shape is the games' own: the size, the final newline, the first entries and the
// ASCII-pair glyphs at their numbers. The rest are placeholders — the JIS X 0208 punctuation row,
// the katakana and then the first-level kanji in code order, each code once — so a game whose own
// table file is missing shows wrong characters for most of its kanji; the games' own table files
// should be present.

#include <bitset>
#include <vector>

#include "core/formats/font.h"

namespace kovra {
namespace {

// An inclusive run of two-byte codes within one JIS row.
struct CodeRun {
  std::uint16_t first;
  std::uint16_t last;
};

// An entry fixed at its glyph number, whatever the code order around it.
struct PinnedEntry {
  std::size_t index;
  std::uint8_t b0;
  std::uint8_t b1;
};

struct BuiltinShape {
  std::string_view name;
  std::size_t entries;
  std::vector<CodeRun> head;  ///< the table's first entries, in order
  std::vector<PinnedEntry> pinned;
};

constexpr CodeRun IDEOGRAPHIC_SPACE{0xA1A1, 0xA1A1};
constexpr CodeRun BLACK_SQUARE{0xA2A3, 0xA2A3};
constexpr CodeRun CAPITALS{0xA3C1, 0xA3DA};
constexpr CodeRun SMALL_LETTERS{0xA3E1, 0xA3FA};
constexpr CodeRun DIGITS{0xA3B0, 0xA3B9};
constexpr CodeRun HIRAGANA{0xA4A2, 0xA4F3};

// The placeholder codes that follow the head: punctuation, katakana, first-level kanji.
std::vector<std::uint16_t> placeholder_codes() {
  std::vector<std::uint16_t> codes;
  for (unsigned c = 0xA1A1; c <= 0xA1FE; ++c) codes.push_back(static_cast<std::uint16_t>(c));
  for (unsigned c = 0xA5A1; c <= 0xA5F6; ++c) codes.push_back(static_cast<std::uint16_t>(c));
  for (unsigned row = 0xB0; row <= 0xCF; ++row) {
    const unsigned last_cell = row == 0xCF ? 0xD3 : 0xFE;  // the first level ends at CFD3
    for (unsigned cell = 0xA1; cell <= last_cell; ++cell) {
      codes.push_back(static_cast<std::uint16_t>(row << 8 | cell));
    }
  }
  return codes;
}

// Font-map position of a pair, or -1 when it has none (as build_font_map computes it).
long map_position(std::uint8_t b0, std::uint8_t b1) {
  const long k = static_cast<long>(b0 & 0x7F) * 94 + (b1 & 0x7F) - 3135;
  return k >= 0 && k < static_cast<long>(FONT_MAP_SIZE) ? k : -1;
}

// Lays the head and then the placeholder codes around the pinned entries. A code whose map
// position is already taken (by the head or a pinned pair) is skipped, so every built-in code maps
// to its own glyph number.
FontTable build_table(const BuiltinShape& shape) {
  std::bitset<FONT_MAP_SIZE> taken;
  std::vector<std::uint16_t> order;
  for (const CodeRun& run : shape.head) {
    for (unsigned c = run.first; c <= run.last; ++c) order.push_back(static_cast<std::uint16_t>(c));
  }
  for (std::uint16_t c : order) taken.set(static_cast<std::size_t>(map_position(c >> 8, c & 0xFF)));
  for (const PinnedEntry& p : shape.pinned) {
    if (const long k = map_position(p.b0, p.b1); k >= 0) taken.set(static_cast<std::size_t>(k));
  }
  for (std::uint16_t c : placeholder_codes()) {
    const auto k = static_cast<std::size_t>(map_position(c >> 8, c & 0xFF));
    if (!taken.test(k)) {
      taken.set(k);
      order.push_back(c);
    }
  }

  FontTable table;
  table.reserve(shape.entries * 2 + 1);
  std::size_t next = 0;
  for (std::size_t j = 0; j < shape.entries; ++j) {
    const PinnedEntry* pin = nullptr;
    for (const PinnedEntry& p : shape.pinned) {
      if (p.index == j) pin = &p;
    }
    if (pin != nullptr) {
      table.push_back(pin->b0);
      table.push_back(pin->b1);
    } else {
      const std::uint16_t c = order.at(next++);
      table.push_back(static_cast<std::uint8_t>(c >> 8));
      table.push_back(static_cast<std::uint8_t>(c & 0xFF));
    }
  }
  table.push_back('\n');
  return table;
}

struct BuiltinTable {
  std::string_view name;
  FontTable bytes;
};

const std::vector<BuiltinTable>& builtin_tables() {
  static const std::vector<BuiltinTable> tables = [] {
    const BuiltinShape shapes[] = {
        {"mrqfont.tbl", 1851, {IDEOGRAPHIC_SPACE, BLACK_SQUARE, HIRAGANA},
         {{99, 0x21, 0x3F}, {104, 0x63, 0x72}}},
        {"dvkfont.tbl", 2085, {IDEOGRAPHIC_SPACE, BLACK_SQUARE, CAPITALS, DIGITS, HIRAGANA},
         {{209, 0x21, 0x3F}, {227, 0x63, 0x72}}},
        {"yvfont.tbl", 2771,
         {IDEOGRAPHIC_SPACE, BLACK_SQUARE, CAPITALS, SMALL_LETTERS, DIGITS, HIRAGANA},
         {{144, 0x20, 0x20}, {2712, 0xA1, 0xBF}}},
    };
    std::vector<BuiltinTable> out;
    for (const BuiltinShape& s : shapes) out.push_back({s.name, build_table(s)});
    return out;
  }();
  return tables;
}

}  // namespace

std::optional<std::span<const std::uint8_t>> builtin_font_table(std::string_view name) {
  for (const BuiltinTable& t : builtin_tables()) {
    if (t.name == name) return std::span<const std::uint8_t>(t.bytes);
  }
  return std::nullopt;
}

}  // namespace kovra
