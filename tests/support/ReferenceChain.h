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
// float record for every coefficient update, the filters working in `Sample`. In double it is the
// oracle that the product's chain must match bit for bit; in float it is the plain single-precision
// form, the baseline the product's speed is measured against.
template <typename Sample>
class PlainChain
{
public:
    PlainChain();

    void prepare (double sampleRate);
    void process (juce::AudioBuffer<float>& buffer, const ChainParameters& p);

    juce::dsp::IIR::Coefficients<float>::Ptr coeffs;

private:
    void setRecord (float frequency, float q);

    float sampleRate_ = 44100.0f;
    std::array<std::array<juce::dsp::IIR::Filter<Sample>, 64>, 2> filters_;
    std::array<std::array<Sample, 64>, 2> stageOutputs_ {};
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> stage_, freq_, q_, gain_;
    float lastFreq_ = 0.0f, lastQ_ = 0.0f;
    bool behindTarget_ = false;
};

using ReferenceChain = PlainChain<double>;
using SinglePrecisionChain = PlainChain<float>;

} // namespace test
