#pragma once
// Makes every operator new of the test program fail while set, to fault code at a chosen point.

#include <atomic>

namespace kovra::test {

extern std::atomic<bool> fail_allocations;

}  // namespace kovra::test
