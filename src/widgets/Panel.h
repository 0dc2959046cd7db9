#pragma once

#include "widgets/ColourTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace my
{

// A filled rectangle with a border ring whose corners are each rounded or square.
// Colour key 1: border; key 0: fill.
class Panel : public juce::Component
{
public:
    // Which corners stay square: 1 all, 2 bottom pair, 3 left pair, 4 top pair, 5 right pair,
    // 6 none, 7 to 10 all but top-right, bottom-right, bottom-left, top-left respectively.
    // Any value outside 1 to 10 acts as 6.
    enum CornerStyle {
        allSquare = 1,
        bottomSquare = 2,
        leftSquare = 3,
        topSquare = 4,
        rightSquare = 5,
        allRounded = 6,
        onlyTopRightRounded = 7,
        onlyBottomRightRounded = 8,
        onlyBottomLeftRounded = 9,
        onlyTopLeftRounded = 10
    };

    Panel();

    void paint (juce::Graphics& g) override;

    ColourTable colours;
    int cornerStyle = allSquare;
    float cornerSize = 4.0f;
    float borderThickness = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Panel)
};

} // namespace my

namespace qrv
{

// The editor's divider: a square panel in the dark separator grey.
class PanelBorder : public my::Panel
{
public:
    PanelBorder();
};

} // namespace qrv
