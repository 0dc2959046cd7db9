#include "dsp/AllPassChain.h"
#include "plugin/SectionControlProcessor.h"
#include "support/ReferenceChain.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{

using Kernel = th::AllPassWavefront::Kernel;

std::vector<Kernel> supportedKernels()
{
    std::vector<Kernel> kernels;
    for (const auto k : { Kernel::portable, Kernel::sse2, Kernel::avx2, Kernel::avx512 })
        if (th::AllPassWavefront::isSupported (k))
            kernels.push_back (k);
    return kernels;
}

// The chain on its own with a chosen kernel, given plain numbers, beside the plain 128-filter form
// fed the same numbers.
class KernelAgainstReference
{
public:
    KernelAgainstReference (Kernel kernel, double sampleRate, uint32_t seed)
        : rate (sampleRate), rng (seed)
    {
        chain.setKernel (kernel);
        prepare();
    }

    void prepare()
    {
        chain.prepare (rate);
        reference.prepare (rate);
    }

    void setParameters (float freq, float slope, float stage, float output, float active)
    {
        params.freq = freq;
        params.slope = slope;
        params.stage = stage;
        params.output = output;
        params.active = active;
    }

    // What the section does with the parameters: nothing while inactive.
    void process (juce::AudioBuffer<float>& buffer)
    {
        if (juce::exactlyEqual (params.active, 0.0f))
            return;

        const juce::ScopedNoDenormals noDenormals;
        chain.setTargets ({ params.stage, params.freq, params.slope, params.output });
        chain.process (buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples());
    }

    void randomParameters()
    {
        const auto stage = unit() < 0.15f ? 64.0f : (unit() < 0.15f ? 0.0f : 64.0f * unit());
        setParameters (20.0f * std::pow (1000.0f, unit()), unit(), stage, -12.0f + 24.0f * unit(), unit() < 0.1f ? 0.0f : 1.0f);
    }

    // One block of noise through both; returns a description of the first difference, or "".
    std::string runBlock (int numSamples, float poison = 0.0f)
    {
        juce::AudioBuffer<float> buffer (2, numSamples), expected (2, numSamples);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (c, i, unit() * 2.0f - 1.0f);
        if (std::isnan (poison) || std::isinf (poison))
            buffer.setSample ((int) (unit() * 1.99f), (int) (unit() * (float) (numSamples - 1)), poison);
        expected.makeCopyOf (buffer);

        process (buffer);
        reference.process (expected, params);
        ++blocks;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
            {
                const auto got = buffer.getSample (c, i), want = expected.getSample (c, i);
                const bool same = std::isnan (want) ? std::isnan (got) : test::bitsOf (got) == test::bitsOf (want);
                if (! same)
                    return "block #" + std::to_string (blocks) + " of " + std::to_string (numSamples) + ", ch " + std::to_string (c)
                        + ", i " + std::to_string (i) + ": " + std::to_string (got) + " instead of " + std::to_string (want);
            }
        return {};
    }

    float unit() { return std::uniform_real_distribution<float> (0.0f, 1.0f) (rng); }
    int between (int low, int high) { return std::uniform_int_distribution<int> (low, high) (rng); }

    double rate;
    std::mt19937 rng;
    th::AllPassChain chain;
    test::ReferenceChain reference;
    test::ChainParameters params;
    int blocks = 0;
};

