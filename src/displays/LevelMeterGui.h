#pragma once

#include "widgets/HoverHint.h"
#include "widgets/ColourTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace my
{

class LevelMeterProcessor;

// A vertical bar meter of one level meter engine: peak bar, RMS bar over it, held-peak line and a
// 0 dB line, polled every 100 ms. Everything turns red while the held peak is above 0 dB.
class LevelMeterGui : public th::HoverHint<juce::Component>,
                      public juce::Timer
{
public:
    explicit LevelMeterGui (LevelMeterProcessor* engine);
    ~LevelMeterGui() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    ColourTable colours;
    LevelMeterProcessor* levelMeterProcessor = nullptr;
    float minDb = -72.0f;
    float maxDb = 0.0f;
    bool showBars = true;
    float peakFastDb = -72.0f;
    float peakHoldDb = -72.0f;
    float rmsDb = -72.0f;
};

} // namespace my
