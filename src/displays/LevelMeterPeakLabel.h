#pragma once

#include "widgets/HoverHint.h"
#include "widgets/ColourTable.h"
#include "widgets/Label.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace my
{

class LevelMeterProcessor;

// The loudest recent peak as a number without unit, "-Inf" at the floor, red above 0 dB.
class LevelMeterPeakLabel : public th::HoverHint<juce::Component>,
                            public juce::Timer
{
public:
    LevelMeterPeakLabel();
    ~LevelMeterPeakLabel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    ColourTable colours;
    bool showValue = true;
    LevelMeterProcessor* levelMeterLeft = nullptr;
    LevelMeterProcessor* levelMeterRight = nullptr;
    qrv::Label label;
    float minDb = -72.0f;
};

} // namespace my

namespace qrv
{

// The readout in the plug-in's theme: blue text while in range.
class LevelMeterPeakLabel : public my::LevelMeterPeakLabel
{
public:
    LevelMeterPeakLabel();
};

} // namespace qrv