// Block lengths around the skew depth of 64 (shorter, equal, longer, and long), changed between
// blocks, with automation, "active" toggling, non-finite input and prepare in mid-stream.
TEST (AllPassWavefront, EveryKernelMatchesTheReferenceForm)
{
    struct Case
    {
        double rate;
        int minBlock;
        int maxBlock;
    };
    const Case cases[] = {
        { 44100.0, 1, 1 },
        { 48000.0, 1, 70 },
        { 48000.0, 63, 65 },
        { 96000.0, 100, 700 },
        { 44100.0, 512, 512 },
        { 8000.0, 50, 300 },
        { 22050.0, 1, 4096 },
    };

    for (const auto kernel : supportedKernels())
        for (const auto& c : cases)
        {
            KernelAgainstReference run (kernel, c.rate, (uint32_t) c.maxBlock * 7u + (uint32_t) kernel);
            run.setParameters (1000.0f, 0.5f, 48.5f, 0.0f, 1.0f);
            int processed = 0;

            while (processed < 30000)
            {
                const auto roll = run.unit();
                if (roll < 0.3f)
                    run.randomParameters();
                else if (roll < 0.45f) // a sweep: a new frequency target only
                    run.setParameters (run.params.freq * (run.unit() < 0.5f ? 1.02f : 0.98f), run.params.slope, run.params.stage, run.params.output, 1.0f);
                if (run.unit() < 0.02f)
                    run.prepare();

                const auto poison = run.unit() < 0.02f ? (run.unit() < 0.5f ? std::numeric_limits<float>::quiet_NaN()
                                                                            : std::numeric_limits<float>::infinity())
                                                       : 0.0f;
                const auto numSamples = run.between (c.minBlock, c.maxBlock);
                const auto fault = run.runBlock (numSamples, poison);
                ASSERT_EQ (fault, "") << th::AllPassWavefront::getName (kernel) << " at " << c.rate << " Hz";
                processed += numSamples;
            }
        }
}

// Sharp edges of the skewed schedule, each once per kernel: the top and bottom stage counts (which
// need the earliest and the latest stage outputs), a fade across the whole cascade within one block,
// and a non-finite sample in the very last sample of a block.
TEST (AllPassWavefront, EveryKernelHandlesTheEdgesOfTheSkew)
{
    struct Step
    {
        float stage;
        int numSamples;
        bool poisonLast = false;
    };
    const std::vector<Step> script = {
        { 64.0f, 64 },
        { 0.0f, 3 },
        { 64.0f, 1 },
        { 63.999f, 130 },
        { 0.0f, 700 },
        { 64.0f, 700 },
        { 1.0f, 5, true },
        { 33.3f, 64 },
        { 64.0f, 2 },
        { 0.5f, 64, true },
        { 12.0f, 200 },
    };

    for (const auto kernel : supportedKernels())
    {
        KernelAgainstReference run (kernel, 48000.0, 99u);
        for (const auto& s : script)
        {
            run.setParameters (2000.0f, 0.8f, s.stage, 3.0f, 1.0f);
            ASSERT_EQ (run.runBlock (s.numSamples), "") << th::AllPassWavefront::getName (kernel);

            if (s.poisonLast)
            {
                // The last sample of a block poisoned: the whole cascade must be cleared after it.
                juce::AudioBuffer<float> buffer (2, 1), expected (2, 1);
                buffer.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());
                buffer.setSample (1, 0, 0.25f);
                expected.makeCopyOf (buffer);
                run.process (buffer);
                run.reference.process (expected, run.params);
                EXPECT_TRUE (std::isnan (buffer.getSample (0, 0)));
                EXPECT_EQ (buffer.getSample (1, 0), expected.getSample (1, 0));
                ASSERT_EQ (run.runBlock (s.numSamples), "") << th::AllPassWavefront::getName (kernel) << " after the poisoned block";
            }
        }
    }
}

TEST (AllPassWavefront, KernelChoice)
{
    const auto best = th::AllPassWavefront::bestKernel();
    EXPECT_TRUE (th::AllPassWavefront::isSupported (best));
    EXPECT_TRUE (th::AllPassWavefront::isSupported (Kernel::portable));

    th::SectionControlProcessor section;
    EXPECT_EQ (section.getKernel(), best);

    for (const auto k : { Kernel::portable, Kernel::sse2, Kernel::avx2, Kernel::avx512 })
    {
        section.setKernel (k);
        // A kernel this machine cannot run is never used.
        EXPECT_EQ (section.getKernel(), th::AllPassWavefront::isSupported (k) ? k : best) << th::AllPassWavefront::getName (k);
    }

#if defined(__x86_64__) || defined(_M_X64)
    EXPECT_TRUE (th::AllPassWavefront::isSupported (Kernel::sse2));
#endif
}

} // namespace
