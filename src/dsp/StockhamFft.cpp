#include "dsp/StockhamFft.h"

#include <array>
#include <cmath>

namespace th
{
namespace
{
using Complex = juce::dsp::Complex<float>;

constexpr int maxSize = 1 << StockhamFft::maxOrder;

#if defined(_MSC_VER) && ! defined(__clang__)
 #define VEERLINE_NOINLINE __declspec(noinline)
#else
 #define VEERLINE_NOINLINE __attribute__ ((noinline))
#endif

// Out of line, so that only a transform that finds the engine's own memory taken grows its stack.
template <typename Body>
VEERLINE_NOINLINE void onStack (Body& body) noexcept
{
    std::array<float, 4 * maxSize> work;
    body (work.data());
}

// Four inputs at distance n / 4 go into four outputs side by side, each output after the first
// turned by its twiddle. `count` runs of this lie next to each other (the stride of the pass),
// which is the loop the compiler vectorises.
template <bool inverse>
void butterflies (const float* __restrict ar, const float* __restrict ai, const float* __restrict br,
                  const float* __restrict bi, const float* __restrict cr, const float* __restrict ci,
                  const float* __restrict dr, const float* __restrict di, float* __restrict y0r,
                  float* __restrict y0i, float* __restrict y1r, float* __restrict y1i, float* __restrict y2r,
                  float* __restrict y2i, float* __restrict y3r, float* __restrict y3i,
                  const std::array<float, 6>& w, int count) noexcept
{
    for (int q = 0; q < count; ++q)
    {
        const auto t0r = ar[q] + cr[q], t0i = ai[q] + ci[q];
        const auto t1r = ar[q] - cr[q], t1i = ai[q] - ci[q];
        const auto t2r = br[q] + dr[q], t2i = bi[q] + di[q];
        // -i (b - d) forwards, +i (b - d) backwards
        const auto t3r = inverse ? di[q] - bi[q] : bi[q] - di[q];
        const auto t3i = inverse ? br[q] - dr[q] : dr[q] - br[q];
        const auto u1r = t1r + t3r, u1i = t1i + t3i;
        const auto u2r = t0r - t2r, u2i = t0i - t2i;
        const auto u3r = t1r - t3r, u3i = t1i - t3i;
        y0r[q] = t0r + t2r;
        y0i[q] = t0i + t2i;
        y1r[q] = u1r * w[0] - u1i * w[1];
        y1i[q] = u1r * w[1] + u1i * w[0];
        y2r[q] = u2r * w[2] - u2i * w[3];
        y2i[q] = u2r * w[3] + u2i * w[2];
        y3r[q] = u3r * w[4] - u3i * w[5];
        y3i[q] = u3r * w[5] + u3i * w[4];
    }
}

// The first pass, whose stride is 1: the loop runs over the transforms instead, and the four
// outputs of each are interleaved.
template <bool inverse>
void firstPass (const float* __restrict xr, const float* __restrict xi, float* __restrict yr,
                float* __restrict yi, const float* __restrict w, int m) noexcept
{
    const auto sign = inverse ? -1.0f : 1.0f;
    for (int p = 0; p < m; ++p)
    {
        const auto t0r = xr[p] + xr[p + 2 * m], t0i = xi[p] + xi[p + 2 * m];
        const auto t1r = xr[p] - xr[p + 2 * m], t1i = xi[p] - xi[p + 2 * m];
        const auto t2r = xr[p + m] + xr[p + 3 * m], t2i = xi[p + m] + xi[p + 3 * m];
        const auto t3r = inverse ? xi[p + 3 * m] - xi[p + m] : xi[p + m] - xi[p + 3 * m];
        const auto t3i = inverse ? xr[p + m] - xr[p + 3 * m] : xr[p + 3 * m] - xr[p + m];
        const auto u1r = t1r + t3r, u1i = t1i + t3i;
        const auto u2r = t0r - t2r, u2i = t0i - t2i;
        const auto u3r = t1r - t3r, u3i = t1i - t3i;
        const auto c1 = w[p], s1 = sign * w[m + p], c2 = w[2 * m + p], s2 = sign * w[3 * m + p];
        const auto c3 = w[4 * m + p], s3 = sign * w[5 * m + p];
        yr[4 * p] = t0r + t2r;
        yi[4 * p] = t0i + t2i;
        yr[4 * p + 1] = u1r * c1 - u1i * s1;
        yi[4 * p + 1] = u1r * s1 + u1i * c1;
        yr[4 * p + 2] = u2r * c2 - u2i * s2;
        yi[4 * p + 2] = u2r * s2 + u2i * c2;
        yr[4 * p + 3] = u3r * c3 - u3i * s3;
        yi[4 * p + 3] = u3r * s3 + u3i * c3;
    }
}

// The last pass of an odd order: two-point transforms at distance s.
void lastRadixTwoPass (const float* __restrict xr, const float* __restrict xi, float* __restrict yr,
                       float* __restrict yi, int s) noexcept
{
    for (int q = 0; q < s; ++q)
    {
        yr[q] = xr[q] + xr[q + s];
        yi[q] = xi[q] + xi[q + s];
        yr[q + s] = xr[q] - xr[q + s];
        yi[q + s] = xi[q] - xi[q + s];
    }
}
} // namespace

StockhamFft* StockhamFft::create (int order)
{
    return order >= minOrder && order <= maxOrder ? new StockhamFft (order) : nullptr;
}

// Joins JUCE's list while the module loads, as JUCE's own engines do.
static const juce::dsp::FFT::EngineImpl<StockhamFft> engine;

void StockhamFft::install()
{
    (void) engine;
}

StockhamFft::StockhamFft (int order) : size (1 << order), work ((size_t) (4 << order), 0.0f)
{
    for (int n = size; n >= 4; n /= 4)
    {
        passOffsets.push_back (twiddles.size());
        for (int power = 1; power <= 3; ++power)
        {
            for (int part = 0; part < 2; ++part)
            {
                for (int p = 0; p < n / 4; ++p)
                {
                    const auto angle = -juce::MathConstants<double>::twoPi * (double) (power * p) / (double) n;
                    twiddles.push_back ((float) (part == 0 ? std::cos (angle) : std::sin (angle)));
                }
            }
        }
    }
}

template <typename Body>
void StockhamFft::withWork (Body&& body) const noexcept
{
    if (! workInUse.test_and_set (std::memory_order_acquire))
    {
        body (work.data());
        workInUse.clear (std::memory_order_release);
    }
    else
    {
        onStack (body);
    }
}

template <bool inverse>
StockhamFft::Split StockhamFft::transform (Split x, Split y) const noexcept
{
    // Pass k works on transforms of n = size / 4^k points laid out with stride s = 4^k: point j of
    // transform q sits at q + s * j. Each pass reads x and writes y, then the two swap.
    int n = size;
    int s = 1;
    for (size_t pass = 0; n >= 4; ++pass, n /= 4, s *= 4)
    {
        const auto* w = twiddles.data() + passOffsets[pass];
        const int m = n / 4;

        if (s == 1)
        {
            firstPass<inverse> (x.re, x.im, y.re, y.im, w, m);
        }
        else
        {
            for (int p = 0; p < m; ++p)
            {
                const auto sign = inverse ? -1.0f : 1.0f;
                const std::array<float, 6> turn { w[p], sign * w[m + p], w[2 * m + p],
                                                  sign * w[3 * m + p], w[4 * m + p], sign * w[5 * m + p] };
                const auto in = [&] (float* base, int j) { return base + s * (p + j * m); };
                const auto out = [&] (float* base, int r) { return base + s * (4 * p + r); };
                butterflies<inverse> (in (x.re, 0), in (x.im, 0), in (x.re, 1), in (x.im, 1), in (x.re, 2),
                                      in (x.im, 2), in (x.re, 3), in (x.im, 3), out (y.re, 0), out (y.im, 0),
                                      out (y.re, 1), out (y.im, 1), out (y.re, 2), out (y.im, 2), out (y.re, 3),
                                      out (y.im, 3), turn, s);
            }
        }
        std::swap (x, y);
    }

    if (n == 2)
    {
        lastRadixTwoPass (x.re, x.im, y.re, y.im, s);
        std::swap (x, y);
    }
    return x;
}

void StockhamFft::perform (const Complex* input, Complex* output, bool inverse) const noexcept
{
    withWork ([&] (float* memory) {
        const Split a { memory, memory + size };
        const Split b { memory + 2 * size, memory + 3 * size };

        // Read before anything is written, so input and output may be the same array.
        for (int k = 0; k < size; ++k)
        {
            a.re[k] = input[k].real();
            a.im[k] = input[k].imag();
        }

        const auto result = inverse ? transform<true> (a, b) : transform<false> (a, b);
        const auto scale = inverse ? 1.0f / (float) size : 1.0f;
        for (int k = 0; k < size; ++k)
            output[k] = { result.re[k] * scale, result.im[k] * scale };
    });
}

void StockhamFft::performRealOnlyForwardTransform (float* data, bool) const noexcept
{
    withWork ([&] (float* memory) {
        const Split a { memory, memory + size };
        const Split b { memory + 2 * size, memory + 3 * size };

        for (int k = 0; k < size; ++k)
        {
            a.re[k] = data[k];
            a.im[k] = 0.0f;
        }

        const auto result = transform<false> (a, b);
        auto* output = reinterpret_cast<Complex*> (data);
        for (int k = 0; k < size; ++k)
            output[k] = { result.re[k], result.im[k] };
    });
}

void StockhamFft::performRealOnlyInverseTransform (float* data) const noexcept
{
    withWork ([&] (float* memory) {
        const Split a { memory, memory + size };
        const Split b { memory + 2 * size, memory + 3 * size };

        // The upper half is the mirror of the lower, as the spectrum of a real signal is.
        const auto* bins = reinterpret_cast<const Complex*> (data);
        for (int k = 0; k < size; ++k)
        {
            const auto bin = k < size / 2 ? bins[k] : std::conj (bins[size - k]);
            a.re[k] = bin.real();
            a.im[k] = bin.imag();
        }

        const auto result = transform<true> (a, b);
        const auto scale = 1.0f / (float) size;
        for (int k = 0; k < size; ++k)
        {
            data[k] = result.re[k] * scale;
            data[k + size] = result.im[k] * scale;
        }
    });
}

} // namespace th
