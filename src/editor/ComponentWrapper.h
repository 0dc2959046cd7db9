#pragma once

#include "widgets/HintModel.h"
#include "editor/SectionControl.h"
#include "editor/SectionFooter.h"
#include "editor/SectionHeader.h"
#include "editor/SectionLevelMeter.h"
#include "editor/SectionScope.h"

namespace th
{

// The whole user interface at its one design size, 400 x 343; the editor scales it as a whole.
class ComponentWrapper : public juce::Component
{
public:
    static constexpr int designWidth = 400;
    static constexpr int designHeight = 343;

    explicit ComponentWrapper (ThisPluginAudioProcessor& processorToUse);

    void paint (juce::Graphics& g) override;
    void resized() override;

    ThisPluginAudioProcessor* processor;
    HintModel hintModel;
    SectionHeader header;
    SectionScope scope;
    SectionLevelMeter levelMeter;
    SectionControl control;
    SectionFooter footer;
};

} // namespace th
