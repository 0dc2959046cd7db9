#include "editor/SectionControl.h"

#include "plugin/ThisPluginAudioProcessor.h"
#include "widgets/Palette.h"

namespace th
{

SectionControl::SectionControl (ThisPluginAudioProcessor& processorToUse)
    : processor (&processorToUse)
{
    colours.set (0, palette::grey32);

    for (auto& dial : dials)
        addAndMakeVisible (dial);

    auto& tree = processorToUse.getValueTreeState();
    dials[0].bind (tree, parameters.stage, parameters.stage.id, 0.0f, 2, 0);
    dials[1].bind (tree, parameters.freq, parameters.freq.id, 0.0f, 1, 1);
    dials[2].bind (tree, parameters.slope, parameters.slope.id, 0.0f, 1, 0);
    dials[3].bind (tree, parameters.output, parameters.output.id, 0.5f, 1, 0);

    for (auto& divider : dividers)
        addAndMakeVisible (divider);

    startTimer (100);
}

void SectionControl::paint (juce::Graphics& g)
{
    g.fillAll (colours.get (0));
}

void SectionControl::resized()
{
    const auto w = getWidth(), h = getHeight();
    for (auto& divider : dividers)
        divider.setSize (1, h - 12);

    dials[0].setTopLeftPosition ((w - 278) / 2 + 12, 12);
    dividers[0].setTopLeftPosition (dials[0].getRight() + 10, 6);
    dials[1].setTopLeftPosition (dividers[0].getRight() + 10, 18);
    dials[2].setTopLeftPosition (dials[1].getRight() + 12, 18);
    dividers[1].setTopLeftPosition (dials[2].getRight() + 10, 6);
    dials[3].setTopLeftPosition (dividers[1].getRight() + 10, 18);
}

void SectionControl::timerCallback()
{
    const auto active = parameters.active.currentValue (processor->getValueTreeState());
    for (auto& dial : dials)
        dial.isActive = active;
}

} // namespace th
