#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace test
{

struct ChainParameters
{
    float active = 1.0f;
    float freq = 1000.0f;
    float slope = 0.0f;
    float stage = 32.0f;
    float output = 0.0f;
};

// The all-pass chain written the plain way: 128 juce::dsp::IIR::Filter objects and a freshly made
// record for every coefficient update. It is the oracle that the product's chain must match bit
// for bit, and the baseline its speed is measured against.
class ReferenceChain
{
public:
    ReferenceChain();

    void prepare (double sampleRate);
    void process (juce::AudioBuffer<float>& buffer, const ChainParameters& p);

    juce::dsp::IIR::Coefficients<float>::Ptr coeffs;

private:
    void setRecord (float frequency, float q);

    float sampleRate_ = 44100.0f;
    std::array<std::array<juce::dsp::IIR::Filter<float>, 64>, 2> filters_;
    std::array<std::array<float, 64>, 2> stageOutputs_ {};
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> stage_, freq_, q_, gain_;
    float lastFreq_ = 0.0f, lastQ_ = 0.0f;
    bool behindTarget_ = false;
};

} // namespace test
