/*
 * Turns a page's glyph cells into text in two forms: a plain string with one line per row, and a
 * layout with a box per character. Both find a cell's character code through cell_char. For the
 * layout, collect_page_text first separates main text from the attribute groups. Overlays, main
 * text and groups then go to record_text_block in that order, so when the block list fills up, the
 * overlays have had first claim on its places.
 */
#include "core/text/text_page_export.h"

#include <array>
#include <map>
#include <optional>

#include "core/encoding/text_codec.h"

namespace kovra {

namespace {

using CharBytes = std::array<std::uint8_t, 2>;

// The EUC-JP code of a cell's glyph, or none. The glyph number is read as signed 32-bit and 2g + 1
// is worked out in 64 bits, so no glyph number can wrap into the table.
std::optional<CharBytes> cell_char(const TextCell& cell, std::span<const std::uint8_t> table) {
  const std::int64_t g = static_cast<std::int32_t>(cell.glyph);
  // Glyph g uses table bytes 2g and 2g + 1, so glyph 1 needs a table of at least 4 bytes.
  if (g <= 0 || 2 * g + 1 >= static_cast<std::int64_t>(table.size())) return std::nullopt;
  const auto i = static_cast<std::size_t>(2 * g);
  // EUC-JP is the 7-bit code with the top bit of both bytes set: 30 21 becomes B0 A1.
  return CharBytes{static_cast<std::uint8_t>(table[i] | 0x80),
                   static_cast<std::uint8_t>(table[i + 1] | 0x80)};
}

LayoutCluster cell_box(const TextRow& row, int r, int c, std::size_t start, std::size_t end) {
  // Summed in 64 bits, so an extreme x_origin cannot overflow. With origin 16, row 2, column 3
  // lies at x = 16 + 72 = 88 and y = 64 + 8 = 72.
  const std::int64_t x = std::int64_t{row.x_origin} + std::int64_t{TEXT_CELL_WIDTH} * c;
  const std::int64_t y = std::int64_t{TEXT_ROW_HEIGHT} * r + TEXT_TOP;
  return LayoutCluster{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end),
                       static_cast<float>(x), static_cast<float>(y),
                       static_cast<float>(TEXT_GLYPH_SIZE), static_cast<float>(TEXT_GLYPH_SIZE)};
}

// Clusters hold byte offsets into text, so text may only grow at its end. Two three-byte
// characters get the ranges [0, 3) and [3, 6).
struct TextGroup {
  std::string text;
  std::vector<LayoutCluster> clusters;

  void add(std::string_view ch, const TextRow& row, int r, int c) {
    const std::size_t start = text.size();
    text += ch;
    clusters.push_back(cell_box(row, r, c, start, text.size()));
  }
};

// Main text and the attribute groups of a page; groups ordered by their attribute as signed.
struct PageText {
  TextGroup dialogue;
  std::map<std::int32_t, TextGroup> groups;
  // -1 means no main text yet, so text that starts far down the page gets no leading line break.
  int last_main_row = -1;

  void add_main(std::string_view ch, const TextRow& row, int r, int c) {
    // A gap of one or more rows without main text becomes one line break; adjacent rows join.
    if (last_main_row >= 0 && last_main_row != r && last_main_row != r - 1) dialogue.text += '\n';
    // With main text in rows 0, 1 and 4, the first two join and one line break comes before row 4.
    // This relies on rows arriving in ascending order.
    last_main_row = r;
    dialogue.add(ch, row, r, c);
  }
};

PageText collect_page_text(const TextPage& page, std::span<const std::uint8_t> table) {
  PageText out;
  for (int r = 0; r < TEXT_ROWS; ++r) {
    const TextRow& row = page.rows[static_cast<std::size_t>(r)];
    for (int c = 0; c < TEXT_COLUMNS; ++c) {
      const TextCell& cell = row.cells[static_cast<std::size_t>(c)];
      const auto code = cell_char(cell, table);
      if (!code) continue;
      const std::string ch = decode_text(*code);
      if (ch.empty()) continue;
      if (cell.attr == 0) {
        out.add_main(ch, row, r, c);
      } else {
        // The group is created with its first decoded character, so an attribute whose cells give
        // no text gets no group. Unlike main text, a group that spans rows gets no line breaks.
        out.groups[static_cast<std::int32_t>(cell.attr)].add(ch, row, r, c);
      }
    }
  }
  return out;
}

}  // namespace

