#include "analysis/GroupDelayBound.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

namespace th
{

namespace
{
// One stage's group delay in seconds, from its denominator 1 + a1 z^-1 + a2 z^-2: an all-pass has
// 2 - 2 Re{(a1 z^-1 + 2 a2 z^-2) / (1 + a1 z^-1 + a2 z^-2)} samples.
double stageDelay (const juce::dsp::IIR::Coefficients<float>& record, double hz, double sampleRate)
{
    const auto* c = record.coefficients.begin();
    const auto a1 = (double) c[3], a2 = (double) c[4];
    const auto z1 = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz / sampleRate);
    const auto z2 = z1 * z1;
    const auto samples = 2.0 - 2.0 * std::real ((a1 * z1 + 2.0 * a2 * z2) / (1.0 + a1 * z1 + a2 * z2));
    return samples / sampleRate;
}

// The frequency in the band where f is largest: a 1/24-octave grid (the band's ends included), then
// a finer look between the neighbours of the grid's best, since a high-Q stage peaks within a few
// per cent of its centre.
template <typename Function>
std::pair<double, double> largest (double sampleRate, Function&& f)
{
    const auto low = GroupDelayBound::lowHz;
    const auto high = std::min (GroupDelayBound::highHz, 0.49 * sampleRate);
    if (! (high > low))
        return { low, f (low) };

    const auto octaves = std::log2 (high / low);
    const auto steps = std::max (1, (int) std::ceil (octaves * 24.0));
    const auto at = [&] (double i) { return low * std::exp2 (octaves * i / steps); };

    int best = 0;
    auto bestValue = -std::numeric_limits<double>::infinity();
    for (int i = 0; i <= steps; ++i)
        if (const auto v = f (at (i)); v > bestValue)
        {
            bestValue = v;
            best = i;
        }

    auto bestHz = at (best);
    constexpr int fine = 32;
    const auto from = std::max (0, best - 1), to = std::min (steps, best + 1);
    for (int j = 0; j <= fine * (to - from); ++j)
    {
        const auto hz = at (from + (double) j / fine);
        if (const auto v = f (hz); v > bestValue)
        {
            bestValue = v;
            bestHz = hz;
        }
    }
    return { bestHz, bestValue };
}
} // namespace

double GroupDelayBound::at (double hz) const noexcept
{
    auto bound = std::min (0.020, std::max (0.0015, 1.5 / hz));

    // Blauert and Laws: kHz, ms.
    constexpr double table[][2] = { { 0.5, 3.2 }, { 1.0, 2.0 }, { 2.0, 1.0 }, { 4.0, 1.5 }, { 8.0, 2.0 } };
    const auto khz = hz / 1000.0;
    for (size_t i = 0; i + 1 < std::size (table); ++i)
        if (khz >= table[i][0] && khz <= table[i + 1][0])
        {
            const auto t = std::log (khz / table[i][0]) / std::log (table[i + 1][0] / table[i][0]);
            bound = std::min (bound, 0.001 * (table[i][1] + t * (table[i + 1][1] - table[i][1])));
            break;
        }

    return bound * scale_;
}

GroupDelayBound::Peak GroupDelayBound::peakDelay (const Coefficients& record, int stages, double sampleRate)
{
    if (stages <= 0)
        return {};
    const auto [hz, seconds] = largest (sampleRate, [&] (double f) { return stageDelay (record, f, sampleRate); });
    return { seconds * stages, hz };
}

int GroupDelayBound::maxStages (const Coefficients& record, double sampleRate, int limit) const
{
    // The stage that comes closest to the bound decides, relative to the bound there.
    const auto worst = largest (sampleRate, [&] (double f) { return stageDelay (record, f, sampleRate) / at (f); }).second;
    if (! (worst > 0.0))
        return limit;
    return std::clamp ((int) std::floor (1.0 / worst), 0, limit);
}

} // namespace th
