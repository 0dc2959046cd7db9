#pragma once

#include "editor/HintBox.h"

class ThisPluginAudioProcessor;

namespace th
{

class SectionFooter : public juce::Component
{
public:
    explicit SectionFooter (ThisPluginAudioProcessor& processor);

    void paint (juce::Graphics& g) override;
    void resized() override;

    qrv::HintBox hintBox;
};

} // namespace th
