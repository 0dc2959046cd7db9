#include "analysis/SpectrumAnalyser.h"
#include "support/ReferenceDft.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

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

// The windowed frame through a full-length frequency-only transform, as the spectrum used to be made.
std::vector<float> referenceSpectrum (const std::vector<float>& frame, int order)
{
    const auto size = (size_t) 1 << order;
    std::vector<float> data (2 * size, 0.0f);
    std::copy_n (frame.begin(), size, data.begin());
    juce::dsp::WindowingFunction<float> (size, juce::dsp::WindowingFunction<float>::hann, true).multiplyWithWindowingTable (data.data(), size);
    juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (data.data(), false);
    data.resize (size);
    return data;
}

std::vector<float> noise (size_t numSamples, unsigned seed, float amplitude)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> out (numSamples);
    for (auto& x : out)
        x = dist (rng);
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

// Every bin of every order matches the full transform to within 2e-6 of the frame's largest
// magnitude (about -114 dB), for signals with wide and narrow spectra. Frames arrive as stereo runs.
TEST_F (SpectrumAnalyserTest, PublishedSpectrumMatchesTheFullLengthTransform)
{
    constexpr float tolerance = 2.0e-6f;
    for (int order = 11; order <= 14; ++order)
    {
        const auto size = (size_t) 1 << order;
        const auto left = noise (size, (unsigned) order, 1.0f);
        auto right = noise (size, (unsigned) order + 100, 0.25f);
        for (size_t i = 0; i < size; ++i)
            right[i] += 0.8f * (float) std::sin (0.3183 * (double) i) + 0.1f;

        const std::vector<std::vector<float>> monoFrames {
            [&] { std::vector<float> m (size); for (size_t i = 0; i < size; ++i) m[i] = (left[i] + right[i]) * 0.5f; return m; }(),
            [&] { std::vector<float> m (size); for (size_t i = 0; i < size; ++i) m[i] = (float) std::sin (juce::MathConstants<double>::twoPi * 37.0 * (double) i / (double) size); return m; }(),
            [&] { std::vector<float> m (size, 0.0f); m[size / 3] = 1.0f; return m; }(),
        };

        analyser->setOrder (order);
        for (const auto& mono : monoFrames)
        {
            const auto before = analyser->getNumSpectra();
            for (size_t start = 0; start < size; start += 333)
            {
                const auto n = (int) std::min<size_t> (333, size - start);
                analyser->pushSamples (mono.data() + start, mono.data() + start, n);
            }
            ASSERT_EQ (analyser->getNumSpectra(), before + 1) << order;

            const auto expected = referenceSpectrum (mono, order);
            const auto actual = spectrumOf (*analyser);
            const auto peak = *std::max_element (expected.begin(), expected.end());
            float largestError = 0.0f;
            for (size_t bin = 0; bin < size; ++bin)
                largestError = std::max (largestError, std::abs (actual[bin] - expected[bin]));
            EXPECT_LE (largestError, tolerance * peak) << "order " << order << ", peak " << peak;
        }
    }
}

// At the display's order, every bin is within 1e-6 of the frame's largest magnitude (-120 dB) of the
// exact transform of the same windowed frame, summed in double precision.
TEST_F (SpectrumAnalyserTest, PublishedSpectrumMatchesTheExactTransform)
{
    constexpr int order = 13;
    constexpr size_t size = 1 << order;
    auto frame = noise (size, 5, 0.5f);
    for (size_t i = 0; i < size; ++i)
        frame[i] += 0.4f * (float) std::sin (0.05 * (double) i);

    analyser->setOrder (order);
    analyser->pushSamples (frame.data(), frame.data(), (int) size);
    ASSERT_EQ (analyser->getNumSpectra(), 1u);

    auto windowed = frame;
    juce::dsp::WindowingFunction<float> (size, juce::dsp::WindowingFunction<float>::hann, true).multiplyWithWindowingTable (windowed.data(), size);
    const auto exact = test::referenceDft ({ windowed.begin(), windowed.end() });

    const auto actual = spectrumOf (*analyser);
    double largestError = 0.0, peak = 0.0;
    for (size_t bin = 0; bin < size; ++bin)
    {
        largestError = std::max (largestError, std::abs ((double) actual[bin] - std::abs (exact[bin])));
        peak = std::max (peak, std::abs (exact[bin]));
    }
    EXPECT_LE (largestError, 1.0e-6 * peak) << "largest error " << largestError / peak << " of the peak";
}

// Runs of any length give exactly what the same samples give one by one, across block boundaries,
// order changes and a gathered block that a smaller order completes at once.
TEST_F (SpectrumAnalyserTest, RunsMatchSampleBySamplePushing)
{
    auto single = std::make_unique<my::SpectrumAnalyser>();
    const auto left = noise (120000, 1, 0.9f), right = noise (120000, 2, 0.6f);
    struct Step
    {
        int numSamples;
        int orderBefore;
    };
    const Step steps[] { { 10000, 14 }, { 3000, 11 }, { 1, 11 }, { 7, 12 }, { 5000, 12 }, { 64, 13 }, { 20000, 13 }, { 512, 13 }, { 9000, 14 }, { 40000, 11 }, { 16383, 14 }, { 1, 14 } };
    size_t position = 0;
    for (const auto& step : steps)
    {
        analyser->setOrder (step.orderBefore);
        single->setOrder (step.orderBefore);
        analyser->pushSamples (left.data() + position, right.data() + position, step.numSamples);
        for (int i = 0; i < step.numSamples; ++i)
            single->pushSample ((left[position + (size_t) i] + right[position + (size_t) i]) * 0.5f);
        position += (size_t) step.numSamples;

        ASSERT_EQ (analyser->getNumSpectra(), single->getNumSpectra()) << position;
        ASSERT_EQ (spectrumOf (*analyser), spectrumOf (*single)) << position;
    }
    EXPECT_GE (analyser->getNumSpectra(), 10u);
}

} // namespace
