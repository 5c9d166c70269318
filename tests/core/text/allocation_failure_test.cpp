// The test program's operator new, which throws std::bad_alloc while fail_allocations is set. Kept in
// a file of its own so that no caller sees the malloc inside and warns about the pairing.
#include <cstdlib>
#include <new>

#include "core/text/allocation_failure.h"

namespace kovra::test {

std::atomic<bool> fail_allocations{false};

}  // namespace kovra::test

void* operator new(std::size_t size) {
  if (kovra::test::fail_allocations.load()) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
