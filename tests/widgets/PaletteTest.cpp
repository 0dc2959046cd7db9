#include "widgets/ColourTable.h"
#include "widgets/EmbeddedArialLookAndFeel.h"
#include "widgets/Fonts.h"
#include "widgets/Palette.h"

#include "WidgetTestHelpers.h"

#include <gtest/gtest.h>

TEST (ColourTable, MissingKeyReadsOpaqueRedWithoutBeingAdded)
{
    ColourTable table;
    table.set (0, juce::Colour (0xff010203));
    table.set (1, juce::Colour (0xff040506));

    EXPECT_EQ (table.get (2).getARGB(), 0xffff0000u);
    EXPECT_FALSE (table.contains (2));
    EXPECT_EQ (table.size(), 2u);
    EXPECT_EQ (table.get (1).getARGB(), 0xff040506u);
}

TEST (ColourTable, SettingAKeyTwiceKeepsTheLastColour)
{
    ColourTable table;
    table.set (3, juce::Colour (0xff111111));
    table.set (3, juce::Colour (0x80222222));

    EXPECT_EQ (table.get (3).getARGB(), 0x80222222u);
    EXPECT_EQ (table.size(), 1u);
}

TEST (Palette, DarkColoursAreTheirBaseHalvedAndTruncated)
{
    struct Case
    {
        juce::Colour dark;
        juce::uint32 expected;
        const char* name;
    };
    const Case cases[] {
        { palette::blueDark, 0xff2f5a7fu, "blueDark" },
        { palette::orangeDark, 0xff733900u, "orangeDark" },
        { palette::greenDark, 0xff397300u, "greenDark" },
        { palette::skyBlueDark, 0xff305c6fu, "skyBlueDark" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.dark.getARGB(), c.expected) << c.name;

    EXPECT_EQ (palette::halved (juce::Colour (0x20ffffff)).getARGB(), 0xff7f7f7fu);
}

TEST (SharedFonts, AreAllOnTheEmbeddedTypefaceAtTheirSizes)
{
    const auto embedded = getEmbeddedArialTypeface();
    ASSERT_NE (embedded, nullptr);
    EXPECT_EQ (embedded->getName(), "Liberation Sans");

    for (const auto* font : { &fontArial(), &fontArialHeight15(), &fontArialPoint13_5(), &fontArialPoint12_5() })
        EXPECT_EQ (font->getTypefacePtr(), embedded);

    EXPECT_FLOAT_EQ (fontArialHeight15().getHeight(), 15.0f);
    EXPECT_FLOAT_EQ (fontArialPoint13_5().getHeightInPoints(), 13.5f);
    EXPECT_FLOAT_EQ (fontArialPoint12_5().getHeightInPoints(), 12.5f);
    EXPECT_GT (fontArialPoint13_5().getHeight(), fontArialPoint12_5().getHeight());
}

namespace
{
juce::Image renderText (const juce::Font& font, const juce::String& text)
{
    juce::Image image (juce::Image::ARGB, 200, 30, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawSingleLineText (text, 2, 22);
    return image;
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

TEST (EmbeddedArial, FontsAskingForArialByNameResolveToTheEmbeddedTypeface)
{
    const my::ScopedEmbeddedArialLookAndFeel scope;
    const auto embedded = getEmbeddedArialTypeface();
    const juce::String text ("Set the frequency 0.00k Hz");

    for (const auto style : { juce::Font::plain, juce::Font::bold })
    {
        const juce::Font byName (juce::FontOptions ("Arial", 20.0f, style));
        EXPECT_EQ (byName.getTypefacePtr(), embedded) << "style " << style;
    }

    const juce::Font byName (juce::FontOptions ("Arial", 20.0f, juce::Font::plain));
    const auto direct = fontArial().withHeight (20.0f);
    EXPECT_FLOAT_EQ (juce::GlyphArrangement::getStringWidth (byName, text),
                     juce::GlyphArrangement::getStringWidth (direct, text));
    EXPECT_TRUE (sameImage (renderText (byName, text), renderText (direct, text)));

    // The framework's default sans-serif (combo box texts, popup measuring) is the same face.
    EXPECT_EQ (juce::Font (juce::FontOptions (14.0f)).getTypefacePtr(), embedded);
}

TEST (EmbeddedArial, RenderingDiffersFromAnotherFace)
{
    const my::ScopedEmbeddedArialLookAndFeel scope;
    const juce::String text ("Set the frequency 0.00k Hz");
    const juce::Font other (juce::FontOptions ("DejaVu Sans", 20.0f, juce::Font::plain));
    const auto otherFace = other.getTypefacePtr();

    if (otherFace == nullptr || otherFace->getName() != "DejaVu Sans")
        GTEST_SKIP() << "no second face on this system to compare with";

    const juce::Font byName (juce::FontOptions ("Arial", 20.0f, juce::Font::plain));
    EXPECT_NE (juce::GlyphArrangement::getStringWidth (byName, text), juce::GlyphArrangement::getStringWidth (other, text));
    EXPECT_FALSE (sameImage (renderText (byName, text), renderText (other, text)));
}

TEST (EmbeddedArial, ScopesShareOneDefaultAndTheLastRestoresTheFrameworkDefault)
{
    auto* before = &juce::LookAndFeel::getDefaultLookAndFeel();
    {
        const my::ScopedEmbeddedArialLookAndFeel first;
        auto* installed = &juce::LookAndFeel::getDefaultLookAndFeel();
        EXPECT_NE (dynamic_cast<my::EmbeddedArialLookAndFeel*> (installed), nullptr);
        {
            const my::ScopedEmbeddedArialLookAndFeel second;
            EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), installed);
        }
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), installed);
    }
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), before);
}
