#include "dsp/AllPassWavefront.h"
#include "dsp/AllPassWavefrontKernel.h"
#include "dsp/CpuFeatures.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #define VEERLINE_HAS_SSE2 1
 #include <emmintrin.h>
#else
 #define VEERLINE_HAS_SSE2 0
#endif

namespace th
{

namespace
{
// Two lanes for machines without a dedicated kernel: the compiler's generic vectors where it has
// them (they become NEON or SSE2), plain C++ otherwise.
#if defined(__GNUC__) || defined(__clang__)
struct PortableLanes
{
    typedef double V __attribute__ ((vector_size (16)));
    static constexpr int width = 2;
    static constexpr bool holdsRowInRegisters = false;

    static VEERLINE_WAVEFRONT_INLINE V load (const double* p) noexcept
    {
        V a;
        __builtin_memcpy (&a, p, sizeof (a));
        return a;
    }
    static VEERLINE_WAVEFRONT_INLINE void store (double* p, V a) noexcept { __builtin_memcpy (p, &a, sizeof (a)); }
    static VEERLINE_WAVEFRONT_INLINE V add (V a, V b) noexcept { return a + b; }
    static VEERLINE_WAVEFRONT_INLINE V addLast (V a, V b) noexcept { return a + b; }
    static VEERLINE_WAVEFRONT_INLINE V sub (V a, V b) noexcept { return a - b; }
    static VEERLINE_WAVEFRONT_INLINE V mul (V a, V b) noexcept { return a * b; }
    static VEERLINE_WAVEFRONT_INLINE V shiftIn (V a, double x) noexcept { return V { x, a[0] }; }
    static VEERLINE_WAVEFRONT_INLINE V set1 (double x) noexcept { return V { x, x }; }
};
#else
struct PortableLanes
{
    struct V
    {
        double v[2];
    };
    static constexpr int width = 2;
    static constexpr bool holdsRowInRegisters = false;

    static VEERLINE_WAVEFRONT_INLINE V load (const double* p) noexcept { return { { p[0], p[1] } }; }
    static VEERLINE_WAVEFRONT_INLINE void store (double* p, V a) noexcept
    {
        p[0] = a.v[0];
        p[1] = a.v[1];
    }
    static VEERLINE_WAVEFRONT_INLINE V add (V a, V b) noexcept { return { { a.v[0] + b.v[0], a.v[1] + b.v[1] } }; }
    static VEERLINE_WAVEFRONT_INLINE V addLast (V a, V b) noexcept { return add (a, b); }
    static VEERLINE_WAVEFRONT_INLINE V sub (V a, V b) noexcept { return { { a.v[0] - b.v[0], a.v[1] - b.v[1] } }; }
    static VEERLINE_WAVEFRONT_INLINE V mul (V a, V b) noexcept { return { { a.v[0] * b.v[0], a.v[1] * b.v[1] } }; }
    static VEERLINE_WAVEFRONT_INLINE V shiftIn (V a, double x) noexcept { return { { x, a.v[0] } }; }
    static VEERLINE_WAVEFRONT_INLINE V set1 (double x) noexcept { return { { x, x } }; }
};
#endif

#if VEERLINE_HAS_SSE2
struct Sse2Lanes
{
    using V = __m128d;
    static constexpr int width = 2;
    static constexpr bool holdsRowInRegisters = false;

