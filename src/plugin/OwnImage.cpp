#include "plugin/OwnImage.h"

#if defined(__linux__)
 #include <link.h>
 #include <unistd.h>

 #include <cstdint>
#endif

namespace th
{

#if defined(__linux__)
namespace
{
const char insideThisModule = 0;

// The read of each page is not the program's own data access: AddressSanitizer would take it for one
// and report the redzones between the constants it finds there.
__attribute__ ((no_sanitize ("address"))) int mapInIfThisModule (dl_phdr_info* info, size_t, void*) noexcept
{
    const auto self = reinterpret_cast<uintptr_t> (&insideThisModule);
    bool ours = false;
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const auto& segment = info->dlpi_phdr[i];
        const auto begin = info->dlpi_addr + segment.p_vaddr;
        ours = ours || (segment.p_type == PT_LOAD && self >= begin && self < begin + segment.p_memsz);
    }
    if (! ours)
        return 0;

    const auto pageSize = (uintptr_t) sysconf (_SC_PAGESIZE);
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const auto& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) != 0 || (segment.p_flags & PF_R) == 0)
            continue;
        const auto begin = info->dlpi_addr + segment.p_vaddr;
        for (auto page = begin & ~(pageSize - 1); page < begin + segment.p_memsz; page += pageSize)
            (void) *reinterpret_cast<const volatile unsigned char*> (page); // a volatile read is always made
    }
    return 1; // found: stop looking
}
} // namespace

void OwnImage::mapIn() noexcept
{
    dl_iterate_phdr (mapInIfThisModule, nullptr);
}
#else
void OwnImage::mapIn() noexcept
{}
#endif

} // namespace th
