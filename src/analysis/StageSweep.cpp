/*
 * Runs audio through chains of equal second-order all-pass stages, one chain per lane of
 * coefficients, and measures the signal after each stage count in a single pass. run chooses the
 * mono or stereo form of runChannels, which keeps filter memories and tallies in a SweepState of
 * its own, so separate calls share nothing here. For each range it clears the memories, lets
 * runStretch settle them over the run-up, and has runCounted tally the rest. At the end the vector
 * columns are folded into one set of levels per lane.
 */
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
// With 8 lanes and 4 floats to a register this is 2: lanes 0 to 3, then 4 to 7.
constexpr size_t vecsPerChannel = ((size_t) StageSweep::lanes + vecSize - 1) / vecSize;
// One more than the stages, since index 0 is the input before any stage.
constexpr size_t numCounts = (size_t) StageSweep::maxStages + 1;

// Both channels in one pass: their stages are independent chains, which keeps the core busy while
// each chain waits on its previous stage.
template <size_t numChannels>
struct SweepState
{
    // A column is one register of one channel: in stereo with 2 registers each, column 3 is
    // channel 1, lanes 4 to 7.
    static constexpr size_t columns = numChannels * vecsPerChannel;

    Vec b0[columns], b1[columns];
    Vec s1[StageSweep::maxStages][columns];
    Vec s2[StageSweep::maxStages][columns];
    Vec top[numCounts][columns];      // highest value after each stage count
    Vec bottom[numCounts][columns];   // lowest
    Vec squares[numCounts][columns];  // sum of squares of the current chunk
    Vec products[numCounts][columns]; // sum of products with the reference, of the current chunk
    double sums[numCounts][columns][vecSize] {};
    double productSums[numCounts][columns][vecSize] {};
};

enum class Count {
    nothing, // settling
    levels,
    products
};

// Since count is known at compile time, the loop carries no branch for tallies it does not keep.
template <size_t numChannels, Count count>
void runStretch (SweepState<numChannels>& s, const float* const* input, const float* const* reference, int begin, int end,
                 int numStages) noexcept
{
    constexpr size_t C = SweepState<numChannels>::columns;

    for (int i = begin; i < end; ++i)
    {
        Vec x[C], r[C];
        for (size_t c = 0; c < C; ++c)
            x[c] = Vec::expand (input[c / vecsPerChannel][i]);
        if constexpr (count == Count::products)
            for (size_t c = 0; c < C; ++c)
                r[c] = Vec::expand (reference[c / vecsPerChannel][i]);

        // x holds the output of k stages at this point, so this has to run before the next stage
        // overwrites it.
        const auto countAfter = [&] (size_t k) {
            for (size_t c = 0; c < C; ++c)
            {
                if constexpr (count == Count::levels)
                {
                    s.top[k][c] = Vec::max (s.top[k][c], x[c]);
                    s.bottom[k][c] = Vec::min (s.bottom[k][c], x[c]);
                }
                if constexpr (count == Count::products)
                    s.products[k][c] += r[c] * x[c];
                if constexpr (count != Count::nothing)
                    s.squares[k][c] += x[c] * x[c];
            }
        };
        countAfter (0);

        for (int k = 0; k < numStages; ++k)
        {
            for (size_t c = 0; c < C; ++c)
            {
                // Transposed direct form II with b2 = 1, a1 = b1 and a2 = b0. For an impulse of 1
                // with b0 = 0.5 and b1 = -1, y is 0.5, s1 becomes -0.5 and s2 0.75; the next y is
                // -0.5. s1 must be updated before s2, as it needs the old s2.
                const auto y = s.b0[c] * x[c] + s.s1[k][c];
                s.s1[k][c] = s.b1[c] * (x[c] - y) + s.s2[k][c];
                s.s2[k][c] = x[c] - s.b0[c] * y;
                x[c] = y;
            }
            countAfter ((size_t) k + 1);
        }
    }
}

// Float sums of squares stay exact enough over a few thousand samples; longer runs go to doubles.
template <size_t numChannels, Count count>
void runCounted (SweepState<numChannels>& s, const float* const* input, const float* const* reference, int begin, int end,
                 int numStages) noexcept
{
    const auto addUp = [] (Vec& part, double (&sums)[vecSize]) {
        alignas (16) float values[vecSize];
        part.copyToRawArray (values);
        for (size_t l = 0; l < vecSize; ++l)
            sums[l] += (double) values[l];
        part = Vec::expand (0.0f);
    };

    constexpr int chunk = 4096;
    // 10000 samples run as 4096, 4096 and 1808. The filter memories carry over, so the cuts do not
    // change the output.
    for (int start = begin; start < end; start += chunk)
    {
        runStretch<numChannels, count> (s, input, reference, start, juce::jmin (end, start + chunk), numStages);

        for (size_t k = 0; k < numCounts; ++k)
            for (size_t c = 0; c < SweepState<numChannels>::columns; ++c)
            {
                addUp (s.squares[k][c], s.sums[k][c]);
                if constexpr (count == Count::products)
                    addUp (s.products[k][c], s.productSums[k][c]);
            }
    }
}

