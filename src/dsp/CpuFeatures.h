#pragma once

#include <cstdint>

namespace th
{

// The instruction sets the all-pass kernels need, as this processor offers them and the operating
// system has switched on their register state. Asked of the CPU directly, the same way with every
// compiler, so that the choice never hangs on a library's reading of CPUID.
struct CpuFeatures
{
    bool avx2 = false;
    bool avx512f = false;

    // What CPUID and XGETBV report on x86-64, unchanged.
    struct Registers
    {
        uint32_t maxLeaf = 0;  // leaf 0, EAX
        uint32_t leaf1Ecx = 0; // leaf 1, ECX: AVX and OSXSAVE
        uint32_t leaf7Ebx = 0; // leaf 7 sub-leaf 0, EBX: AVX2 and AVX512F
        uint64_t xcr0 = 0;     // XGETBV(0): the register state the OS saves and restores
    };

    static CpuFeatures fromRegisters (const Registers& registers) noexcept;

    // This machine, asked once; all false where the processor is not x86-64.
    static CpuFeatures thisMachine() noexcept;
};

} // namespace th
