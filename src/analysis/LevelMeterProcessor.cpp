#include "analysis/LevelMeterProcessor.h"

#include <array>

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
    if (numSamples <= 0)
        return;

    const auto* samples = channelIndex >= 0 && channelIndex < buffer.getNumChannels() ? buffer.getReadPointer (channelIndex)
                                                                                      : nullptr;

    // A sample quieter than both peak levels can never reach during this block leaves them as
    // silence would, so it needs no logarithm.
    const auto threshold = quietThreshold (numSamples);

    std::array<float, 256> levels, silence {};
    for (int start = 0; start < numSamples; start += (int) levels.size())
    {
        const auto n = std::min ((int) levels.size(), numSamples - start);
        const auto* x = samples != nullptr ? samples + start : silence.data();
        for (int i = 0; i < n; ++i)
            levels[(size_t) i] = std::abs (x[i]) >= threshold ? MeterScale::magnitudeDb (x[i]) : MeterScale::silenceDb;

        // Copies, so that the two peak states stay in registers through the loop.
        auto held = holdPeak;
        auto fast = fastPeak;
        for (int i = 0; i < n; ++i)
        {
            held.processLevel (levels[(size_t) i]);
            fast.processLevel (levels[(size_t) i]);
        }
        holdPeak = held;
        fastPeak = fast;
        rms.processSamples (x, n);
    }

    // Readers only ever see the levels after a whole block.
    peakFastDb.store (fastPeak.getLevelDb(), std::memory_order_relaxed);
    rmsDb.store (rms.getLevelDb(), std::memory_order_relaxed);
    peakHoldDb.store (holdPeak.getLevelDb(), std::memory_order_relaxed);
}

// A peak level only jumps up or falls by one decay step per sample, never below the floor. The
// bound allows for the rounding of each step and for the logarithm's, with room to spare: a sample
// below the threshold measures lower than the level at its position, so the level does not take it.
float LevelMeterProcessor::quietThreshold (int numSamples) const noexcept
{
    constexpr float roundingPerStep = 2.0e-4f, marginDb = 1.0e-3f;
    const auto step = std::max (std::abs (fastPeak.getDecayPerSample()), std::abs (holdPeak.getDecayPerSample())) + roundingPerStep;
    const auto startDb = std::min (fastPeak.getLevelDb(), holdPeak.getLevelDb());
    const auto lowestDb = std::max (startDb - (float) numSamples * step, MeterScale::floorDb) - marginDb;
    return (float) std::pow (10.0, (double) lowestDb / 20.0);
}

} // namespace my
