#include "widgets/LabelStd.h"

#include "widgets/Palette.h"

namespace my
{

LabelStd::LabelStd()
{
    colours.set (0, palette::white);
    setColour (juce::Label::textColourId, colours.get (0));
    setFont (juce::Font (juce::FontOptions ("Arial", 11.0f, juce::Font::plain)));
    setJustificationType (juce::Justification::centredLeft);
    setMinimumHorizontalScale (1.0f);
}

void LabelStd::setFontPointHeight (float pointHeight)
{
    setFont (getFont().withPointHeight (juce::jlimit (0.1f, 10000.0f, pointHeight)));
}

} // namespace my
