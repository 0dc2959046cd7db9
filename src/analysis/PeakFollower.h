#pragma once

#include "analysis/MeterScale.h"

namespace my
{

// Fast peak: a fixed hold of 441 samples at every sample rate, then a fall of 50 dB per second.
class PeakFollower
{
public:
    static constexpr int32_t holdLength = 441;

    void prepare (double newSampleRate) noexcept;
    void reset() noexcept;

    void processLevel (float inputDb) noexcept { MeterScale::follow (inputDb, levelDb, holdCounter, holdLength, decayPerSample); }
    void processSample (float x) noexcept { processLevel (MeterScale::magnitudeDb (x)); }

    float getLevelDb() const noexcept { return levelDb; }
    float getDecayPerSample() const noexcept { return decayPerSample; }
    float getSampleRate() const noexcept { return sampleRate; }

private:
    float levelDb = MeterScale::floorDb;
    float decayPerSample = 0.0f;
    int32_t holdCounter = 0;
    float sampleRate = 44100.0f;
};

} // namespace my
