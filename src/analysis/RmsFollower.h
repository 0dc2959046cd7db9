#pragma once

#include "analysis/MeterScale.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace my
{

// Sliding RMS over 60 means of 220 squared samples (13,200 samples), refreshed once per 220
// samples, with a hold of 10 ms and the meters' fall of 50 dB per second.
class RmsFollower
{
public:
    static constexpr int32_t squareLength = 220;
    static constexpr int32_t meanLength = 60;

    RmsFollower();

    void prepare (double newSampleRate) noexcept;
    void reset() noexcept;
    void processSample (float x) noexcept { processSamples (&x, 1); }
    void processSamples (const float* samples, int32_t numSamples) noexcept
    {
        processSamples (samples, numSamples, [] (int32_t) {});
    }

    // Also calls alongside (i) for each sample i in the same loop, so that the steps of other
    // followers overlap with this one's instead of waiting for it.
    template <typename Alongside>
    void processSamples (const float* samples, int32_t numSamples, Alongside&& alongside) noexcept;

    float getLevelDb() const noexcept { return levelDb; }
    float getCurrentDb() const noexcept { return currentDb; }
    float getDecayPerSample() const noexcept { return decayPerSample; }
    float getHoldLength() const noexcept { return sampleRate / 100.0f; }
    float getSampleRate() const noexcept { return sampleRate; }

private:
    // Once per squareLength samples: the mean of the squares joins the means, and currentDb follows.
    void refreshWindow() noexcept;

    float sampleRate = 44100.0f;
    int32_t holdCounter = 0;
    int32_t squareIndex = 0;
    int32_t meanIndex = 0;
    juce::AudioBuffer<float> squares { 1, squareLength };
    juce::AudioBuffer<float> means { 1, meanLength };
    float currentDb = MeterScale::floorDb;
    float levelDb = MeterScale::floorDb;
    float decayPerSample = 0.0f;
};

template <typename Alongside>
void RmsFollower::processSamples (const float* samples, int32_t numSamples, Alongside&& alongside) noexcept
{
    auto* squareRing = squares.getWritePointer (0);
    const auto holdLength = getHoldLength();
    auto level = levelDb;
    auto counter = holdCounter;

    for (int32_t i = 0; i < numSamples; ++i)
    {
        const auto x = samples[i];

        // A non-finite sample would stay in the window for 13,200 samples, and an infinite level could
        // never fall again: it counts as silence.
        squareRing[squareIndex] = std::isfinite (x) ? x * x : 0.0f;
        if (++squareIndex >= squareLength)
            squareIndex = 0;

        if (squareIndex >= squareLength - 1)
            refreshWindow();

        MeterScale::follow (currentDb, level, counter, holdLength, decayPerSample);
        alongside (i);
    }

    levelDb = level;
    holdCounter = counter;
}

} // namespace my
