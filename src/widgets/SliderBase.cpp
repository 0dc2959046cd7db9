#include "widgets/SliderBase.h"

#include <cmath>

namespace my
{

SliderBase::SliderBase()
{
    setRange (0.0, 1.0, 0.0);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
    setMouseDragSensitivity (dragSensitivity);
}

void SliderBase::startedDragging()
{
    const auto fine = juce::ModifierKeys::getCurrentModifiers().isShiftDown();
    setMouseDragSensitivity (fine ? fineDragSensitivity : dragSensitivity);
}

void SliderBase::stoppedDragging()
{
}

float SliderBase::getValueProportion() const
{
    const auto v = static_cast<float> (getValue());

    if (useLog)
        return std::log10 (v / displayMin) / std::log10 (displayMax / displayMin);

    return (v - displayMin) / (displayMax - displayMin);
}

} // namespace my
