#include "analysis/TruePeakMeter.h"

#include <algorithm>
#include <cmath>

namespace th
{

TruePeakMeter::TruePeakMeter()
{
    // Phase p interpolates at n + p / 4 from samples n − 7 … n + 8; Blackman-windowed sinc.
    constexpr double pi = 3.14159265358979323846;
    constexpr int half = tapsPerPhase / 2;
    for (int p = 1; p < factor; ++p)
    {
        double sum = 0.0;
        std::array<double, tapsPerPhase> h {};
        for (int k = 0; k < tapsPerPhase; ++k)
        {
            const auto t = (double) (k - (half - 1)) - (double) p / factor; // sample offset from the point
            const auto sinc = std::sin (pi * t) / (pi * t);
            const auto u = (t + half) / (2.0 * half); // 0 … 1 across the window
            const auto window = 0.42 - 0.5 * std::cos (2.0 * pi * u) + 0.08 * std::cos (4.0 * pi * u);
            h[(size_t) k] = sinc * window;
            sum += h[(size_t) k];
        }
        for (int k = 0; k < tapsPerPhase; ++k)
            phases_[(size_t) p - 1][(size_t) k] = (float) (h[(size_t) k] / sum);
    }
}

float TruePeakMeter::measure (const float* samples, int numSamples) const
{
    float peak = 0.0f;
    for (int i = 0; i < numSamples; ++i)
        peak = std::max (peak, std::abs (samples[i]));

    // Points between samples n and n + 1 wherever the interpolator's window lies inside the file;
    // zeros assumed beyond the ends would add the ringing of a cut that is not in the audio.
    constexpr int half = tapsPerPhase / 2;
    for (const auto& h : phases_)
    {
        float phasePeak = 0.0f;
        for (int n = half - 1; n + half < numSamples; ++n)
        {
            const auto* window = samples + n - (half - 1);
            float acc = 0.0f;
            for (int k = 0; k < tapsPerPhase; ++k)
                acc += h[(size_t) k] * window[k];
            phasePeak = std::max (phasePeak, std::abs (acc));
        }
        peak = std::max (peak, phasePeak);
    }
    return peak;
}

} // namespace th
