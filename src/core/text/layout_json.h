#pragma once
// The text-layout JSON document: compact, members in a fixed order, numbers written by hand so that
// no locale can change them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/text/layout_block.h"

namespace kovra {

/// A complete layout document never exceeds this many bytes; blocks that would pass it are left out.
inline constexpr std::size_t LAYOUT_JSON_MAX_BYTES = 262144;

/// v x 10 in single precision, rounded to the nearest integer (halves away from zero), saturated to
/// the 32-bit range; a value that is not finite gives 0. Both the layout hash and the document use
/// it, so coordinates that hash equal are written equal.
std::int32_t layout_tenths(float v);

/// Appends `text` as a JSON string literal: quote, backslash and control characters escaped
/// (\b \t \n \f \r, others \u00xx), every other byte unchanged.
void write_json_string(std::string& out, std::string_view text);

/// Appends a coordinate as layout_tenths(v) / 10 with exactly one decimal ("16.0", "-2.5", "0.0").
void write_layout_number(std::string& out, float v);

/// The whole document for these contents: at most the first 64 blocks, and only as many as keep it
/// within LAYOUT_JSON_MAX_BYTES. Returns a new string.
std::string build_layout_json(std::uint64_t sequence, std::uint32_t canvas_width,
                              std::uint32_t canvas_height, std::span<const LayoutBlock> blocks);

}  // namespace kovra
