#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace my
{

// A slider used for its value, range, gestures and parameter attachment only; subclasses draw it.
// Holding Shift when a drag starts makes the whole gesture fine-grained.
class SliderBase : public juce::Slider
{
public:
    SliderBase();

    void startedDragging() override;
    void stoppedDragging() override;

    // Where the current value lies along the travel, on the display range (log if useLog).
    // Not clamped.
    float getValueProportion() const;

    bool isActive = true;
    float arcOrigin = 0.0f;
    float displayMin = 0.0f;
    float displayMax = 1.0f;
    bool useLog = false;
    juce::Font titleFont { juce::FontOptions ("Arial", 12.0f, juce::Font::plain) };
    juce::String suffix;
    int dragSensitivity = 90;
    int fineDragSensitivity = 900;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderBase)
};

} // namespace my
