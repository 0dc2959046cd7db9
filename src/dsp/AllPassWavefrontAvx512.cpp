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
    using V = __m512;
    static constexpr int width = 16;

    static V load (const float* p) noexcept { return _mm512_load_ps (p); }
    static void store (float* p, V a) noexcept { _mm512_store_ps (p, a); }
    static V add (V a, V b) noexcept { return _mm512_add_ps (a, b); }
    static V sub (V a, V b) noexcept { return _mm512_sub_ps (a, b); }
    static V mul (V a, V b) noexcept { return _mm512_mul_ps (a, b); }
    static V set1 (float x) noexcept { return _mm512_set1_ps (x); }
    static V shiftIn (V a, float x) noexcept
    {
        const __m512i up = _mm512_setr_epi32 (15, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14);
        return _mm512_mask_mov_ps (_mm512_permutexvar_ps (up, a), (__mmask16) 1, _mm512_set1_ps (x));
    }
};
} // namespace

void runAvx512 (WavefrontState& state, float* left, float* right, int begin, int end, const ChainControl* control, bool finish) noexcept
{
    Engine<Avx512Lanes>::run (state, left, right, begin, end, control, finish);
}

} // namespace th::wavefront

#endif
