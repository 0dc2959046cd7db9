#include "analysis/RmsFollower.h"

#include <numeric>

namespace my
{

RmsFollower::RmsFollower()
{
    squares.clear();
    means.clear();
}

void RmsFollower::prepare (double newSampleRate) noexcept
{
    sampleRate = static_cast<float> (newSampleRate);
    decayPerSample = -MeterScale::fallDbPerSecond / sampleRate;
}

void RmsFollower::reset() noexcept
{
    squares.clear();
    means.clear();
    holdCounter = 0;
    squareIndex = 0;
    meanIndex = 0;
    currentDb = MeterScale::floorDb;
    levelDb = MeterScale::floorDb;
}

void RmsFollower::processSamples (const float* samples, int32_t numSamples) noexcept
{
    auto* squareRing = squares.getWritePointer (0);
    auto* meanRing = means.getWritePointer (0);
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
        {
            meanRing[meanIndex] = std::accumulate (squareRing, squareRing + squareLength, 0.0f) / static_cast<float> (squareLength);
            const auto meanSquare = std::accumulate (meanRing, meanRing + meanLength, 0.0f) / static_cast<float> (meanLength);
            const auto r = std::sqrt (meanSquare);
            currentDb = (r > 0.0f && std::isfinite (r)) ? std::max (20.0f * std::log10 (r), MeterScale::silenceDb)
                                                        : MeterScale::silenceDb;

            if (++meanIndex >= meanLength)
                meanIndex = 0;
        }

        MeterScale::follow (currentDb, level, counter, holdLength, decayPerSample);
    }

    levelDb = level;
    holdCounter = counter;
}

} // namespace my
