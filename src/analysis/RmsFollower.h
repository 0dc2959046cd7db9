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
    void processSamples (const float* samples, int32_t numSamples) noexcept;

    float getLevelDb() const noexcept { return levelDb; }
    float getCurrentDb() const noexcept { return currentDb; }
    float getDecayPerSample() const noexcept { return decayPerSample; }
    float getHoldLength() const noexcept { return sampleRate / 100.0f; }
    float getSampleRate() const noexcept { return sampleRate; }

private:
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

} // namespace my
