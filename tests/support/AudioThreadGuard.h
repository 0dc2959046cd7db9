#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/*  Counts what the thread inside a plug-in's process call must never do: allocate or free memory,
    lock, wait on or signal a mutex or condition variable, or touch memory for the first time (a page
    fault, which stalls the thread while the kernel maps the page).

    The host executable defines malloc, calloc, realloc, free, the aligned allocators, every global
    operator new and delete, and the pthread mutex and condition-variable calls. Through symbol
    interposition those definitions also serve the plug-in it loads, so each call is seen; it is counted
    only on a thread inside a guarded scope and only when the plug-in's code is on that thread's stack
    (the host's own work around the process call is not the plug-in's), and then passed on to the C
    library. Page faults are read from the kernel's count for the thread (getrusage) around each
    guarded scope, so they include the host's own work inside the scope.

    Not available under AddressSanitizer or ThreadSanitizer, which replace the same functions.
*/
namespace guard
{

bool isAvailable() noexcept;

// Names the plug-in's loaded module by any address inside it (its code or data). False if none holds it.
bool watchModule (const void* anyAddressInside) noexcept;

// Marks the calling thread as inside the plug-in's process call for its lifetime.
// Scopes on one thread must not nest.
struct AudioThreadScope
{
    AudioThreadScope() noexcept;
    ~AudioThreadScope();
};

// Readies the calling thread as real-time hosts ready their audio threads, so that the page faults
// counted are the plug-in's, not the host's: writes the first stackToPrefault bytes of its stack below
// this call and maps the host program's own code and constants (unless the program is the watched
// module). Call it after watchModule.
constexpr size_t stackToPrefault = 128 * 1024;
void prepareAudioThread() noexcept;

struct Report
{
    int64_t allocations = 0;       // malloc, calloc, realloc, aligned allocators, operator new
    int64_t loaderAllocations = 0; // of those, made by the dynamic loader for thread-local storage
    int64_t frees = 0;             // free, operator delete
    int64_t waits = 0;             // condition-variable waits, signals and broadcasts
    int64_t mutexCalls = 0;        // lock, trylock, unlock
    int64_t pageFaults = 0;        // minor and major, inside guarded scopes
    int64_t scopes = 0;            // guarded scopes ended since reset
    int64_t scopesWithPageFaults = 0;
    int64_t firstScopeWithPageFaults = -1; // counting from 0 since reset
    std::vector<const void*> mutexes;      // every mutex touched, once each
    std::vector<std::string> callers;      // each distinct stack that made calls, with their number
    bool watched = false;                  // whatItDoes found the plug-in's module and counted
};

void reset() noexcept;
Report report();

// What `processCall` does, run as the process call of the module holding `anyAddressInsideModule`.
Report whatItDoes (const void* anyAddressInsideModule, const std::function<void()>& processCall);

} // namespace guard
