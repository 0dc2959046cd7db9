#pragma once

#include "widgets/ButtonBase.h"
#include "widgets/ColourTable.h"

namespace qrv
{

// Square icon button of the header: rounded face, centred icon, white veil while hovered.
// Colour keys: 0 face on, 2 face off, 3 icon on, 5 icon off.
class HeaderButtonBase : public my::ButtonBase
{
public:
    HeaderButtonBase();

    void setIcon (const juce::Path& shape);

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    ColourTable colours;
    juce::Path icon;
    juce::Rectangle<int> iconBounds;
    int cornerSize = 3;
};

// Undo and redo: their toggle state is not shown, so both states look the same.
class HeaderButtonMomentaryBase : public HeaderButtonBase
{
public:
    HeaderButtonMomentaryBase();
};

} // namespace qrv
