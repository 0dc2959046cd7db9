#include "widgets/EmbeddedArialLookAndFeel.h"

#include "widgets/Fonts.h"

namespace my
{

EmbeddedArialLookAndFeel::EmbeddedArialLookAndFeel()
{
    setDefaultSansSerifTypeface (getEmbeddedArialTypeface());
}

juce::Typeface::Ptr EmbeddedArialLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    if (font.getTypefaceName() == "Arial")
        return getEmbeddedArialTypeface();

    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

namespace
{
// Scopes alive at once; message thread only.
int liveScopes = 0;
} // namespace

ScopedEmbeddedArialLookAndFeel::ScopedEmbeddedArialLookAndFeel()
{
    ++liveScopes;

    if (&juce::LookAndFeel::getDefaultLookAndFeel() != &lookAndFeel.get())
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel.get());
        // Fonts resolved earlier under the old default are cached by family name.
        juce::Typeface::clearTypefaceCache();
    }
}

ScopedEmbeddedArialLookAndFeel::~ScopedEmbeddedArialLookAndFeel()
{
    if (--liveScopes == 0 && &juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel.get())
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }
}

} // namespace my
