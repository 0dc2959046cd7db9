#pragma once

#include "plugin/OfflineRenderer.h"

#include <functional>
#include <map>

namespace cli
{

// Told how far a long job has got; returning false stops it.
using ProgressCallback = th::OfflineRenderer::ProgressCallback;

// Parameter values as typed on the command line, by option name ("--freq"); a parameter without one
// keeps its value.
struct ParameterTexts
{
    std::map<juce::String, juce::String> values;
    bool bypass = false;
    juce::File state; // a state saved by the plug-in, applied before the typed values
};

// The plug-in's offline render with the tool's ways of setting it: parameter texts and a saved state.
class FileRenderer : public th::OfflineRenderer
{
public:
    juce::Result configure (const ParameterTexts& texts);

    // The settings in the plug-in's own texts, e.g. "stage 32.0, freq 1.00k Hz, slope 0.00, output 0.00 dB".
    juce::String describe() const;
};

} // namespace cli
