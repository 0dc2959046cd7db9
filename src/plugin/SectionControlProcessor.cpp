#include "plugin/SectionControlProcessor.h"

#include "plugin/Parameters.h"

#include <algorithm>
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

SectionControlProcessor::SectionControlProcessor() { sizeDryCopy (512); }

void SectionControlProcessor::prepare (const juce::dsp::ProcessSpec& setup)
{
    chain_.prepare (setup.sampleRate);
    fade_.prepare (setup.sampleRate);
    sizeDryCopy ((int) setup.maximumBlockSize);
}

void SectionControlProcessor::sizeDryCopy (int maxBlock)
{
    // A whole number of the chain's 16-sample steps, so that a block taken in parts is processed
    // exactly as in one piece; assign writes every page, so the audio thread touches none first.
    maxBlock = juce::jlimit (1, 4096, maxBlock);
    const auto size = (size_t) ((maxBlock + updateInterval - 1) / updateInterval * updateInterval);
    dryLeft_.assign (size, 0.0f);
    dryRight_.assign (size, 0.0f);
}

bool SectionControlProcessor::readSettings (ChainSettings& settings, bool& active) noexcept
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

    active = ! juce::exactlyEqual (active_.read(), 0.0f);
    settings.freq = freq_.read();
    settings.slope = slope_.read();
    settings.stage = stage_.read();
    settings.outputDb = output_.read();
    return true;
}

void SectionControlProcessor::settle() noexcept
{
    ChainSettings settings;
    if (bool active = false; readSettings (settings, active))
    {
        chain_.setTargets (settings);
        chain_.settle();
        fade_.setTarget (active);
        fade_.snapToTarget();
    }
}

void SectionControlProcessor::process (juce::AudioBuffer<float>& buffer, bool hostBypassed) noexcept
{
    ChainSettings settings;
    bool active = false;
    if (buffer.getNumChannels() < numChannels || ! readSettings (settings, active))
        return;

    chain_.setTargets (settings);
    fade_.setTarget (active && ! hostBypassed);
    buffer.setNotClear();

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    const auto numSamples = buffer.getNumSamples();

    if (fade_.isWet())
    {
        chain_.process (left, right, numSamples);
    }
    else
    {
        const auto part = (int) dryLeft_.size();
        for (int start = 0; start < numSamples; start += part)
        {
            const auto n = juce::jmin (part, numSamples - start);
            std::copy (left + start, left + start + n, dryLeft_.data());
            std::copy (right + start, right + start + n, dryRight_.data());

            // Off for the whole part (the target holds for the block): the chain hears the input
            // on the side and the buffer keeps it untouched.
            if (fade_.isDry())
            {
                chain_.process (dryLeft_.data(), dryRight_.data(), n);
            }
            else
            {
                chain_.process (left + start, right + start, n);
                fade_.apply (dryLeft_.data(), dryRight_.data(), left + start, right + start, n);
            }
        }
    }

    // The phase display shows the setting of an effect that is switched on.
    if (active)
        coeffs_ = chain_.getRecord();
}

} // namespace th
