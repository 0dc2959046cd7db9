#include "editor/ComponentWrapper.h"

#include "widgets/Palette.h"

namespace th
{

namespace
{
// Every control that shows a hint writes into the one model, however deep the sections hold it.
void connectHints (juce::Component& component, HintModel& model)
{
    if (auto* source = dynamic_cast<HintSource*> (&component))
        source->hints = &model;

    for (auto* child : component.getChildren())
        connectHints (*child, model);
}
} // namespace

ComponentWrapper::ComponentWrapper (ThisPluginAudioProcessor& processorToUse)
    : processor (&processorToUse),
      header (processorToUse),
      scope (processorToUse),
      levelMeter (processorToUse),
      control (processorToUse),
      footer (processorToUse)
{
    addAndMakeVisible (header);
    addAndMakeVisible (scope);
    addAndMakeVisible (levelMeter);
    addAndMakeVisible (control);
    addAndMakeVisible (footer);

    connectHints (*this, hintModel);
    footer.hintBox.hints = &hintModel;

    setSize (designWidth, designHeight);
}

void ComponentWrapper::paint (juce::Graphics& g)
{
    g.fillAll (palette::grey23);
}

void ComponentWrapper::resized()
{
    const auto w = getWidth();
    header.setBounds (0, 0, w, 30);
    scope.setBounds (0, 30, w - 34, 200);
    levelMeter.setBounds (w - 34, 30, 34, 200);
    control.setBounds (0, 230, w, 90);
    footer.setBounds (0, 320, w, 27);
}

} // namespace th
