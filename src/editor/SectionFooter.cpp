#include "editor/SectionFooter.h"

#include "widgets/Palette.h"

namespace th
{

SectionFooter::SectionFooter (ThisPluginAudioProcessor&)
{
    addAndMakeVisible (hintBox);
    hintBox.drawBorder = false;
}

void SectionFooter::paint (juce::Graphics& g)
{
    g.fillAll (palette::grey23);
}

void SectionFooter::resized()
{
    hintBox.setBounds (2, 2, getWidth() - 4, 19);
}

} // namespace th
