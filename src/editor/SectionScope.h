#pragma once

#include "displays/PhaseScope.h"
#include "displays/SpectroScope.h"
#include "displays/WaveScope.h"

class ThisPluginAudioProcessor;

namespace th
{

// Waveform above; the phase curve of the chain laid over the output spectrum below.
class SectionScope : public juce::Component, public juce::Timer
{
public:
    explicit SectionScope (ThisPluginAudioProcessor& processorToUse);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    ThisPluginAudioProcessor* processor;
    th::PhaseScope phaseScope;
    my::SpectroScope spectroScope;
    th::WaveScope waveScope;
};

} // namespace th
