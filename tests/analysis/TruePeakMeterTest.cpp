#include "analysis/TruePeakMeter.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// Sines whose samples miss the crest: the meter finds the peak between them. At a quarter of the
// rate and 45° the samples read 0.707 (−3 dB) while the wave reaches 1.
TEST (TruePeakMeter, FindsPeaksBetweenSamples)
{
    struct Case
    {
        double cyclesPerSample, phase, expectedSamplePeak;
    };
    const Case cases[] = {
        { 0.25, juce::MathConstants<double>::pi / 4.0, std::sqrt (0.5) },
        { 0.1, 0.3, -1.0 },
        { 1.0 / 3.0, 0.5, -1.0 },
        { 0.01, 0.0, 1.0 },
    };

    const th::TruePeakMeter meter;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.cyclesPerSample);
        std::vector<float> x (4800);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = 0.5f * (float) std::cos (2.0 * juce::MathConstants<double>::pi * c.cyclesPerSample * (double) i + c.phase);

        float samplePeak = 0.0f;
        for (const auto v : x)
            samplePeak = std::max (samplePeak, std::abs (v));
        if (c.expectedSamplePeak > 0.0)
        {
            EXPECT_NEAR (samplePeak, 0.5 * c.expectedSamplePeak, 1.0e-4);
        }

        // Within 0.05 dB of the crest, never above it by more than the interpolator's ripple.
        const auto truePeak = meter.measure (x.data(), (int) x.size());
        EXPECT_NEAR (20.0 * std::log10 (truePeak / 0.5), 0.0, 0.05);
    }

    // Two full-scale samples of one sign overshoot between them, as the reconstructed wave does.
    std::vector<float> pulse (64, 0.0f);
    pulse[31] = pulse[32] = 1.0f;
    EXPECT_GT (meter.measure (pulse.data(), 64), 1.1f);
    EXPECT_EQ (meter.measure (pulse.data(), 0), 0.0f);
    EXPECT_EQ (meter.measure (pulse.data() + 31, 2), 1.0f); // too short to interpolate: the samples alone
}
