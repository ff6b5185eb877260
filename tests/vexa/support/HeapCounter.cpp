/*
 * Replaces global allocation functions with wrappers over malloc and free that keep a per-thread
 * tally. The throwing forms go through allocate, while the nothrow forms count for themselves and
 * return null on failure. Deletes leave the tally alone, so it is a running total of requests, and
 * the difference between two readings is what the thread asked for in between.
 */
#include "vexa/support/HeapCounter.h"

#include <cstdlib>
#include <new>

namespace
{

thread_local std::size_t allocations = 0;

void* allocate(std::size_t size)
{
    // Counted before malloc is tried, so a failed request counts too.
    ++allocations;
    // malloc(0) may return null, which would look like exhaustion here.
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

} // namespace

namespace testsupport
{

std::size_t heapAllocationsOnThisThread()
{
    return allocations;
}

} // namespace testsupport

// Every form of new and delete is replaced, so that all of them pair with malloc and free.
void* operator new(std::size_t size)
{
    return allocate(size);
}

void* operator new[](std::size_t size)
{
    return allocate(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete[](void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
