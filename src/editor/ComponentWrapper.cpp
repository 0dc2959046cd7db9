#include "editor/ComponentWrapper.h"

#include "widgets/Palette.h"

namespace th
{

ComponentWrapper::ComponentWrapper (ThisPluginAudioProcessor& processorToUse)
    : processor (&processorToUse),
      header (processorToUse),
      scope (processorToUse),
      levelMeter (processorToUse),
      control (processorToUse),
      footer (processorToUse)
{
    addAndMakeVisible (header);
    header.headerBar.powerButton.hints = &hintModel;
    header.headerBar.undoRedo.setHints (&hintModel);
    header.headerBar.menu.hints = &hintModel;

    addAndMakeVisible (scope);
    scope.waveScope.hints = &hintModel;
    scope.phaseScope.hints = &hintModel;

    addAndMakeVisible (levelMeter);
    for (auto& meter : levelMeter.meters)
        meter.hints = &hintModel;
    levelMeter.peakLabel.hints = &hintModel;

    addAndMakeVisible (control);
    for (auto& dial : control.dials)
        dial.hints = &hintModel;

    addAndMakeVisible (footer);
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
