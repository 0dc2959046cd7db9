#include "displays/LevelMeterPeakLabel.h"

#include "analysis/LevelMeterProcessor.h"
#include "plugin/ParameterSpecs.h"
#include "widgets/Fonts.h"
#include "widgets/Palette.h"

namespace my
{

LevelMeterPeakLabel::LevelMeterPeakLabel()
{
    colours.set (0, palette::greyCD);
    colours.set (1, palette::red);
    colours.set (2, palette::grey8C);

    addAndMakeVisible (label);
    label.setText ({}, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setEditable (false, false);
    label.setFont (fontArialPoint12_5());

    startTimer (100);

    // Hovering the child label counts as hovering the readout.
    addMouseListener (this, true);
}

LevelMeterPeakLabel::~LevelMeterPeakLabel()
{
    stopTimer();
    removeMouseListener (this);
}

void LevelMeterPeakLabel::paint (juce::Graphics&) {}

void LevelMeterPeakLabel::resized()
{
    label.setBounds (getLocalBounds());
}

void LevelMeterPeakLabel::timerCallback()
{
    if (levelMeterLeft == nullptr)
        return;

    // Both channels by their held peak, so a peak on the right holds as long as one on the left.
    auto v = levelMeterLeft->getPeakHoldDb();
    if (levelMeterRight != nullptr)
        v = juce::jmax (v, levelMeterRight->getPeakHoldDb());

    const bool inRange = showValue && v > minDb;
    label.setText (inRange ? formatValueText (v) : juce::String ("-Inf"), juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, colours.get (! showValue ? 2 : v > 0.0f ? 1
                                                                                        : 0));
}

} // namespace my

namespace qrv
{

LevelMeterPeakLabel::LevelMeterPeakLabel()
{
    colours.set (0, palette::blue);
}

} // namespace qrv
