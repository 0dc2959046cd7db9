#include "analysis/StageSweep.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace th
{

namespace
{
using Vec = juce::dsp::SIMDRegister<float>;
constexpr size_t vecSize = Vec::SIMDNumElements;
constexpr size_t vecsPerChannel = ((size_t) StageSweep::lanes + vecSize - 1) / vecSize;
constexpr size_t numCounts = (size_t) StageSweep::maxStages + 1;

// Both channels in one pass: their stages are independent chains, which keeps the core busy while
// each chain waits on its previous stage.
template <size_t numChannels>
struct SweepState
{
    static constexpr size_t columns = numChannels * vecsPerChannel;

    Vec b0[columns], b1[columns];
    Vec s1[StageSweep::maxStages][columns];
    Vec s2[StageSweep::maxStages][columns];
    Vec top[numCounts][columns];     // highest value after each stage count
    Vec bottom[numCounts][columns];  // lowest
    Vec squares[numCounts][columns]; // sum of squares of the current chunk
    double sums[numCounts][columns][vecSize] {};
};

template <size_t numChannels, bool countLevels>
void runStretch (SweepState<numChannels>& s, const float* const* input, int begin, int end, int numStages) noexcept
{
    constexpr size_t C = SweepState<numChannels>::columns;

    for (int i = begin; i < end; ++i)
    {
        Vec x[C];
        for (size_t c = 0; c < C; ++c)
            x[c] = Vec::expand (input[c / vecsPerChannel][i]);

        if constexpr (countLevels)
            for (size_t c = 0; c < C; ++c)
            {
                s.top[0][c] = Vec::max (s.top[0][c], x[c]);
                s.bottom[0][c] = Vec::min (s.bottom[0][c], x[c]);
                s.squares[0][c] += x[c] * x[c];
            }

        for (int k = 0; k < numStages; ++k)
        {
            for (size_t c = 0; c < C; ++c)
            {
                const auto y = s.b0[c] * x[c] + s.s1[k][c];
                s.s1[k][c] = s.b1[c] * (x[c] - y) + s.s2[k][c];
                s.s2[k][c] = x[c] - s.b0[c] * y;
                x[c] = y;
            }

            if constexpr (countLevels)
                for (size_t c = 0; c < C; ++c)
                {
                    s.top[k + 1][c] = Vec::max (s.top[k + 1][c], x[c]);
                    s.bottom[k + 1][c] = Vec::min (s.bottom[k + 1][c], x[c]);
                    s.squares[k + 1][c] += x[c] * x[c];
                }
        }
    }
}

// Float sums of squares stay exact enough over a few thousand samples; longer runs go to doubles.
template <size_t numChannels>
void runCounted (SweepState<numChannels>& s, const float* const* input, int begin, int end, int numStages) noexcept
{
    constexpr int chunk = 4096;
    for (int start = begin; start < end; start += chunk)
    {
        runStretch<numChannels, true> (s, input, start, juce::jmin (end, start + chunk), numStages);

        for (size_t k = 0; k < numCounts; ++k)
            for (size_t c = 0; c < SweepState<numChannels>::columns; ++c)
            {
                alignas (16) float part[vecSize];
                s.squares[k][c].copyToRawArray (part);
                for (size_t l = 0; l < vecSize; ++l)
                    s.sums[k][c][l] += (double) part[l];
                s.squares[k][c] = Vec::expand (0.0f);
            }
    }
}

template <size_t numChannels>
StageSweep::Levels runChannels (const juce::AudioBuffer<float>& audio, const std::vector<StageSweep::Range>& ranges,
                                const std::array<StageSweep::Lane, StageSweep::lanes>& coefficients, int numStages)
{
    constexpr size_t C = SweepState<numChannels>::columns;
    auto state = std::make_unique<SweepState<numChannels>>();
    auto& s = *state;

    const auto laneOf = [] (size_t c, size_t l) { return (c % vecsPerChannel) * vecSize + l; };

    for (size_t c = 0; c < C; ++c)
    {
        alignas (16) float b0[vecSize], b1[vecSize];
        for (size_t l = 0; l < vecSize; ++l)
        {
            const auto lane = std::min ((size_t) StageSweep::lanes - 1, laneOf (c, l));
            b0[l] = coefficients[lane].b0;
            b1[l] = coefficients[lane].b1;
        }
        s.b0[c] = Vec::fromRawArray (b0);
        s.b1[c] = Vec::fromRawArray (b1);
        for (size_t k = 0; k < numCounts; ++k)
            s.top[k][c] = s.bottom[k][c] = s.squares[k][c] = Vec::expand (0.0f);
    }

    const float* input[numChannels];
    for (size_t ch = 0; ch < numChannels; ++ch)
        input[ch] = audio.getReadPointer ((int) ch);

    juce::int64 counted = 0;
    for (const auto& range : ranges)
    {
        for (size_t k = 0; k < (size_t) StageSweep::maxStages; ++k)
            for (size_t c = 0; c < C; ++c)
                s.s1[k][c] = s.s2[k][c] = Vec::expand (0.0f);

        runStretch<numChannels, false> (s, input, range.begin, range.counted, numStages);
        runCounted<numChannels> (s, input, range.counted, range.end, numStages);
        counted += range.end - range.counted;
    }

    StageSweep::Levels levels;
    for (size_t k = 0; k <= (size_t) numStages; ++k)
    {
        std::array<double, StageSweep::lanes> sums {};
        for (size_t c = 0; c < C; ++c)
        {
            alignas (16) float top[vecSize], bottom[vecSize];
            s.top[k][c].copyToRawArray (top);
            s.bottom[k][c].copyToRawArray (bottom);
            for (size_t l = 0; l < vecSize; ++l)
                if (const auto lane = laneOf (c, l); lane < (size_t) StageSweep::lanes)
                {
                    levels.peak[k][lane] = std::max ({ levels.peak[k][lane], top[l], -bottom[l] });
                    sums[lane] += s.sums[k][c][l];
                }
        }
        for (size_t lane = 0; lane < (size_t) StageSweep::lanes; ++lane)
            levels.rms[k][lane] = counted > 0 ? std::sqrt (sums[lane] / (double) (counted * (juce::int64) numChannels)) : 0.0;
    }
    return levels;
}
} // namespace

StageSweep::Levels StageSweep::run (const juce::AudioBuffer<float>& audio, const std::vector<Range>& ranges,
                                    const std::array<Lane, lanes>& coefficients, int numStages)
{
    const juce::ScopedNoDenormals noDenormals;
    numStages = juce::jlimit (0, maxStages, numStages);
    return audio.getNumChannels() > 1 ? runChannels<2> (audio, ranges, coefficients, numStages)
                                      : runChannels<1> (audio, ranges, coefficients, numStages);
}

} // namespace th
