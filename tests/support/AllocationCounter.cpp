#include "support/AllocationCounter.h"

#include <cstddef>

#if defined(__GLIBC__)

// The plug-in's library resolves malloc through this executable, so defining the allocator entry
// points here sees every allocation it makes, JUCE's HeapBlock and operator new included.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);

namespace
{
thread_local bool counting = false;
thread_local int count = 0;

void note() noexcept
{
    if (counting)
        ++count;
}
} // namespace

extern "C" void* malloc (size_t size)
{
    note();
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t n, size_t size)
{
    note();
    return __libc_calloc (n, size);
}

extern "C" void* realloc (void* p, size_t size)
{
    note();
    return __libc_realloc (p, size);
}

namespace test
{

int countAllocations (const std::function<void()>& fn)
{
    count = 0;
    counting = true;
    fn();
    counting = false;
    return count;
}

} // namespace test

#else

namespace test
{

int countAllocations (const std::function<void()>& fn)
{
    fn();
    return -1;
}

} // namespace test

#endif
