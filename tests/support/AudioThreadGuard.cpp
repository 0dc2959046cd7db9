#include "AudioThreadGuard.h"

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define VEERLINE_GUARD_OFF 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || ! defined(__linux__) || ! defined(__GLIBC__)
 #define VEERLINE_GUARD_OFF 1
#endif

#ifndef VEERLINE_GUARD_OFF

 #include <dlfcn.h>
 #include <execinfo.h>
 #include <link.h>
 #include <malloc.h>
 #include <pthread.h>
 #include <sys/resource.h>
 #include <unistd.h>

 #include <cstdio>
 #include <cstring>

 #include <algorithm>
 #include <atomic>
 #include <cerrno>
 #include <cstdlib>
 #include <new>

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
}

namespace
{

enum Kind { allocation,
            release,
            wait,
            mutex };

thread_local bool insideProcess = false;

std::atomic<int64_t> counts[4] {};

// Page faults of the guarded thread inside its scopes: each is the kernel mapping a page on first
// touch (or reading one back), which stalls the thread as a lock would.
thread_local long faultsAtScopeStart = 0;
// Faults the guard itself takes while noting a call (the unwinder reading tables for the first time).
thread_local long faultsOfTheGuard = 0;
std::atomic<int64_t> pageFaults { 0 }, scopes { 0 }, scopesWithFaults { 0 }, firstScopeWithFaults { -1 };

long threadPageFaults() noexcept
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// The plug-in's code, as one address range: a call counts only when the plug-in is on its stack, so the
// host's own work around the process call (JUCE's hosting code) is left out.
std::atomic<uintptr_t> moduleBegin { 0 }, moduleEnd { 0 };

constexpr int maxFrames = 48;

// Each distinct place a call came from (its stack), recorded without allocating, with how often.
constexpr int maxSites = 32;
struct Site
{
    Kind kind;
    void* frames[maxFrames];
    int numFrames;
    std::atomic<int64_t> calls;
};
Site sites[maxSites];
std::atomic<int> numSites { 0 };

// Only one thread is ever guarded at a time here, so a plain search is enough.
void noteSite (Kind kind, void* const* frames, int numFrames) noexcept
{
    const auto n = std::min (numSites.load(), maxSites);
    for (int i = 0; i < n; ++i)
        if (sites[i].kind == kind && sites[i].numFrames == numFrames
            && std::equal (frames, frames + numFrames, sites[i].frames))
        {
            sites[i].calls.fetch_add (1);
            return;
        }

    if (const auto i = numSites.fetch_add (1); i < maxSites)
    {
        sites[i].kind = kind;
        sites[i].numFrames = numFrames;
        std::copy (frames, frames + numFrames, sites[i].frames);
        sites[i].calls.store (1);
    }
}

constexpr int maxMutexes = 16;
std::atomic<const void*> mutexes[maxMutexes] {};

void noteMutex (const void* m) noexcept
{
    for (auto& slot : mutexes)
    {
        const void* expected = nullptr;
        if (slot.load() == m || slot.compare_exchange_strong (expected, m))
            return;
    }
}

bool inModule (const void* address) noexcept
{
    const auto a = reinterpret_cast<uintptr_t> (address);
    return a >= moduleBegin.load (std::memory_order_relaxed) && a < moduleEnd.load (std::memory_order_relaxed);
}

inline void note (Kind kind, const void* object = nullptr) noexcept
{
    if (! insideProcess)
        return;

    // Off while unwinding, so that anything the unwinder calls is not counted.
    insideProcess = false;
    const auto faultsBefore = threadPageFaults();
    void* frames[maxFrames];
    const auto numFrames = backtrace (frames, maxFrames);
    const auto fromPlugin = std::any_of (frames, frames + numFrames, inModule);
    if (fromPlugin)
    {
        counts[kind].fetch_add (1, std::memory_order_relaxed);
        if (kind == mutex)
            noteMutex (object);
        noteSite (kind, frames, numFrames);
    }
    faultsOfTheGuard += threadPageFaults() - faultsBefore;
    insideProcess = true;
}

// The C library's own function, looked up once. No function-local static here: its guard could lock.
// `version` names the one to take where glibc keeps several: an unversioned lookup can give the oldest,
// and glibc before 2.34 (Debian 11's) then hands the condition-variable calls to its pre-2.3.2 forms,
// which read another layout and crash.
template <typename Fn>
Fn next (std::atomic<void*>& slot, const char* name, const char* version = nullptr) noexcept
{
    auto* p = slot.load (std::memory_order_acquire);
    if (p == nullptr)
    {
        p = version != nullptr ? dlvsym (RTLD_NEXT, name, version) : nullptr;
        if (p == nullptr)
            p = dlsym (RTLD_NEXT, name);
        slot.store (p, std::memory_order_release);
    }
    return reinterpret_cast<Fn> (p);
}

// The condition variables' current interface on x86-64.
constexpr const char* condVersion = "GLIBC_2.3.2";

std::atomic<void*> realLock, realTryLock, realUnlock, realWait, realTimedWait, realSignal, realBroadcast;

} // namespace

