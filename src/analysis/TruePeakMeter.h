#pragma once

#include <array>

namespace th
{

// Peak of a signal after 4× oversampling (dBTP when expressed in dB): three interpolated points
// between every two samples from a 64-tap windowed-sinc interpolator, and the samples themselves.
class TruePeakMeter
{
public:
    static constexpr int factor = 4;
    static constexpr int tapsPerPhase = 16;

    TruePeakMeter();

    // Largest magnitude of the samples and of the points interpolated between them.
    float measure (const float* samples, int numSamples) const;

private:
    std::array<std::array<float, tapsPerPhase>, factor - 1> phases_ {};
};

} // namespace th
