#pragma once

#include <functional>

namespace test
{

// How many heap allocations `fn` makes on the calling thread, or -1 where this build cannot count
// them (only glibc's allocator is intercepted).
int countAllocations (const std::function<void()>& fn);

} // namespace test