    static VEERLINE_WAVEFRONT_INLINE V load (const double* p) noexcept { return _mm_load_pd (p); }
    static VEERLINE_WAVEFRONT_INLINE void store (double* p, V a) noexcept { _mm_store_pd (p, a); }
    static VEERLINE_WAVEFRONT_INLINE V add (V a, V b) noexcept { return _mm_add_pd (a, b); }
    static VEERLINE_WAVEFRONT_INLINE V addLast (V a, V b) noexcept { return _mm_add_pd (a, b); }
    static VEERLINE_WAVEFRONT_INLINE V sub (V a, V b) noexcept { return _mm_sub_pd (a, b); }
    static VEERLINE_WAVEFRONT_INLINE V mul (V a, V b) noexcept { return _mm_mul_pd (a, b); }
    static VEERLINE_WAVEFRONT_INLINE V set1 (double x) noexcept { return _mm_set1_pd (x); }
    static VEERLINE_WAVEFRONT_INLINE V shiftIn (V a, double x) noexcept { return _mm_unpacklo_pd (_mm_set_sd (x), a); }
};
#endif

bool cpuHas ([[maybe_unused]] AllPassWavefront::Kernel kernel) noexcept
{
#if defined(VEERLINE_HAVE_AVX_KERNELS)
    const auto features = CpuFeatures::thisMachine();
    if (kernel == AllPassWavefront::Kernel::avx2)
        return features.avx2;
    if (kernel == AllPassWavefront::Kernel::avx512)
        return features.avx512f;
#endif
    return false;
}
} // namespace

namespace wavefront
{
void runPortable (WavefrontState& state, float* left, float* right, int begin, int end, const ChainControl* control, bool finish) noexcept
{
    Engine<PortableLanes>::run (state, left, right, begin, end, control, finish);
}

#if VEERLINE_HAS_SSE2
void runSse2 (WavefrontState& state, float* left, float* right, int begin, int end, const ChainControl* control, bool finish) noexcept
{
    Engine<Sse2Lanes>::run (state, left, right, begin, end, control, finish);
}
#endif
} // namespace wavefront

AllPassWavefront::AllPassWavefront() noexcept
{
    setKernel (bestKernel());
}

bool AllPassWavefront::isSupported (Kernel kernel) noexcept
{
    switch (kernel)
    {
        case Kernel::portable: return true;
        case Kernel::sse2: return VEERLINE_HAS_SSE2 != 0;
        case Kernel::avx2:
        case Kernel::avx512: return cpuHas (kernel);
    }
    return false;
}

AllPassWavefront::Kernel AllPassWavefront::bestKernel() noexcept
{
    for (const auto kernel : { Kernel::avx512, Kernel::avx2, Kernel::sse2 })
        if (isSupported (kernel))
            return kernel;
    return Kernel::portable;
}

const char* AllPassWavefront::getName (Kernel kernel) noexcept
{
    switch (kernel)
    {
        case Kernel::portable: return "portable";
        case Kernel::sse2: return "SSE2";
        case Kernel::avx2: return "AVX2";
        case Kernel::avx512: return "AVX-512";
    }
    return "";
}

void AllPassWavefront::setKernel (Kernel kernel) noexcept
{
    if (! isSupported (kernel))
        kernel = bestKernel();

    kernel_ = kernel;
    run_ = &wavefront::runPortable;

#if VEERLINE_HAS_SSE2
    if (kernel == Kernel::sse2)
        run_ = &wavefront::runSse2;
#endif
#if defined(VEERLINE_HAVE_AVX_KERNELS)
    if (kernel == Kernel::avx2)
        run_ = &wavefront::runAvx2;
    if (kernel == Kernel::avx512)
        run_ = &wavefront::runAvx512;
#endif

    clear();
}

void AllPassWavefront::clear() noexcept
{
    auto& state = state_;
    std::fill (std::begin (state.rows), std::end (state.rows), 0.0);
    for (auto* values : { state.ringB0, state.ringB1, state.ringB0Copy, state.ringB1Copy })
        std::fill_n (values, 2 * WavefrontState::numStages, 0.0);
    std::fill (std::begin (state.control), std::end (state.control), ChainControl {});
    state.base = 0;
    state.lastRecord = 0;
    state.sameRun = 0;
    state.uniform = false;
    state.uniformB0 = state.uniformB1 = 0.0;
}

void AllPassWavefront::process (float* left, float* right, int begin, int end, const ChainControl* control, bool finish) noexcept
{
    run_ (state_, left, right, begin, end, control, finish);

    if (finish)
        state_.base += (uint32_t) end;
}

} // namespace th
