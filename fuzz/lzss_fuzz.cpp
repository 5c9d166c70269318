// LZSS in both forms against the reference unpacker: the same bytes out, and the bytes the stream
// does not reach left as they were. Input: one byte choosing the form, two bytes of output size,
// then the stream.

#include <vector>

#include "fuzz_support.h"
#include "pack/lzss.h"
#include "reference_lzss.h"

using namespace kovra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet_log();
  fuzz::Input in(data, size);
  const bool inverted = (in.u8() & 1) == 0;
  const std::size_t out_size = in.u16();
  const auto src = in.rest();

  constexpr std::uint8_t UNTOUCHED = 0xA5;
  std::vector<std::uint8_t> got(out_size, UNTOUCHED);
  if (inverted) {
    lzss_decompress(src, got);
  } else {
    lzss_decompress_plain(src, got);
  }
  std::vector<std::uint8_t> want(out_size, UNTOUCHED);
  std::size_t k = 0;
  fuzz::reference_lzss(src, inverted, out_size, [&](std::uint8_t c) { want[k++] = c; });
  fuzz::check(got == want, "lzss output differs from the reference");
  return 0;
}
