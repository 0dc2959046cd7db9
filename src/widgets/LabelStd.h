#pragma once

#include "widgets/ColourTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace my
{

// A display-only label with a fixed font, text colour (key 0) and left-centred layout. Text that
// does not fit is cut with an ellipsis, never squeezed.
class LabelStd : public juce::Label
{
public:
    LabelStd();

    // Keeps the typeface and style, changes only the size (clamped to what juce::Font accepts).
    void setFontPointHeight (float pointHeight);

    ColourTable colours;
};

} // namespace my