extern "C"
{

void* malloc (size_t n) noexcept
{
    note (allocation);
    return __libc_malloc (n);
}
void* calloc (size_t n, size_t size) noexcept
{
    note (allocation);
    return __libc_calloc (n, size);
}
void* realloc (void* p, size_t n) noexcept
{
    note (allocation);
    return __libc_realloc (p, n);
}
void* aligned_alloc (size_t a, size_t n) noexcept
{
    note (allocation);
    return __libc_memalign (a, n);
}
void* memalign (size_t a, size_t n) noexcept
{
    note (allocation);
    return __libc_memalign (a, n);
}
void free (void* p) noexcept
{
    if (p != nullptr) note (release);
    __libc_free (p);
}

int posix_memalign (void** result, size_t a, size_t n) noexcept
{
    note (allocation);
    *result = __libc_memalign (a, n);
    return *result != nullptr || n == 0 ? 0 : ENOMEM;
}

int pthread_mutex_lock (pthread_mutex_t* m) noexcept
{
    const auto real = next<int (*) (pthread_mutex_t*)> (realLock, "pthread_mutex_lock");
    note (mutex, m);
    return real (m);
}

int pthread_mutex_trylock (pthread_mutex_t* m) noexcept
{
    const auto real = next<int (*) (pthread_mutex_t*)> (realTryLock, "pthread_mutex_trylock");
    note (mutex, m);
    return real (m);
}

int pthread_mutex_unlock (pthread_mutex_t* m) noexcept
{
    const auto real = next<int (*) (pthread_mutex_t*)> (realUnlock, "pthread_mutex_unlock");
    note (mutex, m);
    return real (m);
}

int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
{
    const auto real = next<int (*) (pthread_cond_t*, pthread_mutex_t*)> (realWait, "pthread_cond_wait", condVersion);
    note (wait, c);
    return real (c, m);
}

int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
{
    const auto real = next<int (*) (pthread_cond_t*, pthread_mutex_t*, const struct timespec*)> (realTimedWait, "pthread_cond_timedwait", condVersion);
    note (wait, c);
    return real (c, m, t);
}

int pthread_cond_signal (pthread_cond_t* c) noexcept
{
    const auto real = next<int (*) (pthread_cond_t*)> (realSignal, "pthread_cond_signal", condVersion);
    note (wait, c);
    return real (c);
}

int pthread_cond_broadcast (pthread_cond_t* c) noexcept
{
    const auto real = next<int (*) (pthread_cond_t*)> (realBroadcast, "pthread_cond_broadcast", condVersion);
    note (wait, c);
    return real (c);
}

} // extern "C"

