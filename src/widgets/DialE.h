#pragma once

#include "widgets/HoverHint.h"
#include "widgets/ColourTable.h"
#include "widgets/SliderBase.h"

namespace my
{
struct FloatParameterSpec;
}

namespace qrv
{

// Rotary parameter dial: title above a ring, value arc, pointer, and the value text below.
// Paints everything itself; lit or dimmed colours follow isActive.
class DialE : public th::HoverHint<my::SliderBase>
{
public:
    DialE();

    // Attaches to the parameter description.id of the tree (undoable via the tree's undo manager) and
    // takes title, hint key, display range (mode 0 linear, 1 log, else unchanged), unit and size.
    void bind (juce::AudioProcessorValueTreeState& tree, my::FloatParameterSpec description,
               const juce::String& componentId, float arcOriginToUse, int sizeVariantToUse, int rangeMode);

    juce::String getValueText() const;

    void paint (juce::Graphics& g) override;

    juce::Point<float> getRingCentre() const;

    ColourTable colours;
    int sizeVariant = 1;
    float knobRadius = 15.0f;
    float titleGap = 3.0f;
    float titleHeight = 12.0f;
    float arcThickness = 3.0f;
    float pointerWidth = 3.0f;
    float pointerInset = 0.5f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialE)
};

} // namespace qrv
