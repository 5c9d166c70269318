// describe_save through the descriptor: any bytes as a save file, with metadata JSON or none.
// Input: one byte choosing the capacity, one byte m (0 no metadata, else m - 1 bytes of metadata
// text follow), then the file's bytes.

#include <string>
#include <vector>

#include "entry_points.h"

using namespace kovra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet_log();
  fuzz::Input in(data, size);
  const std::uint64_t capacity = fuzz::capacity_choice(in.u8());
  const std::uint8_t m = in.u8();
  const auto meta_bytes = in.take(m == 0 ? 0 : m - 1u);
  const std::string metadata(meta_bytes.begin(), meta_bytes.end());
  const auto file = in.rest();
  // The file's own copy, so that reading one byte past it is caught.
  const std::vector<std::uint8_t> bytes(file.begin(), file.end());

  std::vector<char> buffer(4096, '\x7f');
  const std::int32_t status = fuzz::descriptor().describe_save(
      bytes.data(), bytes.size(), m == 0 ? nullptr : metadata.c_str(), buffer.data(), capacity);
  fuzz::check(status == 1 || status == 0 || status == -2, "describe_save status");
  fuzz::check_copied(status, buffer.data(), capacity, status == 1);
  return 0;
}
