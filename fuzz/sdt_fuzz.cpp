// Dravoli's SDT frames against a second reading: the size field, the LZSS pixels and the rows
// turned over. Input: one byte choosing the frame size (one of the opening's three sizes for three
// of its sixteen values, else a small one from the next two bytes, negative ones included: a full
// frame costs a fresh 512 KiB picture, so most inputs take the same paths on small ones), then
// the entry's bytes.

#include <algorithm>
#include <vector>

#include "core/games/dravoli/dravoli_opening.h"
#include "fuzz_support.h"
#include "reference_lzss.h"

using namespace kovra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet_log();
  fuzz::Input in(data, size);
  static constexpr std::int32_t SIZES[][2] = {{336, 400}, {448, 512}, {1280, 400}};
  const std::uint8_t choice = in.u8();
  const std::int32_t small_w = in.u8() % 11 - 2;
  const std::int32_t small_h = in.u8() % 11 - 2;
  const std::int32_t w = choice % 16 < 3 ? SIZES[choice % 16][0] : small_w;
  const std::int32_t h = choice % 16 < 3 ? SIZES[choice % 16][1] : small_h;
  const auto bytes = in.rest();
  const std::vector<std::uint8_t> entry(bytes.begin(), bytes.end());

  const IndexedImage got = decode_sdt_frame(entry, w, h);

  const std::uint64_t width = std::max(w, 0);
  const std::uint64_t height = std::max(h, 0);
  std::uint64_t declared = 0;
  for (std::size_t i = 0; i < 4 && i < entry.size(); ++i) declared |= std::uint64_t{entry[i]} << (8 * i);
  // Kept from input to input: its storage is reused.
  static std::vector<std::uint8_t> want;
  want.assign(width * height, 0);
  std::uint64_t k = 0;
  const std::span<const std::uint8_t> stream =
      entry.size() > 4 ? std::span<const std::uint8_t>(entry).subspan(4) : std::span<const std::uint8_t>{};
  fuzz::reference_lzss(stream, true, std::min(declared, width * height), [&](std::uint8_t c) {
    // Stored bottom row first.
    want[(height - 1 - k / width) * width + k % width] = c;
    ++k;
  });
  fuzz::check(got.width == static_cast<std::int32_t>(width) && got.height == static_cast<std::int32_t>(height),
              "frame size as asked");
  fuzz::check(got.pixels == want, "frame pixels match the reference");
  return 0;
}
