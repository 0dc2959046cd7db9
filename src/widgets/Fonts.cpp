#include "widgets/Fonts.h"

#include "VeerlineBinaryData.h"

const juce::Font& fontArial()
{
    static const juce::Font font = [] {
        const auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::Arial_ttf,
                                                                       static_cast<size_t> (BinaryData::Arial_ttfSize));
        return juce::Font (juce::FontOptions (typeface));
    }();
    return font;
}

const juce::Font& fontArialHeight15()
{
    static const juce::Font font = fontArial().withHeight (15.0f);
    return font;
}

const juce::Font& fontArialPoint13_5()
{
    static const juce::Font font = fontArial().withPointHeight (13.5f);
    return font;
}

const juce::Font& fontArialPoint12_5()
{
    static const juce::Font font = fontArial().withPointHeight (12.5f);
    return font;
}

juce::Typeface::Ptr getEmbeddedArialTypeface()
{
    return fontArial().getTypefacePtr();
}
