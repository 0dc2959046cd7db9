#include "plugin/SectionControlProcessor.h"

#include "plugin/Parameters.h"

#include <cmath>

namespace th
{

SectionControlProcessor::Coefficients::Ptr SectionControlProcessor::designRecord (float frequency, float slope,
                                                                                  double sampleRate)
{
    return new Coefficients (juce::dsp::IIR::ArrayCoefficients<float>::makeAllPass (
        sampleRate, designFrequency (frequency, (float) sampleRate), qForSlope (slope)));
}

void SectionControlProcessor::TreeValue::lookUp (const juce::AudioProcessorValueTreeState& tree, const char* id)
{
    value = tree.getRawParameterValue (id);
    const auto* parameter = tree.getParameter (id);
    defaultValue = parameter != nullptr ? parameter->convertFrom0to1 (parameter->getDefaultValue()) : 0.0f;
}

// A host may set a parameter to NaN (every format passes it through); the default stands in.
float SectionControlProcessor::TreeValue::read() const noexcept
{
    const auto v = value->load (std::memory_order_relaxed);
    return std::isfinite (v) ? v : defaultValue;
}

bool SectionControlProcessor::readSettings (ChainSettings& settings) noexcept
{
    if (valueTreeState_ == nullptr)
        return false;

    // Looking the values up by name costs more than a short block's chain; do it once per tree.
    if (valueTreeState_ != valuesOf_)
    {
        valuesOf_ = valueTreeState_;
        active_.lookUp (*valueTreeState_, ParameterIds::active);
        stage_.lookUp (*valueTreeState_, ParameterIds::stage);
        freq_.lookUp (*valueTreeState_, ParameterIds::freq);
        slope_.lookUp (*valueTreeState_, ParameterIds::slope);
        output_.lookUp (*valueTreeState_, ParameterIds::output);
    }

    for (const auto* v : { &active_, &stage_, &freq_, &slope_, &output_ })
        if (v->value == nullptr)
            return false;

    if (juce::exactlyEqual (active_.read(), 0.0f))
        return false;

    settings.freq = freq_.read();
    settings.slope = slope_.read();
    settings.stage = stage_.read();
    settings.outputDb = output_.read();
    return true;
}

void SectionControlProcessor::settle() noexcept
{
    if (ChainSettings settings; readSettings (settings))
    {
        chain_.setTargets (settings);
        chain_.settle();
    }
}

void SectionControlProcessor::process (juce::AudioBuffer<float>& buffer) noexcept
{
    ChainSettings settings;
    if (buffer.getNumChannels() < numChannels || ! readSettings (settings))
        return;

    chain_.setTargets (settings);
    buffer.setNotClear();
    chain_.process (buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples());
    coeffs_ = chain_.getRecord();
}

} // namespace th
