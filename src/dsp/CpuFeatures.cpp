#include "dsp/CpuFeatures.h"

#if defined(__x86_64__) || (defined(_M_X64) && ! defined(_M_ARM64EC))
 #define VEERLINE_CPUID 1
 #if defined(_MSC_VER)
  #include <intrin.h>
 #else
  #include <cpuid.h>
 #endif
#else
 #define VEERLINE_CPUID 0
#endif

namespace th
{

namespace
{
#if VEERLINE_CPUID
void cpuid (uint32_t leaf, uint32_t subLeaf, uint32_t (&out)[4]) noexcept
{
 #if defined(_MSC_VER)
    int regs[4] {};
    __cpuidex (regs, (int) leaf, (int) subLeaf);
    for (int i = 0; i < 4; ++i)
        out[i] = (uint32_t) regs[i];
 #else
    __cpuid_count (leaf, subLeaf, out[0], out[1], out[2], out[3]);
 #endif
}

// Only valid once OSXSAVE says the instruction is there.
uint64_t xgetbv0() noexcept
{
 #if defined(_MSC_VER) && ! defined(__clang__)
    return _xgetbv (0);
 #else
    // As an instruction rather than the intrinsic, which clang and GCC hand out only to code built
    // with -mxsave.
    uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv"
                     : "=a"(low), "=d"(high)
                     : "c"(0u));
    return ((uint64_t) high << 32) | low;
 #endif
}
#endif
} // namespace

CpuFeatures CpuFeatures::fromRegisters (const Registers& r) noexcept
{
    constexpr uint32_t osxsave = 1u << 27, avx = 1u << 28; // leaf 1, ECX
    constexpr uint32_t avx2 = 1u << 5, avx512f = 1u << 16; // leaf 7, EBX
    constexpr uint64_t xmmYmm = 0x6, opmaskZmm = 0xe0;     // XCR0: SSE|AVX, opmask|ZMM_Hi256|Hi16_ZMM

    CpuFeatures features;
    if (r.maxLeaf < 7 || (r.leaf1Ecx & (osxsave | avx)) != (osxsave | avx) || (r.xcr0 & xmmYmm) != xmmYmm)
        return features;

    features.avx2 = (r.leaf7Ebx & avx2) != 0;
    features.avx512f = (r.leaf7Ebx & avx512f) != 0 && (r.xcr0 & opmaskZmm) == opmaskZmm;
    return features;
}

CpuFeatures CpuFeatures::thisMachine() noexcept
{
    static const CpuFeatures features = [] {
        Registers r;
#if VEERLINE_CPUID
        uint32_t regs[4] {};
        cpuid (0, 0, regs);
        r.maxLeaf = regs[0];
        if (r.maxLeaf >= 1)
        {
            cpuid (1, 0, regs);
            r.leaf1Ecx = regs[2];
        }
        if (r.maxLeaf >= 7)
        {
            cpuid (7, 0, regs);
            r.leaf7Ebx = regs[1];
        }
        if ((r.leaf1Ecx & (1u << 27)) != 0)
            r.xcr0 = xgetbv0();
#endif
        return fromRegisters (r);
    }();
    return features;
}

} // namespace th
