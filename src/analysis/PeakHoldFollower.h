/*
 * Turns a stream of samples or ready-made decibel levels into a held peak reading. Both routes
 * meet in MeterScale::follow, which gets the level and hold counter as the state to update.
 */
#pragma once

#include "analysis/MeterScale.h"

namespace my
{

// Held peak: keeps a new maximum for holdTimeMs (one second), then falls at 50 dB per second.
class PeakHoldFollower
{
public:
    void prepare (double newSampleRate) noexcept;
    void reset() noexcept;

    // Call once per sample, since holdSamples and decayPerSample count in samples; both are zero
    // until something sets them.
    void processLevel (float inputDb) noexcept { MeterScale::follow (inputDb, levelDb, holdCounter, holdSamples, decayPerSample); }
    void processSample (float x) noexcept { processLevel (MeterScale::magnitudeDb (x)); }

    float getLevelDb() const noexcept { return levelDb; }
    float getDecayPerSample() const noexcept { return decayPerSample; }
    float getHoldTimeMs() const noexcept { return holdTimeMs; }
    int32_t getHoldSamples() const noexcept { return holdSamples; }
    float getSampleRate() const noexcept { return sampleRate; }

private:
    float levelDb = MeterScale::floorDb;
    float decayPerSample = 0.0f;
    int32_t holdCounter = 0;
    float holdTimeMs = 1000.0f;
    int32_t holdSamples = 0;
    float sampleRate = 44100.0f;
};

} // namespace my
