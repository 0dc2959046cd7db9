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
    using V = __m256;
    static constexpr int width = 8;

    static V load (const float* p) noexcept { return _mm256_load_ps (p); }
    static void store (float* p, V a) noexcept { _mm256_store_ps (p, a); }
    static V add (V a, V b) noexcept { return _mm256_add_ps (a, b); }
    static V sub (V a, V b) noexcept { return _mm256_sub_ps (a, b); }
    static V mul (V a, V b) noexcept { return _mm256_mul_ps (a, b); }
    static V set1 (float x) noexcept { return _mm256_set1_ps (x); }
    static V shiftIn (V a, float x) noexcept
    {
        const __m256i up = _mm256_setr_epi32 (7, 0, 1, 2, 3, 4, 5, 6);
        return _mm256_blend_ps (_mm256_permutevar8x32_ps (a, up), _mm256_set1_ps (x), 1);
    }
};
} // namespace

void runAvx2 (WavefrontState& state, float* left, float* right, int begin, int end, const ChainControl* control, bool finish) noexcept
{
    Engine<Avx2Lanes>::run (state, left, right, begin, end, control, finish);
}

} // namespace th::wavefront

#endif
