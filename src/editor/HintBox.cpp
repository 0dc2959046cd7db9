#include "editor/HintBox.h"

#include "widgets/HintModel.h"
#include "widgets/Fonts.h"
#include "widgets/Palette.h"

namespace qrv
{

HintBox::HintBox()
    : font (fontArialPoint12_5())
{
    colours.set (0, palette::grey23);
    colours.set (1, palette::greyA0.withAlpha ((juce::uint8) 0x80));
    colours.set (2, palette::greyA0);
}

void HintBox::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.fillAll (colours.get (0));

    if (drawBorder)
    {
        juce::Path frame;
        frame.addRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f);
        g.setColour (colours.get (1));
        g.strokePath (frame, juce::PathStrokeType (1.0f));
    }

    g.setFont (font);
    g.setColour (colours.get (2));
    const auto text = hints != nullptr ? hints->getText() : juce::String();
    g.drawText (text, 5, 1, getWidth() - 5, getHeight(), juce::Justification::centredLeft, true);
}

} // namespace qrv
