// Counts the heap allocations made by the calling thread, for tests of code that must not allocate in
// its steady state. The vexa test program replaces the global operator new to keep the count.
#pragma once

#include <cstddef>

namespace testsupport
{

std::size_t heapAllocationsOnThisThread();

} // namespace testsupport
