#include "widgets/Label.h"

#include "widgets/Fonts.h"
#include "widgets/Palette.h"

namespace qrv
{

Label::Label()
{
    colours.set (0, palette::greyCD);
    setColour (juce::Label::textColourId, colours.get (0));
    setFont (fontArialPoint13_5());
}

} // namespace qrv
