#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace my
{

// The level scale and ballistics that every meter follower shares.
struct MeterScale
{
    static constexpr float floorDb = -72.0f;
    static constexpr float silenceDb = -100.0f;
    static constexpr float fallDbPerSecond = 50.0f;

    // Level of one sample by its magnitude: a rotator moves energy between the half-waves, so a
    // negative swing must count as much as a positive one. Zero and non-finite samples are silence.
    static float magnitudeDb (float x) noexcept
    {
        const auto magnitude = std::abs (x);
        if (! (magnitude > 0.0f) || ! std::isfinite (magnitude))
            return silenceDb;

        return std::max (20.0f * std::log10 (magnitude), silenceDb);
    }

    // One sample of the ballistics: jump to a new maximum at once, hold it, then fall linearly but
    // never below the floor.
    template <typename Hold>
    static void follow (float inputDb, float& levelDb, int32_t& holdCounter, Hold holdLength, float decayPerSample) noexcept
    {
        if (inputDb >= levelDb)
        {
            levelDb = inputDb;
            holdCounter = 0;
        }

        if (static_cast<Hold> (holdCounter) > holdLength)
            levelDb = std::max (levelDb + decayPerSample, floorDb);

        holdCounter = holdCounter >= std::numeric_limits<int32_t>::max() - 1 ? 0 : holdCounter + 1;
    }
};

} // namespace my
