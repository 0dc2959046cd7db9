#pragma once

#include "plugin/Parameters.h"
#include "widgets/ColourTable.h"
#include "widgets/DialE.h"
#include "widgets/Panel.h"

#include <array>

class ThisPluginAudioProcessor;

namespace th
{

// The four parameter dials in two groups.
class SectionControl : public juce::Component, public juce::Timer
{
public:
    explicit SectionControl (ThisPluginAudioProcessor& processorToUse);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    ThisPluginAudioProcessor* processor;
    th::Parameters parameters;
    ColourTable colours;
    std::array<qrv::DialE, 4> dials;
    std::array<qrv::PanelBorder, 2> dividers;
};

} // namespace th
