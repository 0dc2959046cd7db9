#pragma once

#include "displays/LevelMeter.h"
#include "displays/LevelMeterPeakLabel.h"

#include <array>

class ThisPluginAudioProcessor;

namespace th
{

// Left and right output meters under the peak readout.
class SectionLevelMeter : public juce::Component, public juce::Timer
{
public:
    explicit SectionLevelMeter (ThisPluginAudioProcessor& processorToUse);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    ThisPluginAudioProcessor* processor;
    std::array<qrv::LevelMeter, 2> meters;
    qrv::LevelMeterPeakLabel peakLabel;
};

} // namespace th
