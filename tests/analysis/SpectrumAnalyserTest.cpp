#include "analysis/SpectrumAnalyser.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{

void push (my::SpectrumAnalyser& analyser, int numSamples, const std::function<float (int)>& signal)
{
    for (int i = 0; i < numSamples; ++i)
        analyser.pushSample (signal (i));
}

std::function<float (int)> binSine (int bin, int fftSize, float amplitude = 1.0f)
{
    return [=] (int i) { return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * bin * i / fftSize); };
}

std::vector<float> spectrumOf (const my::SpectrumAnalyser& analyser)
{
    std::vector<float> out ((size_t) my::SpectrumAnalyser::maxFftSize);
    analyser.copySpectrum (out.data(), (int) out.size());
    return out;
}

// The analyser is large; keep it off the stack.
struct SpectrumAnalyserTest : ::testing::Test
{
    std::unique_ptr<my::SpectrumAnalyser> analyser = std::make_unique<my::SpectrumAnalyser>();
};

TEST_F (SpectrumAnalyserTest, StartsAtOrder14WithAZeroSpectrum)
{
    EXPECT_EQ (analyser->getOrder(), 14);
    EXPECT_EQ (analyser->getFftSize(), 16384);
    EXPECT_EQ (analyser->getNumSpectra(), 0u);
    for (auto m : spectrumOf (*analyser))
        ASSERT_EQ (m, 0.0f);
}

TEST_F (SpectrumAnalyserTest, BlocksAreConsecutiveAndDoNotOverlap)
{
    analyser->setOrder (13);
    const auto dc = [] (int) { return 0.25f; };

    push (*analyser, 8191, dc);
    EXPECT_EQ (analyser->getNumSpectra(), 0u);
    EXPECT_EQ (analyser->getMagnitude (0), 0.0f);
    push (*analyser, 1, dc);
    EXPECT_EQ (analyser->getNumSpectra(), 1u);
    push (*analyser, 8191, dc);
    EXPECT_EQ (analyser->getNumSpectra(), 1u);
    push (*analyser, 1, dc);
    EXPECT_EQ (analyser->getNumSpectra(), 2u);
}

// Order 13 publishes entries 0..8191 on the 8192nd sample; the entries above keep what order 14 left.
TEST_F (SpectrumAnalyserTest, SmallerOrderPublishesOnlyItsOwnBins)
{
    push (*analyser, 16384, binSine (12000, 16384));
    ASSERT_EQ (analyser->getNumSpectra(), 1u);
    const auto before = spectrumOf (*analyser);
    ASSERT_GT (before[12000], 1000.0f);

    analyser->setOrder (13);
    EXPECT_EQ (analyser->getFftSize(), 8192);
    push (*analyser, 8191, [] (int) { return 0.5f; });
    EXPECT_EQ (spectrumOf (*analyser), before);

    push (*analyser, 1, [] (int) { return 0.5f; });
    EXPECT_EQ (analyser->getNumSpectra(), 2u);
    const auto after = spectrumOf (*analyser);
    EXPECT_NEAR (after[0], 4096.0f, 4.0f);
    EXPECT_LT (after[6000], 1.0f);
    EXPECT_TRUE (std::equal (after.begin() + 8192, after.end(), before.begin() + 8192));
}

TEST_F (SpectrumAnalyserTest, FirstRunAtOrder13LeavesTheUpperBinsZero)
{
    analyser->setOrder (13);
    push (*analyser, 8192, binSine (100, 8192));
    const auto s = spectrumOf (*analyser);
    EXPECT_GT (s[100], 4000.0f);
    EXPECT_TRUE (std::all_of (s.begin() + 8192, s.end(), [] (float m) { return juce::exactlyEqual (m, 0.0f); }));
}

// The normalised Hann window reads a full-scale sine on a bin as fftSize / 2, mirrored at fftSize - k.
TEST_F (SpectrumAnalyserTest, FullScaleSineOnABinReadsHalfTheBlockLength)
{
    analyser->setOrder (13);
    for (const auto bin : { 64, 1000, 3000 })
    {
        push (*analyser, 8192, binSine (bin, 8192));
        const auto s = spectrumOf (*analyser);
        EXPECT_NEAR (s[(size_t) bin], 4096.0f, 41.0f) << bin;
        EXPECT_NEAR (s[(size_t) (8192 - bin)], 4096.0f, 41.0f) << bin;
        EXPECT_NEAR (s[(size_t) bin + 1], 2048.0f, 41.0f) << bin;
        EXPECT_LT (s[(size_t) bin + 100], 1.0f) << bin;
    }
}

TEST_F (SpectrumAnalyserTest, DcAndSilence)
{
    analyser->setOrder (13);
    push (*analyser, 8192, [] (int) { return 0.5f; });
    EXPECT_NEAR (analyser->getMagnitude (0), 4096.0f, 4.0f);

    push (*analyser, 8192, [] (int) { return 0.0f; });
    EXPECT_EQ (analyser->getNumSpectra(), 2u);
    const auto s = spectrumOf (*analyser);
    EXPECT_TRUE (std::all_of (s.begin(), s.begin() + 8192, [] (float m) { return juce::exactlyEqual (m, 0.0f); }));
}

TEST_F (SpectrumAnalyserTest, OrdersWithoutATransformAreIgnored)
{
    analyser->setOrder (12);
    for (const auto order : { 10, 15, 0, -1 })
    {
        analyser->setOrder (order);
        EXPECT_EQ (analyser->getOrder(), 12) << order;
    }
    push (*analyser, 4096, [] (int) { return 0.5f; });
    EXPECT_EQ (analyser->getNumSpectra(), 1u);
    EXPECT_NEAR (analyser->getMagnitude (0), 2048.0f, 2.0f);
}

// Samples gathered beyond the new block length complete a block with the next sample.
TEST_F (SpectrumAnalyserTest, ShrinkingPastTheGatheredSamplesCompletesAtOnce)
{
    push (*analyser, 10000, [] (int) { return 0.5f; });
    analyser->setOrder (13);
    push (*analyser, 1, [] (int) { return 0.5f; });
    EXPECT_EQ (analyser->getNumSpectra(), 1u);

    push (*analyser, 8192, [] (int) { return 0.5f; });
    EXPECT_EQ (analyser->getNumSpectra(), 2u);
    EXPECT_NEAR (analyser->getMagnitude (0), 4096.0f, 4.0f);
}

} // namespace
