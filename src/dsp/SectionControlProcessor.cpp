#include "dsp/SectionControlProcessor.h"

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

void SectionControlProcessor::prepare (const juce::dsp::ProcessSpec& spec)
{
    for (auto& channel : state_)
        for (auto& stage : channel)
            stage = {};

    sampleRate_ = (float) spec.sampleRate;

    const auto rampLength = (int) std::floor (spec.sampleRate * 0.01);
    for (auto* smoothed : { &stageSmoothed_, &freqSmoothed_, &qSmoothed_, &gainSmoothed_ })
        smoothed->reset (rampLength);   // also ends a running ramp at its target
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

void SectionControlProcessor::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (valueTreeState_ == nullptr || buffer.getNumChannels() < numChannels)
        return;

    auto& tree = *valueTreeState_;
    const auto read = [&tree] (const char* id) { return tree.getRawParameterValue (id)->load (std::memory_order_relaxed); };

    if (juce::exactlyEqual (read ("active"), 0.0f))
        return;

    const auto f = read ("freq");
    const auto s = read ("slope");
    const auto st = read ("stage");
    const auto dB = read ("output");

    const auto q = qForSlope (s);
    const auto g = juce::Decibels::decibelsToGain (dB);

    const bool changed = ! juce::exactlyEqual (f, lastFreq_) || ! juce::exactlyEqual (q, lastQ_);
    lastFreq_ = f;
    lastQ_ = q;

    stageSmoothed_.setTargetValue (st);
    freqSmoothed_.setTargetValue (f);
    qSmoothed_.setTargetValue (q);
    gainSmoothed_.setTargetValue (g);

    buffer.setNotClear();
    const auto numSamples = buffer.getNumSamples();
    if (numSamples <= 0)
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    bool targetRecordMade = false;

    for (int i = 0; i < numSamples; ++i)
    {
        if (freqSmoothed_.isSmoothing() || qSmoothed_.isSmoothing())
        {
            const auto qNow = qSmoothed_.getNextValue();
            const auto fNow = freqSmoothed_.getNextValue();

            if (i % updateInterval == 0)
                useRecord (fNow, qNow);
        }
        else if (changed && ! targetRecordMade)
        {
            // Every later sample of the block would make the same record again.
            useRecord (f, q);
            targetRecordMade = true;
        }

        const auto stage = stageSmoothed_.getNextValue();
        const auto gain = gainSmoothed_.getNextValue();
        processSample (left[i], right[i], gain, stage);
    }

    clearStateIfNotFinite();
}

void SectionControlProcessor::processSample (float& left, float& right, float gain, float stage) noexcept
{
    const auto b0 = b0_;
    const auto b1 = b1_;

    auto v0 = left;
    auto v1 = right;
    auto& out0 = stageOutputs_[0];
    auto& out1 = stageOutputs_[1];
    out0[0] = v0;
    out1[0] = v1;

    // JUCE's transposed direct form II with b2 = 1, a1 = b1, a2 = b0, in its exact operation order.
    for (int k = 0; k < numStages; ++k)
    {
        auto& z0 = state_[0][(size_t) k];
        auto& z1 = state_[1][(size_t) k];

        const auto y0 = (b0 * v0) + z0[0];
        const auto y1 = (b0 * v1) + z1[0];
        z0[0] = (b1 * v0) - (b1 * y0) + z0[1];
        z1[0] = (b1 * v1) - (b1 * y1) + z1[1];
        z0[1] = v0 - (b0 * y0);
        z1[1] = v1 - (b0 * y1);
        v0 = y0;
        v1 = y1;
        out0[(size_t) k + 1] = y0;
        out1[(size_t) k + 1] = y1;
    }

    // Output after K stages faded towards K + 1; at the top both ends are the last stage.
    const auto s = juce::jlimit (0.0f, (float) numStages, stage);
    auto lowerIndex = (size_t) numStages;
    auto upperIndex = (size_t) numStages;
    auto t = 0.0f;
    if (s < (float) numStages)
    {
        const auto k = std::floor (s);
        lowerIndex = (size_t) k;
        upperIndex = lowerIndex + 1;
        t = s - k;
    }

    left = gain * (out0[lowerIndex] + (out0[upperIndex] - out0[lowerIndex]) * t);
    right = gain * (out1[lowerIndex] + (out1[upperIndex] - out1[lowerIndex]) * t);
}

void SectionControlProcessor::clearStateIfNotFinite() noexcept
{
    float sum = 0.0f;
    for (const auto& channel : state_)
        for (const auto& stage : channel)
            sum += stage[0] * 0.0f + stage[1] * 0.0f;

    // 0 * x is 0 for every finite x and NaN otherwise.
    if (! juce::exactlyEqual (sum, 0.0f))
        for (auto& channel : state_)
            for (auto& stage : channel)
                stage = {};
}

} // namespace th
