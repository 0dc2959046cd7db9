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

    std::array<float, 256> roughLevels, silence {};
    for (int start = 0; start < numSamples; start += (int) roughLevels.size())
    {
        const auto n = std::min ((int) roughLevels.size(), numSamples - start);
        const auto* x = samples != nullptr ? samples + start : silence.data();
        for (int i = 0; i < n; ++i)
            roughLevels[(size_t) i] = MeterScale::roughMagnitudeDb (x[i]);

        // Copies, so that the two peak states stay in registers through the loop; the three followers
        // step together, so their chains of dependent additions overlap. A sample that measures
        // below both peak levels leaves them as silence would, so only the few that may reach one
        // need the logarithm.
        auto held = holdPeak;
        auto fast = fastPeak;
        rms.processSamples (x, n, [&] (int32_t i) {
            const auto lowerLevel = std::min (held.getLevelDb(), fast.getLevelDb());
            const auto level = roughLevels[(size_t) i] >= lowerLevel - MeterScale::roughErrorDb ? MeterScale::magnitudeDb (x[i])
                                                                                                : MeterScale::silenceDb;
            held.processLevel (level);
            fast.processLevel (level);
        });
        holdPeak = held;
        fastPeak = fast;
    }

    // Readers only ever see the levels after a whole block.
    peakFastDb.store (fastPeak.getLevelDb(), std::memory_order_relaxed);
    rmsDb.store (rms.getLevelDb(), std::memory_order_relaxed);
    peakHoldDb.store (holdPeak.getLevelDb(), std::memory_order_relaxed);
}

} // namespace my
