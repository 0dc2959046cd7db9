#include "dsp/ChainResponse.h"

#include "dsp/AllPassChain.h"

#include <cmath>

namespace th
{

std::complex<double> ChainResponse::at (const juce::dsp::IIR::Coefficients<float>& record, float stage, double frequency,
                                        double sampleRate)
{
    const auto magnitude = record.getMagnitudeForFrequency (frequency, sampleRate);
    const auto angle = record.getPhaseForFrequency (frequency, sampleRate);

    const auto s = (double) juce::jlimit (0.0f, (float) AllPassChain::numStages, stage);
    const auto k = std::floor (s);
    const auto t = s - k;
    const auto lower = std::polar (std::pow (magnitude, k), k * angle);
    const auto upper = std::polar (std::pow (magnitude, k + 1.0), (k + 1.0) * angle);
    return (1.0 - t) * lower + t * upper;
}

double ChainResponse::groupDelay (const juce::dsp::IIR::Coefficients<float>& record, float stage, double frequency,
                                  double sampleRate)
{
    // −dφ/dω from the ratio of two nearby responses, which needs no unwrapping.
    const auto delta = frequency * 1.0e-4;
    const auto ratio = at (record, stage, frequency + delta, sampleRate) / at (record, stage, frequency - delta, sampleRate);
    return -std::arg (ratio) / (2.0 * juce::MathConstants<double>::pi * 2.0 * delta);
}

} // namespace th
