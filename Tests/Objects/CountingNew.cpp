// The objects test program's operator new counts each thread's allocations.
#include "CountingNew.h"
#include <cstdlib>
#include <new>

namespace {
// Replaces the global allocation functions so that a request made through operator new adds one to
// a counter private to its thread, which ThreadAllocations reads. The difference between two
// readings on one thread is its number of requests in between. Memory comes from malloc and goes
// back through free, so the two sides must change together.
thread_local int64_t tAllocations = 0;

void* CountedAlloc(std::size_t size)
{
    ++tAllocations;
    // malloc may answer a size of 0 with null, while this form of operator new must return a
    // pointer or throw.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
}  // namespace

int64_t kov::test::ThreadAllocations() { return tAllocations; }

void* operator new(std::size_t size) { return CountedAlloc(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    ++tAllocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept
{
    // The scalar form does the counting; counting here too would add two for one request.
    return operator new(size, t);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void* operator new[](std::size_t size) { return CountedAlloc(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
