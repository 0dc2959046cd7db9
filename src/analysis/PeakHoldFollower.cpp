/*
 * Turns the sample rate into a fall per sample and a hold length; reset() keeps both.
 */
#include "analysis/PeakHoldFollower.h"

namespace my
{

void PeakHoldFollower::prepare (double newSampleRate) noexcept
{
    sampleRate = static_cast<float> (newSampleRate);
    decayPerSample = -MeterScale::fallDbPerSecond / sampleRate;
    // Scales with the rate, unlike PeakFollower's fixed count; the cast drops any fraction of a
    // sample.
    holdSamples = static_cast<int32_t> (static_cast<double> (sampleRate) * holdTimeMs / 1000.0);
}

void PeakHoldFollower::reset() noexcept
{
    levelDb = MeterScale::floorDb;
    holdCounter = 0;
}

} // namespace my
