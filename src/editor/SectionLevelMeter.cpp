#include "editor/SectionLevelMeter.h"

#include "plugin/ThisPluginAudioProcessor.h"
#include "widgets/Palette.h"

namespace th
{

SectionLevelMeter::SectionLevelMeter (ThisPluginAudioProcessor& processorToUse)
    : processor (&processorToUse),
      meters { qrv::LevelMeter (&processorToUse.getLevelMeter (0)), qrv::LevelMeter (&processorToUse.getLevelMeter (1)) }
{
    for (auto& meter : meters)
    {
        addAndMakeVisible (meter);
        meter.setComponentID ("levelMeter");
        meter.minDb = -60.0f;
        meter.maxDb = 6.0f;
    }

    addAndMakeVisible (peakLabel);
    peakLabel.setComponentID ("peakLabel");
    peakLabel.label.setFontPointHeight (10.5f);
    peakLabel.levelMeterLeft = &processorToUse.getLevelMeter (0);
    peakLabel.levelMeterRight = &processorToUse.getLevelMeter (1);

    startTimer (100);
}

void SectionLevelMeter::paint (juce::Graphics& g)
{
    g.fillAll (palette::grey14);
}

void SectionLevelMeter::resized()
{
    const auto w = getWidth(), h = getHeight();
    meters[0].setBounds ((w - 22) / 2, 20, 10, h - 26);
    meters[1].setBounds (meters[0].getRight() + 2, 20, 10, h - 26);
    peakLabel.setBounds (0, 0, w, 20);
}

void SectionLevelMeter::timerCallback()
{
    const auto active = processor->getParameterSpecs().active.currentValue (processor->getValueTreeState());
    for (auto& meter : meters)
        meter.showBars = active;
    peakLabel.showValue = active;
}

} // namespace th
