#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qrv
{

// The maker's mark: a ringed "Q" with a tail and four rising slanted bars, drawn from paths in
// foregroundColour with the ring's hole cut out in backgroundColour. Every size is a multiple of
// u = height / 1.3; the width is not used. At 37 x 9 the mark spans about 34 x 9 pixels.
class LogoQuorvel : public juce::Component
{
public:
    LogoQuorvel();

    void paint (juce::Graphics& g) override;

    juce::Colour backgroundColour { 0xffffffff };
    juce::Colour foregroundColour;
};

} // namespace qrv
