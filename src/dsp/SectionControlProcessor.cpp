#include "dsp/SectionControlProcessor.h"

#include "plugin/Parameters.h"

#include <algorithm>
#include <cmath>

namespace th
{

SectionControlProcessor::SectionControlProcessor()
{
    for (auto* smoothed : { &stageSmoothed_, &freqSmoothed_, &qSmoothed_, &gainSmoothed_ })
        smoothed->reset (0);
}

float SectionControlProcessor::qForSlope (float slope) noexcept
{
    return 0.4f + 29.6f * std::pow (slope, 3.5f);
}

float SectionControlProcessor::designFrequency (float frequency, float sampleRate) noexcept
{
    return juce::jmin (frequency, sampleRate * 0.49f);
}

SectionControlProcessor::Coefficients::Ptr SectionControlProcessor::designRecord (float frequency, float slope,
                                                                                 double sampleRate)
{
    return new Coefficients (juce::dsp::IIR::ArrayCoefficients<float>::makeAllPass (
        sampleRate, designFrequency (frequency, (float) sampleRate), qForSlope (slope)));
}

void SectionControlProcessor::prepare (const juce::dsp::ProcessSpec& spec)
{
    chain_.clear();

    sampleRate_ = (float) spec.sampleRate;

    const auto rampLength = (int) std::floor (spec.sampleRate * 0.01);
    for (auto* smoothed : { &stageSmoothed_, &freqSmoothed_, &qSmoothed_, &gainSmoothed_ })
        smoothed->reset (rampLength);   // also ends a running ramp at its target

    recordBehindTarget_ = true;
}

void SectionControlProcessor::useRecord (float frequency, float q) noexcept
{
    if (auto* record = pool_.makeAllPass (sampleRate_, designFrequency (frequency, sampleRate_), q))
    {
        coeffs_ = record;
        const auto* c = record->getRawCoefficients();
        b0_ = c[0];
        b1_ = c[1];
        ++recordsMade_;
    }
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

bool SectionControlProcessor::updateTargets() noexcept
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

    const auto f = freq_.read();
    const auto q = qForSlope (slope_.read());

    const bool changed = ! juce::exactlyEqual (f, lastFreq_) || ! juce::exactlyEqual (q, lastQ_);
    lastFreq_ = f;
    lastQ_ = q;
    recordBehindTarget_ = recordBehindTarget_ || changed;

    stageSmoothed_.setTargetValue (stage_.read());
    freqSmoothed_.setTargetValue (f);
    qSmoothed_.setTargetValue (q);
    gainSmoothed_.setTargetValue (juce::Decibels::decibelsToGain (output_.read()));
    return true;
}

void SectionControlProcessor::settle() noexcept
{
    if (updateTargets())
        for (auto* smoothed : { &stageSmoothed_, &freqSmoothed_, &qSmoothed_, &gainSmoothed_ })
            smoothed->setCurrentAndTargetValue (smoothed->getTargetValue());
}

void SectionControlProcessor::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.getNumChannels() < numChannels || ! updateTargets())
        return;

    const auto f = lastFreq_;
    const auto q = lastQ_;

    buffer.setNotClear();
    const auto numSamples = buffer.getNumSamples();
    if (numSamples <= 0)
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    ChainControl atTarget;
    setStage (atTarget, stageSmoothed_.getTargetValue());

    for (int begin = 0; begin < numSamples; begin += controlChunk)
    {
        const auto end = juce::jmin (numSamples, begin + controlChunk);

        for (int i = begin; i < end; ++i)
        {
            if (! (freqSmoothed_.isSmoothing() || qSmoothed_.isSmoothing() || stageSmoothed_.isSmoothing()
                   || gainSmoothed_.isSmoothing() || recordBehindTarget_))
            {
                // Nothing moves for the rest of the block: every sample asks the same.
                ChainControl steady;
                steady.b0 = b0_;
                steady.b1 = b1_;
                steady.record = (uint32_t) recordsMade_;
                setStage (steady, stageSmoothed_.getTargetValue());
                steady.gain = gainSmoothed_.getTargetValue();
                std::fill (control_.begin() + (i - begin), control_.begin() + (end - begin), steady);
                break;
            }

            if (freqSmoothed_.isSmoothing() || qSmoothed_.isSmoothing())
            {
                const auto qNow = qSmoothed_.getNextValue();
                const auto fNow = freqSmoothed_.getNextValue();

                if (i % updateInterval == 0)
                    useRecord (fNow, qNow);

                recordBehindTarget_ = true;
            }
            else if (recordBehindTarget_)
            {
                useRecord (f, q);
                recordBehindTarget_ = false;
            }

            auto& control = control_[(size_t) (i - begin)];
            control.b0 = b0_;
            control.b1 = b1_;
            control.record = (uint32_t) recordsMade_;
            if (stageSmoothed_.isSmoothing())
            {
                setStage (control, stageSmoothed_.getNextValue());
            }
            else
            {
                control.lower = atTarget.lower;
                control.upper = atTarget.upper;
                control.fraction = atTarget.fraction;
            }
            control.gain = gainSmoothed_.getNextValue();
        }

        chain_.process (left, right, begin, end, control_.data(), end == numSamples);
    }
}

void SectionControlProcessor::setStage (ChainControl& control, float stage) noexcept
{
    // Output after K stages faded towards K + 1; at the top both ends are the last stage.
    const auto s = juce::jlimit (0.0f, (float) numStages, stage);
    control.lower = numStages;
    control.upper = numStages;
    control.fraction = 0.0f;

    if (s < (float) numStages)
    {
        // s is not negative here, so truncation is floor (and needs no library call).
        const auto k = (float) (int) s;
        control.lower = (int) k;
        control.upper = control.lower + 1;
        control.fraction = s - k;
    }
}

} // namespace th
