// Palvane's executable scan against a second reading that follows the two searches byte by byte:
// the same sprite offset, or the same reason for having none.

#include <algorithm>
#include <array>
#include <optional>

#include "core/games/palvane/palvane_state.h"
#include "fuzz_support.h"

using namespace kovra;

namespace {

Result<std::uint64_t, PetalSearchError> reference_scan(std::span<const std::uint8_t> b) {
  const std::uint64_t n = b.size();
  std::optional<std::uint64_t> name_at;
  for (std::uint64_t p = 1; p <= 1024; ++p) {
    if (p + 4 >= n) continue;
    const std::array<std::uint8_t, 5> want = {'d', 'a', 't', 'a', 0};
    if (std::equal(want.begin(), want.end(), b.begin() + static_cast<std::ptrdiff_t>(p))) {
      name_at = p;
      break;
    }
  }
  if (!name_at || *name_at == 1) return Err{PetalSearchError::NO_SECTION_NAME};
  std::uint64_t base = 0;
  for (std::uint64_t i = 0; i < 4; ++i) {
    const std::uint64_t at = *name_at + 10 + i;
    base |= std::uint64_t{at < n ? b[at] : std::uint8_t{0}} << (8 * i);
  }
  static constexpr std::array<std::uint8_t, 14> SIGNATURE = {0, 0, 4, 6, 6, 6, 4, 2, 0, 0, 0, 0, 0, 0};
  for (std::uint64_t k = base + 14; k <= base + 14 + 65534; ++k) {
    if (k >= n) continue;
    if (std::equal(SIGNATURE.begin(), SIGNATURE.end(), b.begin() + static_cast<std::ptrdiff_t>(k - 13))) {
      if (k == base + 14) break;
      return k - 30;
    }
  }
  return Err{PetalSearchError::NO_SIGNATURE};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet_log();
  const std::span<const std::uint8_t> exe(data, size);
  const auto got = palvane_find_petal_sprites(exe);
  const auto want = reference_scan(exe);
  fuzz::check(got.ok() == want.ok(), "found exactly when the reference finds");
  if (got.ok()) {
    fuzz::check(*got == *want, "same sprite offset as the reference");
  } else {
    fuzz::check(got.error() == want.error(), "same failure as the reference");
  }
  return 0;
}
