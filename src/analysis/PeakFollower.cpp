#include "analysis/PeakFollower.h"

namespace my
{

void PeakFollower::prepare (double newSampleRate) noexcept
{
    sampleRate = static_cast<float> (newSampleRate);
    decayPerSample = -MeterScale::fallDbPerSecond / sampleRate;
}

void PeakFollower::reset() noexcept
{
    levelDb = MeterScale::floorDb;
    holdCounter = 0;
}

void PeakFollower::processLevel (float inputDb) noexcept
{
    MeterScale::follow (inputDb, levelDb, holdCounter, holdLength, decayPerSample);
}

void PeakFollower::processLevels (const float* inputDb, int32_t numLevels) noexcept
{
    MeterScale::followRun (inputDb, numLevels, levelDb, holdCounter, holdLength, decayPerSample);
}

} // namespace my
