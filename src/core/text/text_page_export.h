#pragma once
// The read-only views of a text page that the host layer hands to the host: the glyph count, the
// page as plain text, and the text layout with one box per character.

#include <cstdint>
#include <span>
#include <string>

#include "core/text/layout_block.h"
#include "core/text/text_page.h"

namespace kovra {

/// Cells over the whole page whose glyph number is not 0 (known to the font table or not).
/// Allocates nothing; never fails.
std::uint64_t text_page_glyph_count(const TextPage& page);

/// The page as UTF-8, one line per row joined by "\n", trailing empty rows dropped; each row's
/// character bytes (from `font_table`, top bits set) are decoded as EUC-JP with replacement.
/// Returns a new string (empty for a page without characters); never fails.
std::string text_page_to_utf8(const TextPage& page, std::span<const std::uint8_t> font_table);

/// The layout of one frame: the overlay items as blocks, then (when show_text) the page's main text
/// as "dialogue-0" and each attribute group as "choice-{k}" (wait kind 6 or choice count > 0) or
/// "ui-{k}", k counting the groups by ascending signed attribute. A width or height not above 0 gives
/// an empty 0 x 0 snapshot. Returns a new snapshot owned by the caller; never fails.
TextLayoutSnapshot build_text_layout(const TextPage& page, std::span<const std::uint8_t> font_table,
                                     std::int32_t canvas_width, std::int32_t canvas_height,
                                     bool show_text, std::uint8_t wait_kind,
                                     std::int32_t text_choice_count,
                                     std::span<const OverlayItem> overlays);

}  // namespace kovra
