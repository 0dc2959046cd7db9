#pragma once

#include "widgets/ColourTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace th
{
struct HintModel;
}

namespace qrv
{

// One line of text: the hint for the control under the mouse.
class HintBox : public juce::Component
{
public:
    HintBox();

    void paint (juce::Graphics& g) override;

    th::HintModel* hints = nullptr;
    ColourTable colours; // 0 background, 1 frame, 2 text
    bool drawBorder = true;
    juce::Font font;
};

} // namespace qrv
