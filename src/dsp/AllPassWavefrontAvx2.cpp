// Built with AVX2 code generation (and without FMA contraction) when the toolchain targets x86;
// called only after the CPU has been checked.
#include "dsp/AllPassWavefront.h"

#if defined(VEERLINE_HAVE_AVX_KERNELS)

 #include "dsp/AllPassWavefrontKernel.h"

 #include <immintrin.h>

 #if ! defined(__AVX2__)
  #error "This file needs AVX2 code generation"
 #endif

namespace th::wavefront
{

namespace
{
struct Avx2Lanes
{
    using V = __m256d;
    static constexpr int width = 4;
    static constexpr bool holdsRowInRegisters = false;

    static V load (const double* p) noexcept { return _mm256_load_pd (p); }
    static void store (double* p, V a) noexcept { _mm256_store_pd (p, a); }
    static V add (V a, V b) noexcept { return _mm256_add_pd (a, b); }
    static V addLast (V a, V b) noexcept { return _mm256_add_pd (a, b); }
    static V sub (V a, V b) noexcept { return _mm256_sub_pd (a, b); }
    static V mul (V a, V b) noexcept { return _mm256_mul_pd (a, b); }
    static V set1 (double x) noexcept { return _mm256_set1_pd (x); }
    static V shiftIn (V a, double x) noexcept
    {
        return _mm256_blend_pd (_mm256_permute4x64_pd (a, _MM_SHUFFLE (2, 1, 0, 3)), _mm256_set1_pd (x), 1);
    }
};
} // namespace

void runAvx2 (WavefrontState& state, float* left, float* right, int begin, int end, const ChainControl* control, bool finish) noexcept
{
    Engine<Avx2Lanes>::run (state, left, right, begin, end, control, finish);
}

} // namespace th::wavefront

#endif
