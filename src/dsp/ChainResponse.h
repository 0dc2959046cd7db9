#pragma once

#include <juce_dsp/juce_dsp.h>

#include <complex>

namespace th
{

// The whole chain's frequency response, from the one-stage record it repeats. A fractional stage
// value cross-fades K and K + 1 stages, as the audio path does.
class ChainResponse
{
public:
    static std::complex<double> at (const juce::dsp::IIR::Coefficients<float>& record, float stage, double frequency,
                                    double sampleRate);

    // In seconds.
    static double groupDelay (const juce::dsp::IIR::Coefficients<float>& record, float stage, double frequency,
                              double sampleRate);
};

} // namespace th
