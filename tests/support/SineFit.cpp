#include "support/SineFit.h"

#include <algorithm>
#include <cmath>

namespace test
{

namespace
{
constexpr double pi = 3.141592653589793238462643383279502884;
}

std::vector<float> fadedSine (double frequency, double sampleRate, int numSamples, int fadeSamples, float amplitude)
{
    std::vector<float> out ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto fade = i < fadeSamples ? 0.5 - 0.5 * std::cos (pi * i / fadeSamples) : 1.0;
        out[(size_t) i] = (float) (amplitude * fade * std::sin (2.0 * pi * frequency * i / sampleRate));
    }
    return out;
}

double residueAfterSineFit (const float* signal, double frequency, double sampleRate, int start, int length)
{
    // Least squares over sin and cos: a 2 × 2 system, in double.
    double ss = 0.0, cc = 0.0, sc = 0.0, ys = 0.0, yc = 0.0;
    for (int i = start; i < start + length; ++i)
    {
        const auto w = 2.0 * pi * frequency * i / sampleRate;
        const auto s = std::sin (w), c = std::cos (w), y = (double) signal[i];
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += y * s;
        yc += y * c;
    }
    const auto det = ss * cc - sc * sc;
    const auto a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;

    double fitted = 0.0, left = 0.0;
    for (int i = start; i < start + length; ++i)
    {
        const auto w = 2.0 * pi * frequency * i / sampleRate;
        const auto fit = a * std::sin (w) + b * std::cos (w);
        fitted += fit * fit;
        left += ((double) signal[i] - fit) * ((double) signal[i] - fit);
    }
    return 10.0 * std::log10 (std::max (left, 1.0e-300) / fitted);
}

} // namespace test
