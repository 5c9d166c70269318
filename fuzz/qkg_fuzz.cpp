// QKG pictures against their second reading, decoded both into a new image and into a reused one.

#include "picture_check.h"

using namespace kovra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet_log();
  const std::span<const std::uint8_t> bytes(data, size);
  fuzz::check_decoder(
      bytes, fuzz::reference_qkg(bytes), [](auto b) { return decode_qkg(b); },
      [](auto b, IndexedImage& target) { return decode_qkg(b, target); });
  return 0;
}