namespace
{

void* allocate (size_t n)
{
    note (allocation);
    if (auto* p = __libc_malloc (n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (size_t n, std::align_val_t a)
{
    note (allocation);
    if (auto* p = __libc_memalign ((size_t) a, n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}

void deallocate (void* p) noexcept
{
    if (p != nullptr)
        note (release);
    __libc_free (p);
}

} // namespace

void* operator new (size_t n) { return allocate (n); }
void* operator new[] (size_t n) { return allocate (n); }
void* operator new (size_t n, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (n);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (size_t n, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (n);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (size_t n, std::align_val_t a) { return allocateAligned (n, a); }
void* operator new[] (size_t n, std::align_val_t a) { return allocateAligned (n, a); }
void* operator new (size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try
    {
        return allocateAligned (n, a);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try
    {
        return allocateAligned (n, a);
    }
    catch (...)
    {
        return nullptr;
    }
}
// libstdc++ 10 declares the sized forms only under -fsized-deallocation, which clang 14 leaves off; code
// built with it (GCC's, for one) still calls them.
void operator delete (void* p, size_t) noexcept;
void operator delete[] (void* p, size_t) noexcept;
void operator delete (void* p, size_t, std::align_val_t) noexcept;
void operator delete[] (void* p, size_t, std::align_val_t) noexcept;

void operator delete (void* p) noexcept { deallocate (p); }
void operator delete[] (void* p) noexcept { deallocate (p); }
void operator delete (void* p, size_t) noexcept { deallocate (p); }
void operator delete[] (void* p, size_t) noexcept { deallocate (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { deallocate (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { deallocate (p); }
void operator delete (void* p, std::align_val_t) noexcept { deallocate (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { deallocate (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { deallocate (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { deallocate (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { deallocate (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { deallocate (p); }

namespace guard
{

bool isAvailable() noexcept { return true; }

bool watchModule (const void* anyAddressInside) noexcept
{
    // The unwinder loads itself on first use; do that now, outside any guarded scope.
    void* frames[2];
    backtrace (frames, 2);

    struct Search
    {
        uintptr_t address, begin, end;
    } search { reinterpret_cast<uintptr_t> (anyAddressInside), 0, 0 };
    dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* data) {
        auto& s = *static_cast<Search*> (data);
        uintptr_t begin = UINTPTR_MAX, end = 0;
        for (int i = 0; i < info->dlpi_phnum; ++i)
            if (info->dlpi_phdr[i].p_type == PT_LOAD)
            {
                begin = std::min (begin, (uintptr_t) (info->dlpi_addr + info->dlpi_phdr[i].p_vaddr));
                end = std::max (end, (uintptr_t) (info->dlpi_addr + info->dlpi_phdr[i].p_vaddr + info->dlpi_phdr[i].p_memsz));
            }
        if (s.address < begin || s.address >= end)
            return 0;
        s.begin = begin;
        s.end = end;
        return 1;
    },
                     &search);

    moduleBegin = search.begin;
    moduleEnd = search.end;
    return search.end > search.begin;
}

AudioThreadScope::AudioThreadScope() noexcept
{
    faultsOfTheGuard = 0;
    faultsAtScopeStart = threadPageFaults();
    insideProcess = true;
}

AudioThreadScope::~AudioThreadScope()
{
    insideProcess = false;
    const auto faults = threadPageFaults() - faultsAtScopeStart - faultsOfTheGuard;
    const auto index = scopes.fetch_add (1);
    if (faults > 0)
    {
        pageFaults.fetch_add (faults);
        scopesWithFaults.fetch_add (1);
        int64_t none = -1;
        firstScopeWithFaults.compare_exchange_strong (none, index);
    }
}

void prepareAudioThread() noexcept
{
    // Written through a volatile pointer, so the compiler keeps every store.
    char area[stackToPrefault];
    volatile char* p = area;
    for (size_t i = 0; i < sizeof (area); i += 256)
        p[i] = 0;

    // The host program's own code and constants (the first module listed is the program), unless the
    // program is the watched module itself, as in the unit tests.
    dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void*) {
        for (int i = 0; i < info->dlpi_phnum; ++i)
            if (info->dlpi_phdr[i].p_type == PT_LOAD && inModule (reinterpret_cast<const void*> (info->dlpi_addr + info->dlpi_phdr[i].p_vaddr)))
                return 1;
        for (int i = 0; i < info->dlpi_phnum; ++i)
        {
            const auto& segment = info->dlpi_phdr[i];
            if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) != 0)
                continue;
            const auto begin = info->dlpi_addr + segment.p_vaddr;
            const auto pageSize = (uintptr_t) sysconf (_SC_PAGESIZE);
            for (auto page = begin & ~(pageSize - 1); page < begin + segment.p_memsz; page += pageSize)
                (void) *reinterpret_cast<const volatile unsigned char*> (page);
        }
        return 1;
    },
                     nullptr);
}

void reset() noexcept
{
    for (auto& c : counts)
        c.store (0);
    for (auto& m : mutexes)
        m.store (nullptr);
    numSites.store (0);
    pageFaults.store (0);
    scopes.store (0);
    scopesWithFaults.store (0);
    firstScopeWithFaults.store (-1);
}

Report report()
{
    Report r;
    r.allocations = counts[allocation].load();
    r.frees = counts[release].load();
    r.waits = counts[wait].load();
    r.mutexCalls = counts[mutex].load();
    r.pageFaults = pageFaults.load();
    r.scopes = scopes.load();
    r.scopesWithPageFaults = scopesWithFaults.load();
    r.firstScopeWithPageFaults = firstScopeWithFaults.load();
    for (auto& m : mutexes)
        if (const auto* p = m.load())
            r.mutexes.push_back (p);

    // Each frame as "file+offset", which `addr2line -Cfie file offset` turns into a function and line.
    const char* kinds[] = { "allocation", "free", "condition variable", "mutex" };
    for (int i = 0; i < std::min (numSites.load(), maxSites); ++i)
    {
        const auto& site = sites[i];
        std::string text = std::to_string (site.calls.load()) + " x " + kinds[site.kind];
        for (int f = 1; f < site.numFrames; ++f)
        {
            Dl_info info {};
            if (dladdr (site.frames[f], &info) == 0 || info.dli_fname == nullptr)
                continue;
            const char* name = std::strrchr (info.dli_fname, '/');
            char offset[32];
            std::snprintf (offset, sizeof (offset), "+0x%zx",
                           (size_t) ((const char*) site.frames[f] - (const char*) info.dli_fbase));
            text += std::string (f == 1 ? " at " : " < ") + (name != nullptr ? name + 1 : info.dli_fname) + offset;
        }
        r.callers.push_back (text);

        // glibc gives a loaded module's thread-locals their memory on a thread's first use of them. The
        // caller is the first frame outside this executable (the counting functions live here).
        Dl_info self {}, caller {};
        dladdr (reinterpret_cast<const void*> (&reset), &self);
        for (int f = 0; f < site.numFrames; ++f)
            if (dladdr (site.frames[f], &caller) != 0 && caller.dli_fbase != self.dli_fbase)
                break;
        if (site.kind == allocation && caller.dli_fname != nullptr && std::strstr (caller.dli_fname, "/ld-linux") != nullptr)
            r.loaderAllocations += site.calls.load();
    }
    return r;
}

Report whatItDoes (const void* anyAddressInsideModule, const std::function<void()>& processCall)
{
    if (! watchModule (anyAddressInsideModule))
        return {};
    reset();
    {
        const AudioThreadScope scope;
        processCall();
    }
    auto r = report();
    r.watched = true;
    return r;
}

} // namespace guard

#else

namespace guard
{
bool isAvailable() noexcept { return false; }
bool watchModule (const void*) noexcept { return false; }
AudioThreadScope::AudioThreadScope() noexcept {}
AudioThreadScope::~AudioThreadScope() {}
void prepareAudioThread() noexcept {}
void reset() noexcept {}
Report report() { return {}; }
Report whatItDoes (const void*, const std::function<void()>& processCall)
{
    processCall();
    return {};
}
} // namespace guard

#endif
