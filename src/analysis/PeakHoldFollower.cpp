#include "analysis/PeakHoldFollower.h"

namespace my
{

void PeakHoldFollower::prepare (double newSampleRate) noexcept
{
    sampleRate = static_cast<float> (newSampleRate);
    decayPerSample = -MeterScale::fallDbPerSecond / sampleRate;
    holdSamples = static_cast<int32_t> (static_cast<double> (sampleRate) * holdTimeMs / 1000.0);
}

void PeakHoldFollower::reset() noexcept
{
    levelDb = MeterScale::floorDb;
    holdCounter = 0;
}

void PeakHoldFollower::processLevel (float inputDb) noexcept
{
    MeterScale::follow (inputDb, levelDb, holdCounter, holdSamples, decayPerSample);
}

void PeakHoldFollower::processLevels (const float* inputDb, int32_t numLevels) noexcept
{
    MeterScale::followRun (inputDb, numLevels, levelDb, holdCounter, holdSamples, decayPerSample);
}

} // namespace my