std::uint64_t text_page_glyph_count(const TextPage& page) {
  // Counts nonzero glyph numbers, including those cell_char finds no code for.
  std::uint64_t count = 0;
  for (const TextRow& row : page.rows) {
    for (const TextCell& cell : row.cells) count += cell.glyph != 0 ? 1 : 0;
  }
  return count;
}

std::string text_page_to_utf8(const TextPage& page, std::span<const std::uint8_t> font_table) {
  std::array<std::string, TEXT_ROWS> lines;
  // One past the last row with text: empty rows below it are dropped, those above stay as empty
  // lines. Text A in row 0 and B in row 2 gives A, an empty line, B.
  std::size_t used = 0;
  for (std::size_t r = 0; r < lines.size(); ++r) {
    std::vector<std::uint8_t> bytes;
    for (const TextCell& cell : page.rows[r].cells) {
      if (const auto code = cell_char(cell, font_table)) {
        bytes.insert(bytes.end(), code->begin(), code->end());
      }
    }
    // Straight EUC-JP: cells whose codes happen to begin with EF BB BF or FF FE are characters, not a
    // byte-order mark.
    lines[r] = decode_euc_jp(bytes);
    if (!lines[r].empty()) used = r + 1;
  }
  std::string text;
  for (std::size_t r = 0; r < used; ++r) {
    if (r > 0) text += '\n';
    text += lines[r];
  }
  return text;
}

TextLayoutSnapshot build_text_layout(const TextPage& page, std::span<const std::uint8_t> font_table,
                                     std::int32_t canvas_width, std::int32_t canvas_height,
                                     bool show_text, std::uint8_t wait_kind,
                                     std::int32_t text_choice_count,
                                     std::span<const OverlayItem> overlays) {
  // The empty snapshot has a 0 x 0 canvas, which the store treats as no content.
  if (canvas_width <= 0 || canvas_height <= 0) return {};
  TextLayoutSnapshot snapshot;
  snapshot.canvas_width = static_cast<std::uint32_t>(canvas_width);
  snapshot.canvas_height = static_cast<std::uint32_t>(canvas_height);
  for (const OverlayItem& item : overlays) {
    record_text_block(snapshot.blocks, item.id, item.role, item.writing_mode, item.text, item.clusters);
  }
  if (!show_text) return snapshot;

  PageText text = collect_page_text(page, font_table);
  if (!text.dialogue.clusters.empty()) {
    // An overlay that already uses this id is replaced in its place, not joined by a second block.
    record_text_block(snapshot.blocks, "dialogue-0", LayoutRole::DIALOGUE, WritingMode::LTR,
                      std::move(text.dialogue.text), std::move(text.dialogue.clusters));
  }
  constexpr std::uint8_t WAIT_SELECT = 6;
  // Decided once for the page: the groups are either all choices or all interface text.
  const bool choices = wait_kind == WAIT_SELECT || text_choice_count > 0;
  std::size_t k = 0;
  for (auto& [attr, group] : text.groups) {
    // Numbers follow the signed order of the attributes, not their values: attributes 5 and 9
    // become "ui-0" and "ui-1". The number moves on even if the block is not recorded.
    const std::string id = (choices ? "choice-" : "ui-") + std::to_string(k++);
    record_text_block(snapshot.blocks, id, choices ? LayoutRole::CHOICE : LayoutRole::UI,
                      WritingMode::LTR, std::move(group.text), std::move(group.clusters));
  }
  return snapshot;
}

}  // namespace kovra
