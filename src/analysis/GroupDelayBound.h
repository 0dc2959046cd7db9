#pragma once

#include <juce_dsp/juce_dsp.h>

namespace th
{

// How much group delay a listener is taken not to hear, from 40 Hz to 16 kHz: Blauert and Laws'
// thresholds (J. Acoust. Soc. Am. 63 (5), 1978: 3.2 ms at 500 Hz, 2 ms at 1 kHz, 1 ms at 2 kHz,
// 1.5 ms at 4 kHz, 2 ms at 8 kHz, between them on a log-frequency line) where they are lower, and
// otherwise the larger of 1.5 ms and 1.5 periods, never more than 20 ms. Below 500 Hz the periods
// rule; the chain's low stages smear a kick's attack into a falling chirp there.
class GroupDelayBound
{
public:
    static constexpr double lowHz = 40.0, highHz = 16000.0;

    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    // The bound times `scale`: 1 is the bound above, more widens it.
    explicit GroupDelayBound (double scale = 1.0) noexcept : scale_ (scale) {}

    // In seconds.
    double at (double hz) const noexcept;

    struct Peak
    {
        double seconds = 0.0, hz = 0.0;
    };

    // The largest group delay of `stages` stages of this record from lowHz to highHz (or just below
    // Nyquist, if lower).
    static Peak peakDelay (const Coefficients& record, int stages, double sampleRate);

    // The most whole stages of this record, up to `limit`, whose group delay stays within the bound
    // across the band.
    int maxStages (const Coefficients& record, double sampleRate, int limit) const;

private:
    double scale_;
};

} // namespace th
