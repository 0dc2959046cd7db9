#include "dsp/CpuFeatures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace
{

using Registers = th::CpuFeatures::Registers;

constexpr uint32_t osxsaveAvx = (1u << 27) | (1u << 28);
constexpr uint32_t avx2Bit = 1u << 5, avx512fBit = 1u << 16;
constexpr uint64_t xmmYmm = 0x6, allAvx512State = 0xe6;

// What the CPU offers counts only where the operating system saves the registers it needs.
TEST (CpuFeatures, TheOperatingSystemMustHaveEnabledTheRegisterState)
{
    struct Case
    {
        const char* what;
        Registers registers;
        bool avx2, avx512f;
    };
    const Case cases[] = {
        { "everything on", { 0xd, osxsaveAvx, avx2Bit | avx512fBit, allAvx512State | 0x1 }, true, true },
        { "AVX2 only", { 0xd, osxsaveAvx, avx2Bit, xmmYmm }, true, false },
        { "AVX-512 CPU, OS saves no opmask or ZMM state", { 0xd, osxsaveAvx, avx2Bit | avx512fBit, xmmYmm }, true, false },
        { "AVX-512 CPU, OS saves ZMM but no opmask", { 0xd, osxsaveAvx, avx2Bit | avx512fBit, 0xc6 }, true, false },
        { "OS saves no YMM state", { 0xd, osxsaveAvx, avx2Bit | avx512fBit, 0x2 | 0xe0 }, false, false },
        { "no OSXSAVE: XGETBV not to be trusted", { 0xd, 1u << 28, avx2Bit | avx512fBit, allAvx512State }, false, false },
        { "no AVX bit", { 0xd, 1u << 27, avx2Bit | avx512fBit, allAvx512State }, false, false },
        { "leaf 7 beyond the CPU's highest leaf", { 6, osxsaveAvx, avx2Bit | avx512fBit, allAvx512State }, false, false },
        { "nothing", {}, false, false },
    };

    for (const auto& c : cases)
    {
        const auto features = th::CpuFeatures::fromRegisters (c.registers);
        EXPECT_EQ (features.avx2, c.avx2) << c.what;
        EXPECT_EQ (features.avx512f, c.avx512f) << c.what;
    }
}

// Linux lists a feature in /proc/cpuinfo only when the processor has it and the kernel enabled it.
TEST (CpuFeatures, ThisMachineAgreesWithTheKernel)
{
    std::ifstream cpuinfo ("/proc/cpuinfo");
    if (! cpuinfo)
        GTEST_SKIP() << "no /proc/cpuinfo on this system";

    std::string line;
    std::set<std::string> flags;
    while (std::getline (cpuinfo, line))
        if (line.rfind ("flags", 0) == 0)
        {
            std::istringstream words (line.substr (line.find (':') + 1));
            for (std::string word; words >> word;)
                flags.insert (word);
            break;
        }
    ASSERT_FALSE (flags.empty());

    const auto listed = [&flags] (const char* name) { return flags.count (name) > 0; };
    const auto features = th::CpuFeatures::thisMachine();
#if defined(__x86_64__) || defined(_M_X64)
    EXPECT_EQ (features.avx2, listed ("avx2"));
    EXPECT_EQ (features.avx512f, listed ("avx512f"));
#else
    EXPECT_FALSE (features.avx2 || features.avx512f);
#endif
}

} // namespace
