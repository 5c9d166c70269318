/*
 * Renders a layout as one JSON string by appending to a buffer. build_layout_json writes the
 * header, then renders blocks one at a time into a scratch string and appends them while the size
 * limit holds. Coordinates pass through layout_tenths before they are printed, so the text shows
 * the same rounded value that other users of that function see.
 */
#include "core/text/layout_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace kovra {

std::int32_t layout_tenths(float v) {
  // Single precision on purpose: the box values are floats and "equal to a tenth" must not depend on
  // how a wider type would round them.
  if (!std::isfinite(v)) return 0;
  // 0.25 becomes 2.5 and then 3. A large v can overflow to infinity here, which the comparisons
  // below catch.
  const float rounded = std::round(v * 10.0f);
  // Converting a float outside the target range is undefined, so both ends are handled before the
  // cast. 2147483648 is 2^31, which a float holds exactly, unlike the largest 32-bit integer.
  if (rounded >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (rounded <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(rounded);
}

namespace {

template <typename Int>
void append_integer(std::string& out, Int value) {
  // The longest 64-bit integer takes 20 characters, so to_chars cannot run out of room and its
  // error code needs no check.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

void append_escape(std::string& out, unsigned char c) {
  static constexpr char HEX[] = "0123456789abcdef";
  switch (c) {
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    default:
      out += "\\u00";
      out += HEX[c >> 4];
      out += HEX[c & 0x0F];
  }
}

void write_cluster(std::string& out, const LayoutCluster& c) {
  out += "{\"s\":";
  append_integer(out, c.start);
  out += ",\"e\":";
  append_integer(out, c.end);
  out += ",\"x\":";
  write_layout_number(out, c.x);
  out += ",\"y\":";
  write_layout_number(out, c.y);
  out += ",\"w\":";
  write_layout_number(out, c.w);
  out += ",\"h\":";
  write_layout_number(out, c.h);
  out += '}';
}

void write_block(std::string& out, const LayoutBlock& block) {
  out += "{\"block_id\":";
  write_json_string(out, block.id);
  out += ",\"role\":";
  write_json_string(out, layout_role_name(block.role));
  out += ",\"writing_mode\":";
  write_json_string(out, writing_mode_name(block.writing_mode));
  out += ",\"utf8_text\":";
  write_json_string(out, block.text);
  out += ",\"clusters\":[";
  for (std::size_t i = 0; i < block.clusters.size(); ++i) {
    if (i > 0) out += ',';
    write_cluster(out, block.clusters[i]);
  }
  out += "]}";
}

}  // namespace

void write_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char ch : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters
    // below.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20) {
      append_escape(out, c);
    } else {
      out += ch;
    }
  }
  out += '"';
}

void write_layout_number(std::string& out, float v) {
  // Integer tenths written with to_chars: no locale, no exponent, and -0 cannot appear.
  const std::int64_t tenths = layout_tenths(v);
  // In 64 bits even the smallest 32-bit value can be negated.
  const std::int64_t magnitude = tenths < 0 ? -tenths : tenths;
  // The sign comes from the tenths, not from the quotient: -5 must give "-0.5", but -5 / 10 is 0
  // and would lose it.
  if (tenths < 0) out += '-';
  append_integer(out, magnitude / 10);
  out += '.';
  out += static_cast<char>('0' + magnitude % 10);
}

std::string build_layout_json(std::uint64_t sequence, std::uint32_t canvas_width,
                              std::uint32_t canvas_height, std::span<const LayoutBlock> blocks) {
  std::string out;
  out.reserve(4096);
  out += "{\"schema\":1,\"sequence\":";
  append_integer(out, sequence);
  out += ",\"canvas_width\":";
  append_integer(out, canvas_width);
  out += ",\"canvas_height\":";
  append_integer(out, canvas_height);
  out += ",\"blocks\":[";

  std::string scratch;
  scratch.reserve(1024);
  const std::size_t count = std::min(blocks.size(), LAYOUT_MAX_BLOCKS);
  for (std::size_t i = 0; i < count; ++i) {
    // Rendering apart from the document gives the block's size before anything is appended, so a
    // block is never left half written.
    scratch.clear();
    write_block(scratch, blocks[i]);
    // The first block that does not fit ends the list, even if a later one is small enough; the
    // document thus holds an unbroken run from the start.
    const std::size_t comma = i > 0 ? 1 : 0;
    // 2 more for the closing bracket and brace, so the finished document stays within the limit.
    if (out.size() + comma + scratch.size() + 2 > LAYOUT_JSON_MAX_BYTES) break;
    if (comma) out += ',';
    out += scratch;
  }
  out += "]}";
  return out;
}

}  // namespace kovra
