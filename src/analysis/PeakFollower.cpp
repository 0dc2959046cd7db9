/*
 * Prepares the fall rate and restart state that follow() works from.
 */
#include "analysis/PeakFollower.h"

namespace my
{

void PeakFollower::prepare (double newSampleRate) noexcept
{
    sampleRate = static_cast<float> (newSampleRate);
    // Negative because follow() adds it: at 48 kHz about -0.00104 dB per sample.
    decayPerSample = -MeterScale::fallDbPerSecond / sampleRate;
}

void PeakFollower::reset() noexcept
{
    levelDb = MeterScale::floorDb;
    holdCounter = 0;
}

} // namespace my
