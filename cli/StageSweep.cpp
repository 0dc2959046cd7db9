#include "StageSweep.h"

#include <algorithm>
#include <cmath>

namespace cli
{

namespace
{
struct alignas (32) SweepState
{
    float b0[StageSweep::lanes], b1[StageSweep::lanes];
    float s1[StageSweep::maxStages][StageSweep::lanes];
    float s2[StageSweep::maxStages][StageSweep::lanes];
    float peak[StageSweep::maxStages + 1][StageSweep::lanes];
};

template <bool countPeaks>
void runStretch (SweepState& s, const float* input, int begin, int end, int numStages) noexcept
{
    constexpr int L = StageSweep::lanes;

    for (int i = begin; i < end; ++i)
    {
        alignas (32) float x[L];
        for (int l = 0; l < L; ++l)
            x[l] = input[i];

        if constexpr (countPeaks)
            for (int l = 0; l < L; ++l)
                s.peak[0][l] = std::max (s.peak[0][l], std::abs (x[l]));

        for (int k = 0; k < numStages; ++k)
        {
            auto* s1 = s.s1[k];
            auto* s2 = s.s2[k];
            for (int l = 0; l < L; ++l)
            {
                const auto y = s.b0[l] * x[l] + s1[l];
                s1[l] = s.b1[l] * (x[l] - y) + s2[l];
                s2[l] = x[l] - s.b0[l] * y;
                x[l] = y;
            }

            if constexpr (countPeaks)
            {
                auto* peak = s.peak[k + 1];
                for (int l = 0; l < L; ++l)
                    peak[l] = std::max (peak[l], std::abs (x[l]));
            }
        }
    }
}
} // namespace

StageSweep::Peaks StageSweep::run (const juce::AudioBuffer<float>& audio, const std::vector<Range>& ranges,
                                   const std::array<Lane, lanes>& coefficients, int numStages)
{
    numStages = juce::jlimit (0, maxStages, numStages);

    const juce::ScopedNoDenormals noDenormals;
    SweepState state {};
    for (int l = 0; l < lanes; ++l)
    {
        state.b0[l] = coefficients[(size_t) l].b0;
        state.b1[l] = coefficients[(size_t) l].b1;
    }

    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        const auto* input = audio.getReadPointer (c);
        for (const auto& range : ranges)
        {
            for (int k = 0; k < maxStages; ++k)
                for (int l = 0; l < lanes; ++l)
                    state.s1[k][l] = state.s2[k][l] = 0.0f;

            runStretch<false> (state, input, range.begin, range.counted, numStages);
            runStretch<true> (state, input, range.counted, range.end, numStages);
        }
    }

    Peaks peaks {};
    for (int k = 0; k <= numStages; ++k)
        for (int l = 0; l < lanes; ++l)
            peaks[(size_t) k][(size_t) l] = state.peak[k][l];
    return peaks;
}

} // namespace cli
