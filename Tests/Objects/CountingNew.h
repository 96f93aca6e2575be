// Counts the heap allocations of the calling thread, for tests that promise none.
#pragma once
#include <cstdint>

namespace kov::test {
// Allocations made through operator new by this thread since it started.
int64_t ThreadAllocations();
}  // namespace kov::test
