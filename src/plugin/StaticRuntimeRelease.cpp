// Linked into the plug-in modules that carry their own C++ runtime (VEERLINE_PORTABLE_BINARIES).
// libstdc++ allocates an emergency pool for exceptions (about 72 KB) when a module with its own copy loads
// and never frees it; hosts load and unload plug-in modules many times a session (scans, projects, our own
// leak check), so the module hands the pool back as it unloads. GCC-built modules were never unloaded
// (their unique symbols pin them), clang-built ones are.
#include <cstddef> // defines __GLIBCXX__ with libstdc++

#if defined(__GLIBCXX__)

namespace __gnu_cxx
{
void __freeres(); // libstdc++'s own release hook, the one memory checkers call; declared in no header
}

namespace
{
struct ReleasedAtUnload
{
    ReleasedAtUnload() = default;
    ReleasedAtUnload (const ReleasedAtUnload&) = delete;
    ReleasedAtUnload& operator= (const ReleasedAtUnload&) = delete;
    ~ReleasedAtUnload() { __gnu_cxx::__freeres(); }
};

const ReleasedAtUnload releasedAtUnload;
} // namespace

#endif
