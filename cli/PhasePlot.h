#pragma once

#include "FileRenderer.h"

#include <juce_graphics/juce_graphics.h>

namespace cli
{

// The chain's phase response as the plug-in draws it in its scope (the scope component itself draws
// the curve), larger, with frequency and phase axes, and the group delay against a second axis.
class PhasePlot
{
public:
    // The processor's settings are taken from the renderer, which runs a few samples at the rate so
    // that the record drawn is the one its audio path uses.
    static juce::Image draw (FileRenderer& renderer, double sampleRate, int width, int height);
};

} // namespace cli
