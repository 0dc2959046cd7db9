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

// The plain single-precision stage: juce::dsp::IIR::Filter<float> (transposed direct form II).
struct FloatFilterStage
{
    using Sample = float;
    void reset() { filter.reset(); }
    void use (const juce::dsp::IIR::Coefficients<float>::Ptr& record) { filter.coefficients = record; }
    float process (float x) { return filter.processSample (x); }

    juce::dsp::IIR::Filter<float> filter;
};

// The plain double-precision stage: the all-pass in direct form I with the float record's values
// promoted (a1 = b1, a2 = b0), y = a2 (x − y2) + a1 (x1 − y1) + x2, in that order.
struct DoubleDirectFormStage
{
    using Sample = double;
    void reset() { x1 = x2 = y1 = y2 = 0.0; }
    void use (const juce::dsp::IIR::Coefficients<float>::Ptr& record)
    {
        b0 = record->getRawCoefficients()[0];
        b1 = record->getRawCoefficients()[1];
    }
    double process (double x)
    {
        const auto y = b0 * (x - y2) + b1 * (x1 - y1) + x2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    double b0 = 1.0, b1 = 0.0, x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};

// The all-pass chain written the plain way: 128 stages run one after the other on every sample, and a
// freshly made float record for every coefficient update. With double-precision stages it is the
// oracle that the product's chain must match bit for bit; with JUCE's float filters it is the plain
// single-precision form, the baseline the product's speed is measured against.
template <typename Stage>
class PlainChain
{
public:
    using Sample = typename Stage::Sample;

    PlainChain();

    void prepare (double sampleRate);
    void process (juce::AudioBuffer<float>& buffer, const ChainParameters& p);

    juce::dsp::IIR::Coefficients<float>::Ptr coeffs;

private:
    void setRecord (float frequency, float q);

    float sampleRate_ = 44100.0f;
    std::array<std::array<Stage, 64>, 2> stages_;
    std::array<std::array<Sample, 64>, 2> stageOutputs_ {};
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> stage_, freq_, q_, gain_;
    float lastFreq_ = 0.0f, lastQ_ = 0.0f;
    bool behindTarget_ = false;
};

using ReferenceChain = PlainChain<DoubleDirectFormStage>;
using SinglePrecisionChain = PlainChain<FloatFilterStage>;

} // namespace test