template <size_t numChannels>
StageSweep::Levels runChannels (const juce::AudioBuffer<float>& audio, const std::vector<StageSweep::Range>& ranges,
                                const std::array<StageSweep::Lane, StageSweep::lanes>& coefficients, int numStages,
                                const juce::AudioBuffer<float>* reference)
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
            // Slots beyond the last lane repeat its coefficients; their results are skipped when
            // the levels are gathered.
            const auto lane = std::min ((size_t) StageSweep::lanes - 1, laneOf (c, l));
            b0[l] = coefficients[lane].b0;
            b1[l] = coefficients[lane].b1;
        }
        s.b0[c] = Vec::fromRawArray (b0);
        s.b1[c] = Vec::fromRawArray (b1);
        for (size_t k = 0; k < numCounts; ++k)
            s.top[k][c] = s.bottom[k][c] = s.squares[k][c] = s.products[k][c] = Vec::expand (0.0f);
    }

    const float* input[numChannels];
    const float* referenceInput[numChannels] {};
    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        input[ch] = audio.getReadPointer ((int) ch);
        if (reference != nullptr)
            referenceInput[ch] = reference->getReadPointer ((int) ch);
    }

    juce::int64 counted = 0;
    for (const auto& range : ranges)
    {
        // A range need not follow directly on the one before it, so no memory of that one may leak
        // in.
        for (size_t k = 0; k < (size_t) StageSweep::maxStages; ++k)
            for (size_t c = 0; c < C; ++c)
                s.s1[k][c] = s.s2[k][c] = Vec::expand (0.0f);

        runStretch<numChannels, Count::nothing> (s, input, referenceInput, range.begin, range.counted, numStages);
        if (reference != nullptr)
            runCounted<numChannels, Count::products> (s, input, referenceInput, range.counted, range.end, numStages);
        else
            runCounted<numChannels, Count::levels> (s, input, referenceInput, range.counted, range.end, numStages);
        counted += range.end - range.counted;
    }

    StageSweep::Levels levels;
    for (size_t k = 0; k <= (size_t) numStages; ++k)
    {
        std::array<double, StageSweep::lanes> sums {}, productSums {};
        for (size_t c = 0; c < C; ++c)
        {
            alignas (16) float top[vecSize], bottom[vecSize];
            s.top[k][c].copyToRawArray (top);
            s.bottom[k][c].copyToRawArray (bottom);
            for (size_t l = 0; l < vecSize; ++l)
                if (const auto lane = laneOf (c, l); lane < (size_t) StageSweep::lanes)
                {
                    // Channels share a lane: the higher peak wins and the squares are pooled. A
                    // top of 0.6 with a bottom of -0.8 gives 0.8.
                    levels.peak[k][lane] = std::max ({ levels.peak[k][lane], top[l], -bottom[l] });
                    sums[lane] += s.sums[k][c][l];
                    productSums[lane] += s.productSums[k][c][l];
                }
        }
        // The mean is over the samples of all measured channels: 48000 counted in stereo divides
        // by 96000. With nothing counted the result is 0 rather than a division by zero.
        const auto values = (double) (counted * (juce::int64) numChannels);
        for (size_t lane = 0; lane < (size_t) StageSweep::lanes; ++lane)
        {
            levels.rms[k][lane] = counted > 0 ? std::sqrt (sums[lane] / values) : 0.0;
            levels.product[k][lane] = counted > 0 ? productSums[lane] / values : 0.0;
        }
    }
    return levels;
}
} // namespace

StageSweep::Levels StageSweep::run (const juce::AudioBuffer<float>& audio, const std::vector<Range>& ranges,
                                    const std::array<Lane, lanes>& coefficients, int numStages, const juce::AudioBuffer<float>* reference)
{
    // Flushing denormals is a setting of the current thread, so each call makes it for itself; the
    // decaying filter memories could otherwise slow the loop down in silence.
    const juce::ScopedNoDenormals noDenormals;
    numStages = juce::jlimit (0, maxStages, numStages);
    // The reference is read at the same indices as the audio; only debug builds check that it
    // reaches far enough.
    jassert (reference == nullptr
             || (reference->getNumChannels() == audio.getNumChannels() && reference->getNumSamples() >= audio.getNumSamples()));
    // Channels past the second are not measured.
    return audio.getNumChannels() > 1 ? runChannels<2> (audio, ranges, coefficients, numStages, reference)
                                      : runChannels<1> (audio, ranges, coefficients, numStages, reference);
}

} // namespace th
