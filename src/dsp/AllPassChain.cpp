#include "dsp/AllPassChain.h"

#include <algorithm>
#include <cmath>

namespace th
{

AllPassChain::AllPassChain()
{
    for (auto* smoothed : { &stageSmoothed_, &freqSmoothed_, &qSmoothed_, &gainSmoothed_ })
        smoothed->reset (0);
}

float AllPassChain::qForSlope (float slope) noexcept
{
    return 0.4f + 29.6f * std::pow (slope, 3.5f);
}

float AllPassChain::designFrequency (float frequency, float sampleRate) noexcept
{
    return juce::jmin (frequency, sampleRate * 0.49f);
}

void AllPassChain::prepare (double sampleRate) noexcept
{
    stages_.clear();

    sampleRate_ = (float) sampleRate;

    const auto rampLength = (int) std::floor (sampleRate * 0.01);
    for (auto* smoothed : { &stageSmoothed_, &freqSmoothed_, &qSmoothed_, &gainSmoothed_ })
        smoothed->reset (rampLength); // also ends a running ramp at its target

    recordBehindTarget_ = true;
}

void AllPassChain::useRecord (float frequency, float q) noexcept
{
    if (auto* record = pool_.makeAllPass (sampleRate_, designFrequency (frequency, sampleRate_), q))
    {
        record_ = record;
        const auto* c = record->getRawCoefficients();
        b0_ = c[0];
        b1_ = c[1];
        ++recordsMade_;
    }
}

void AllPassChain::setTargets (const ChainSettings& settings) noexcept
{
    const auto f = settings.freq;

    // Hosts set the same values block after block; the powers behind them are worth keeping.
    if (! juce::exactlyEqual (settings.slope, qSlope_))
    {
        qSlope_ = settings.slope;
        qOfSlope_ = qForSlope (settings.slope);
    }
    if (! juce::exactlyEqual (settings.outputDb, gainDb_))
    {
        gainDb_ = settings.outputDb;
        gainOfDb_ = juce::Decibels::decibelsToGain (settings.outputDb);
    }
    const auto q = qOfSlope_;

    const bool changed = ! juce::exactlyEqual (f, lastFreq_) || ! juce::exactlyEqual (q, lastQ_);
    lastFreq_ = f;
    lastQ_ = q;
    recordBehindTarget_ = recordBehindTarget_ || changed;

    stageSmoothed_.setTargetValue (settings.stage);
    freqSmoothed_.setTargetValue (f);
    qSmoothed_.setTargetValue (q);
    gainSmoothed_.setTargetValue (gainOfDb_);
}

void AllPassChain::settle() noexcept
{
    for (auto* smoothed : { &stageSmoothed_, &freqSmoothed_, &qSmoothed_, &gainSmoothed_ })
        smoothed->setCurrentAndTargetValue (smoothed->getTargetValue());
}

void AllPassChain::process (float* left, float* right, int numSamples) noexcept
{
    // The kernel takes a block in stretches of what each sample asks; only the last one finishes it.
    for (int begin = 0; begin < numSamples; begin += controlChunk)
    {
        const auto end = juce::jmin (numSamples, begin + controlChunk);
        advanceControl (begin, end);
        stages_.process (left, right, begin, end, control_.data(), end == numSamples);
    }
}

void AllPassChain::advanceControl (int begin, int end) noexcept
{
    ChainControl atTarget;
    setStage (atTarget, stageSmoothed_.getTargetValue());

    for (int i = begin; i < end; ++i)
    {
        if (! (freqSmoothed_.isSmoothing() || qSmoothed_.isSmoothing() || stageSmoothed_.isSmoothing()
               || gainSmoothed_.isSmoothing() || recordBehindTarget_))
        {
            // Nothing moves for the rest of the stretch: every sample asks the same.
            ChainControl steady;
            steady.b0 = b0_;
            steady.b1 = b1_;
            steady.record = (uint32_t) recordsMade_;
            setStage (steady, stageSmoothed_.getTargetValue());
            steady.gain = gainSmoothed_.getTargetValue();
            // A steady stretch from the start fills the whole array, so that the next blocks, which
            // ask the same while nothing moves, find it filled already.
            if (i > begin)
                std::fill (control_.begin() + (i - begin), control_.begin() + (end - begin), steady);
            else if (! (allSteady_ && sameControl (steady, control_.front())))
                control_.fill (steady);
            allSteady_ = i == begin;
            return;
        }

        // i counts from the block's start, so the 16-sample steps run on across stretches.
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
            useRecord (lastFreq_, lastQ_);
            recordBehindTarget_ = false;
        }

        allSteady_ = false;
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
}

bool AllPassChain::sameControl (const ChainControl& a, const ChainControl& b) noexcept
{
    return juce::exactlyEqual (a.b0, b.b0) && juce::exactlyEqual (a.b1, b.b1) && a.lower == b.lower && a.upper == b.upper
        && juce::exactlyEqual (a.fraction, b.fraction) && juce::exactlyEqual (a.gain, b.gain) && a.record == b.record;
}

void AllPassChain::setStage (ChainControl& control, float stage) noexcept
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
