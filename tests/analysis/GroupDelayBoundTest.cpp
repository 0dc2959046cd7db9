#include "analysis/GroupDelayBound.h"
#include "dsp/AllPassChain.h"
#include "dsp/ChainResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

// 1.5 periods up to 20 ms, never under 1.5 ms, and Blauert and Laws' thresholds where they are lower
// (2 kHz: 1 ms; half an octave above it, half-way to the 1.5 ms of 4 kHz).
TEST (GroupDelayBound, PeriodsCappedAndThePublishedThresholds)
{
    const th::GroupDelayBound bound;
    for (const auto& [hz, ms] : { std::pair { 40.0, 20.0 }, { 75.0, 20.0 }, { 100.0, 15.0 }, { 300.0, 5.0 }, { 500.0, 3.0 }, { 1000.0, 1.5 }, { 2000.0, 1.0 }, { 2000.0 * std::sqrt (2.0), 1.25 }, { 4000.0, 1.5 }, { 8000.0, 1.5 }, { 16000.0, 1.5 } })
        EXPECT_NEAR (1000.0 * bound.at (hz), ms, 1.0e-9) << hz << " Hz";
    EXPECT_NEAR (1000.0 * th::GroupDelayBound (3.0).at (2000.0), 3.0, 1.0e-9);
}

// Checked against the chain's own response on a dense grid of its own: the stage count allowed keeps
// every frequency within the bound, one stage more would not, and the peak reported is the peak.
TEST (GroupDelayBound, MostStagesWithinTheBoundAndTheirPeak)
{
    constexpr double rate = 48000.0;
    constexpr int grid = 4000;
    const th::GroupDelayBound bound;

    for (const auto& [freq, slope] : { std::pair { 95.0f, 0.0f }, { 158.0f, 0.0f }, { 205.0f, 1.0f }, { 1000.0f, 0.5f }, { 3000.0f, 1.0f }, { 12000.0f, 0.2f } })
    {
        SCOPED_TRACE (juce::String (freq) + " Hz, slope " + juce::String (slope));
        juce::dsp::IIR::Coefficients<float> record;
        record = juce::dsp::IIR::ArrayCoefficients<float>::makeAllPass (rate, th::AllPassChain::designFrequency (freq, (float) rate),
                                                                        th::AllPassChain::qForSlope (slope));
        const auto stages = bound.maxStages (record, rate, 64);

        double worst = 0.0, peak = 0.0, peakHz = 0.0;
        for (int i = 0; i <= grid; ++i)
        {
            const auto hz = 40.0 * std::pow (16000.0 / 40.0, (double) i / grid);
            const auto one = th::ChainResponse::groupDelay (record, 1.0f, hz, rate);
            worst = std::max (worst, one / bound.at (hz));
            if (one > peak)
                std::tie (peak, peakHz) = std::pair { one, hz };
        }
        EXPECT_LE (stages * worst, 1.0 + 1.0e-3);
        if (stages < 64)
        {
            EXPECT_GT ((stages + 1) * worst, 1.0 - 1.0e-3);
        }

        const auto reported = th::GroupDelayBound::peakDelay (record, 8, rate);
        EXPECT_NEAR (reported.seconds, 8 * peak, 8 * peak * 1.0e-3);
        EXPECT_NEAR (std::log2 (reported.hz / peakHz), 0.0, 0.01);
    }
}
