#include "dsp/AllPassChain.h"
#include "dsp/ChainResponse.h"

#include <gtest/gtest.h>

#include <tuple>

// A second-order all-pass delays its centre frequency by 2Q / (π f0); K stages by K times that.
TEST (ChainResponse, GroupDelayOfTheChain)
{
    const auto rate = 48000.0;
    for (const auto& [stage, f0, slope] : { std::tuple { 1.0f, 1000.0f, 0.0f }, std::tuple { 64.0f, 200.0f, 0.5f }, std::tuple { 10.0f, 500.0f, 1.0f } })
    {
        SCOPED_TRACE (juce::String (stage) + " stages at " + juce::String (f0));
        const auto q = th::AllPassChain::qForSlope (slope);
        juce::dsp::IIR::Coefficients<float> record;
        record = juce::dsp::IIR::ArrayCoefficients<float>::makeAllPass (rate, f0, q);
        const auto expected = stage * 2.0 * q / (juce::MathConstants<double>::pi * f0);
        EXPECT_NEAR (th::ChainResponse::groupDelay (record, stage, f0, rate), expected, expected * 0.01);
    }
}
