// Built with AVX-512 code generation (and without FMA contraction) when the toolchain targets x86;
// called only after the CPU has been checked.
#include "dsp/AllPassWavefront.h"

#if defined(VEERLINE_HAVE_AVX_KERNELS)

 #include "dsp/AllPassWavefrontKernel.h"

 #include <immintrin.h>

 #if ! defined(__AVX512F__)
  #error "This file needs AVX-512 code generation"
 #endif

namespace th::wavefront
{

namespace
{
struct Avx512Lanes
{
    using V = __m512d;
    static constexpr int width = 8;

    static V load (const double* p) noexcept { return _mm512_load_pd (p); }
    static void store (double* p, V a) noexcept { _mm512_store_pd (p, a); }
    static V add (V a, V b) noexcept { return _mm512_add_pd (a, b); }
    // A plain add: a · 1 + b as a fused multiply-add rounds the same, but clang folds it back into an
    // add, and forced through it ran no faster here.
    static V addProducts (V a, V b) noexcept { return _mm512_add_pd (a, b); }
    static V sub (V a, V b) noexcept { return _mm512_sub_pd (a, b); }
    static V mul (V a, V b) noexcept { return _mm512_mul_pd (a, b); }
    static V set1 (double x) noexcept { return _mm512_set1_pd (x); }
    static V shiftIn (V a, double x) noexcept
    {
        const __m512i up = _mm512_set_epi64 (6, 5, 4, 3, 2, 1, 0, 7);
        return _mm512_mask_mov_pd (_mm512_permutexvar_pd (up, a), (__mmask8) 1, _mm512_set1_pd (x));
    }
};
} // namespace

void runAvx512 (WavefrontState& state, float* left, float* right, int begin, int end, const ChainControl* control, bool finish) noexcept
{
    Engine<Avx512Lanes>::run (state, left, right, begin, end, control, finish);
}

} // namespace th::wavefront

#endif
