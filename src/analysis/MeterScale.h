#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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

    // 20 log10 |x| to within roughErrorDb, from the float's exponent and a cubic in its mantissa: no
    // library call, so a loop of them vectorises. It tells which samples cannot move a level; those
    // that might are measured with magnitudeDb. Zero and denormal samples come out far below the
    // floor, infinite and NaN ones far above it.
    static constexpr float roughErrorDb = 0.05f;
    static float roughMagnitudeDb (float x) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits); // std::bit_cast, which libstdc++ 10 lacks
        bits &= 0x7fffffffu;
        const auto exponent = static_cast<float> (static_cast<int32_t> (bits >> 23) - 127);
        const uint32_t mantissaBits = (bits & 0x007fffffu) | 0x3f800000u;
        float mantissa;
        std::memcpy (&mantissa, &mantissaBits, sizeof mantissa);
        const auto f = mantissa - 1.0f;
        const auto log2OfMantissa = f * (1.4234902f + f * (-0.5877535f + f * 0.1655761f)); // within 0.0014 on [0, 1)
        return 6.0206f * (exponent + log2OfMantissa);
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
