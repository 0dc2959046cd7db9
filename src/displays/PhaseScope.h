#pragma once

#include "widgets/HoverHint.h"
#include "widgets/ColourTable.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace th
{

// The phase response of the all-pass chain as it is heard, one wrapped turn from bottom to top
// against 20 Hz to 22 kHz on a log axis. Draws only the curve: it lies over the spectrum display,
// which supplies background and grid.
class PhaseScope : public HoverHint<juce::Component>
{
public:
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    PhaseScope();

    // The record of one stage together with the stage value S (0 to 64) the chain uses with it.
    void setCoefficients (Coefficients::Ptr newCoefficients, float newStage);
    void setCoefficients (Coefficients::Ptr newCoefficients);

    // The rate the record was designed at; ignores values that are not positive.
    void setSampleRate (double newSampleRate) noexcept;

    // Phase of the chain at a frequency, in [0, 2π): arg ((1 − t) H^K + t H^(K+1)) with
    // K = floor (S), t = S − K and H the record's response.
    float calculatePhase (float frequency) const;

    void paint (juce::Graphics& g) override;

    ColourTable colours;
    float pi = juce::MathConstants<float>::pi;
    Coefficients::Ptr coeffsForScope_;
    bool isActive = true;
    float sampleRate = 44100.0f;
    float stage = 1.0f;
};

} // namespace th
