#include "widgets/Fonts.h"

#include "VeerlineBinaryData.h"

namespace
{
juce::Font makeEmbeddedArial()
{
    const auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::Arial_ttf,
                                                                   static_cast<size_t> (BinaryData::Arial_ttfSize));
    return juce::Font (juce::FontOptions (typeface));
}
} // namespace

// One translation unit, so the definition order below is the construction order.
const juce::Font fontArial = makeEmbeddedArial();
const juce::Font fontArialHeight15 = fontArial.withHeight (15.0f);
const juce::Font fontArialPoint13_5 = fontArial.withPointHeight (13.5f);
const juce::Font fontArialPoint12_5 = fontArial.withPointHeight (12.5f);

juce::Typeface::Ptr getEmbeddedArialTypeface()
{
    return fontArial.getTypefacePtr();
}
