/*
 * Assembles a scenario file by appending to one growing buffer and filling in offsets as each
 * position becomes known. The script section goes in before the message section, since the second
 * start depends on the packed length of the first.
 */
#include "support/scenario_writer.h"

#include "support/lzss_encoder.h"

namespace kovra::test {
namespace {

void put_u16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void append_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void pad16(std::vector<std::uint8_t>& out) {
  while (out.size() % 16 != 0) out.push_back(0);
}

}  // namespace

std::vector<std::uint8_t> build_script_section(const std::vector<std::vector<std::uint8_t>>& blocks) {
  std::vector<std::uint8_t> out(2 + 2 * blocks.size(), 0);
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    // The current size is where the block is about to be appended, so it must be read before the
    // insert. Blocks of 1 and 3 bytes follow a 6-byte table and start at 6 and 7.
    put_u16(out, 2 + 2 * b, static_cast<std::uint32_t>(out.size()));
    out.insert(out.end(), blocks[b].begin(), blocks[b].end());
  }
  return out;
}

std::vector<std::uint8_t> write_scenario(std::span<const std::uint8_t> script,
                                         std::span<const std::uint8_t> message,
                                         const ScenarioOptions& options) {
  std::vector<std::uint8_t> out(16, 0);
  put_u16(out, 0, static_cast<std::uint32_t>(out.size() / 16));
  append_u32(out, options.script_size.value_or(static_cast<std::uint32_t>(script.size())));
  const auto packed_script = lzss_encode(script);
  out.insert(out.end(), packed_script.begin(), packed_script.end());
  // Section starts are stored divided by 16, so the buffer must end on a 16-byte boundary before
  // the next start is taken.
  pad16(out);
  put_u16(out, 2, static_cast<std::uint32_t>(out.size() / 16));
  append_u32(out, options.message_size.value_or(static_cast<std::uint32_t>(message.size())));
  const auto packed_message = lzss_encode(message);
  out.insert(out.end(), packed_message.begin(), packed_message.end());
  return out;
}

}  // namespace kovra::test
