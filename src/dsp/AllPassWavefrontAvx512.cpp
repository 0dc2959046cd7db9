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
// The upper half of a vector, for the steps that finish a block. The AVX2 kernel's lane type does the
// same, but it lives in a unit of its own on purpose: nothing inline is shared between units built for
// different instruction sets.
struct Avx512HalfLanes
{
    using V = __m256d;
    static constexpr int width = 4;

    static V load (const double* p) noexcept { return _mm256_load_pd (p); }
    static V loadUnaligned (const double* p) noexcept { return _mm256_loadu_pd (p); }
    static void store (double* p, V a) noexcept { _mm256_store_pd (p, a); }
    static V add (V a, V b) noexcept { return _mm256_add_pd (a, b); }
    static V addLast (V a, V b) noexcept { return _mm256_add_pd (a, b); }
    static V sub (V a, V b) noexcept { return _mm256_sub_pd (a, b); }
    static V mul (V a, V b) noexcept { return _mm256_mul_pd (a, b); }
    static V set1 (double x) noexcept { return _mm256_set1_pd (x); }
};

struct Avx512Lanes
{
    using Half = Avx512HalfLanes;
    using V = __m512d;
    static constexpr int width = 8;
    static constexpr bool holdsRowInRegisters = true;

    static V load (const double* p) noexcept { return _mm512_load_pd (p); }
    static void store (double* p, V a) noexcept { _mm512_store_pd (p, a); }
    static V add (V a, V b) noexcept { return _mm512_add_pd (a, b); }
    // The last add of a section as a · 1 + b on the multiplier: it rounds exactly as a + b does, and
    // moves a quarter of the adds off the adder, which otherwise sets the pace. The 1 is hidden from
    // the compiler, which would fold the multiply-add back into an add.
    static V addLast (V a, V b) noexcept { return _mm512_fmadd_pd (a, unity(), b); }
    static V unity() noexcept
    {
        V one = _mm512_set1_pd (1.0);
 #if defined(__GNUC__) || defined(__clang__)
        __asm__(""
                : "+v"(one));
 #endif
        return one;
    }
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
