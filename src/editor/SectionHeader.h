#pragma once

#include "editor/HeaderQuorvelD.h"

namespace th
{

class SectionHeader : public juce::Component
{
public:
    explicit SectionHeader (ThisPluginAudioProcessor& processorToUse);

    void paint (juce::Graphics&) override {}
    void resized() override;

    ThisPluginAudioProcessor* processor;
    qrv::HeaderQuorvelD headerBar;
};

} // namespace th
