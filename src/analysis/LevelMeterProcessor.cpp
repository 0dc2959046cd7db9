#include "analysis/LevelMeterProcessor.h"

namespace my
{

LevelMeterProcessor::LevelMeterProcessor (int32_t channel)
    : channelIndex (channel)
{
}

void LevelMeterProcessor::prepare (double sampleRate) noexcept
{
    fastPeak.prepare (sampleRate);
    holdPeak.prepare (sampleRate);
    rms.prepare (sampleRate);
    reset();
}

void LevelMeterProcessor::reset() noexcept
{
    fastPeak.reset();
    holdPeak.reset();
    rms.reset();
}

void LevelMeterProcessor::process (const juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numSamples = buffer.getNumSamples();

    if (channelIndex < 0 || channelIndex >= buffer.getNumChannels())
    {
        for (int i = 0; i < numSamples; ++i)
            processSample (0.0f);
        return;
    }

    const auto* samples = buffer.getReadPointer (channelIndex);
    for (int i = 0; i < numSamples; ++i)
        processSample (samples[i]);
}

void LevelMeterProcessor::processSample (float x) noexcept
{
    const auto level = MeterScale::magnitudeDb (x);
    holdPeak.processLevel (level);
    fastPeak.processLevel (level);
    rms.processSample (x);

    peakFastDb.store (fastPeak.getLevelDb(), std::memory_order_relaxed);
    rmsDb.store (rms.getLevelDb(), std::memory_order_relaxed);
    peakHoldDb.store (holdPeak.getLevelDb(), std::memory_order_relaxed);
}

} // namespace my
