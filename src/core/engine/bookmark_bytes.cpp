/*
 * Reads and writes the bookmark fields shared between games. Reads go through stored_byte, which
 * turns missing bytes into -1, whereas writes do no bounds check and need a large enough buffer.
 */
#include "core/engine/bookmark_bytes.h"



namespace kovra {

std::int32_t stored_byte(std::span<const std::uint8_t> bytes, std::size_t at) {
  return at < bytes.size() ? std::int32_t{bytes[at]} : -1;
}

std::uint8_t low_byte(std::int64_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

std::int32_t read_scene_offset(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint32_t sum = 0;
  // Unsigned arithmetic makes the wrap well defined. Bytes 00 00 01 02 give 258; four missing
  // bytes give 0xFEFEFEFF, not -1.
  for (std::size_t i = 0; i < 4; ++i) sum += static_cast<std::uint32_t>(stored_byte(bytes, at + i)) << (8 * (3 - i));
  return static_cast<std::int32_t>(sum);
}

void write_scene_offset(std::span<std::uint8_t> out, std::size_t at, std::int64_t offset) {
  const auto value = static_cast<std::uint32_t>(offset);
  for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * (3 - i)));
}

std::uint8_t stored_bg_type(std::int32_t type) { return type == 0 ? 0 : (type == 1 ? 1 : 2); }

void write_scene_head(std::span<std::uint8_t> out, const ScenePoint& point) {
  // Only the low byte survives, so a scenario of -1 is stored as 255 and reads back as 255.
  out[0] = low_byte(point.scn);
  out[1] = low_byte(point.blk);
  write_scene_offset(out, 2, point.scn_offset);
  out[6] = point.bg_type;
  out[7] = low_byte(point.bg_no);
  out[8] = 0;  // reserved
  for (std::size_t i = 0; i < 3; ++i) out[9 + i] = low_byte(point.character_no[i]);
}

void read_scene_head(std::span<const std::uint8_t> bytes, ScenePoint& point) {
  point.scn = stored_byte(bytes, 0);
  point.blk = stored_byte(bytes, 1);
  point.scn_offset = read_scene_offset(bytes, 2);
  // The type is normalised on reading, so a missing byte becomes 2 here while the other fields
  // keep -1.
  point.bg_type = stored_bg_type(stored_byte(bytes, 6));
  point.bg_no = stored_byte(bytes, 7);
  for (std::size_t i = 0; i < 3; ++i) point.character_no[i] = stored_byte(bytes, 9 + i);
}

}  // namespace kovra
