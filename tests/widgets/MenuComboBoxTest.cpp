#include "widgets/HintModel.h"
#include "widgets/Fonts.h"
#include "widgets/MenuComboBox.h"
#include "widgets/Palette.h"

#include "WidgetTestHelpers.h"

#include <gtest/gtest.h>

TEST (MenuComboBox, DrawsAThreeBarIconThatStaysPut)
{
    qrv::MenuComboBox box;
    box.setSize (20, 20);
    EXPECT_EQ (&box.getLookAndFeel(), &box.lookAndFeel);

    const auto first = test::render (box);
    const auto bars = box.icon.getBounds();
    EXPECT_NEAR (bars.getX(), 4.0f, 1e-3f);
    EXPECT_NEAR (bars.getY(), 6.0f, 1e-3f);
    EXPECT_NEAR (bars.getWidth(), 12.0f, 1e-3f);
    EXPECT_NEAR (bars.getHeight(), 8.0f, 1e-3f);

    // Face outside the icon, the bars' grey inside it, nothing left of 4 or right of 16.
    EXPECT_EQ (first.getPixelAt (2, 10), juce::Colour (0xff232323));
    EXPECT_EQ (first.getPixelAt (10, 6), juce::Colour (0xffa0a0a0));
    EXPECT_EQ (first.getPixelAt (3, 6), juce::Colour (0xff232323));
    EXPECT_EQ (first.getPixelAt (16, 6), juce::Colour (0xff232323));
    EXPECT_EQ (first.getPixelAt (10, 4), juce::Colour (0xff232323));
    EXPECT_EQ (first.getPixelAt (10, 15), juce::Colour (0xff232323));
    EXPECT_EQ (first.getPixelAt (0, 0).getAlpha() < 255, true) << "rounded corners";

    test::render (box);
    const auto later = test::render (box);
    EXPECT_EQ (box.icon.getBounds(), bars);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ (later.getPixelAt (x, y), first.getPixelAt (x, y)) << x << "," << y;
}

TEST (MenuComboBox, HoverVeilsTheFaceAndSetsTheHintKeyOnlyWithAModel)
{
    qrv::MenuComboBox box;
    box.setComponentID ("menu");
    box.setSize (20, 20);
    const auto e = test::mouseEventAt (box, {}, {}, {});
    const auto veiled = juce::Colour (0xff232323).overlaidWith (juce::Colour (0x1affffff));

    box.mouseEnter (e);
    EXPECT_TRUE (box.isHovered);
    EXPECT_TRUE (test::isNear (test::render (box).getPixelAt (2, 10), veiled));
    box.mouseExit (e);
    EXPECT_FALSE (box.isHovered);
    EXPECT_EQ (test::render (box).getPixelAt (2, 10), juce::Colour (0xff232323));

    th::HintModel hints;
    box.hints = &hints;
    box.mouseEnter (e);
    EXPECT_EQ (hints.getText(), "Open the menu.");
    box.mouseExit (e);
    EXPECT_EQ (hints.currentKey, "");
}

namespace
{
struct PopupLook : ::testing::Test
{
    qrv::MenuComboBoxLf lf;

    juce::Image item (int width, int height, bool active, bool highlighted, const juce::String& text,
                      bool separator = false, bool subMenu = false)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        const juce::Colour ignoredTextColour (0xff00ff00);
        lf.drawPopupMenuItem (g, { 0, 0, width, height }, separator, active, highlighted, false, subMenu, text, {},
                              nullptr, &ignoredTextColour);
        return image;
    }
};
} // namespace

TEST_F (PopupLook, BackgroundIsDarkWithATwoLayerFrame)
{
    juce::Image image (juce::Image::ARGB, 100, 60, true);
    {
        juce::Graphics g (image);
        lf.drawPopupMenuBackground (g, 100, 60);
    }

    EXPECT_EQ (image.getPixelAt (50, 30), juce::Colour (0xff232323));
    EXPECT_EQ (image.getPixelAt (1, 1), juce::Colour (0xff232323));

    const auto frame = juce::Colour (0xff232323)
                           .overlaidWith (juce::Colour (0x80cdcdcd))
                           .overlaidWith (lf.findColour (juce::PopupMenu::textColourId).withAlpha (0.6f));
    for (const auto& p : { juce::Point<int> (0, 30), juce::Point<int> (99, 30), juce::Point<int> (50, 0), juce::Point<int> (50, 59) })
        EXPECT_TRUE (test::isNear (image.getPixelAt (p.x, p.y), frame, 3)) << p.toString() << " " << image.getPixelAt (p.x, p.y).toString();
}

// Only active items highlight, and an item that cannot be chosen is drawn dimmed.
TEST_F (PopupLook, OnlyActiveItemsHighlightAndDisabledOnesAreDimmed)
{
    const auto text = juce::Colour (0xffcdcdcd);
    struct Case
    {
        bool active, highlighted;
        juce::uint32 background;
        juce::Colour textColour;
    };
    const Case cases[] {
        { true, false, 0x00000000, text },
        { true, true, 0xff464646, juce::Colour (0xff464646).overlaidWith (text) },
        { false, true, 0x00000000, text.withMultipliedAlpha (qrv::MenuComboBoxLf::disabledTextAlpha) }, // never highlighted
        { false, false, 0x00000000, text.withMultipliedAlpha (qrv::MenuComboBoxLf::disabledTextAlpha) },
    };

    for (const auto& c : cases)
    {
        const auto image = item (120, 24, c.active, c.highlighted, "Contact");
        EXPECT_EQ (image.getPixelAt (110, 12).getARGB(), c.background) << c.active << c.highlighted;
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "inset by one pixel";

        // On no background, the text's most opaque pixels are its colour: the dimmed one is no stronger.
        if (c.background == 0)
        {
            EXPECT_TRUE (test::isNear (test::mostOpaque (image, { 20, 2, 60, 20 }), c.textColour, 6))
                << c.active << c.highlighted << " " << test::mostOpaque (image, { 20, 2, 60, 20 }).toString();
        }
        EXPECT_GT (test::countPixels (image, { 20, 2, 60, 20 }, [&] (juce::Colour p) { return test::isNear (p, c.textColour, 6); }), 5)
            << c.active << c.highlighted;

        // Text starts after the inset and the icon strip.
        EXPECT_GE (test::paintedBounds (item (120, 24, c.active, false, "Contact")).getX(), 1 + 5 + 17);
    }
}

TEST_F (PopupLook, TextIsDrawnInTheMenuFontOnOneLine)
{
    EXPECT_EQ (lf.menuFont.getTypefacePtr(), getEmbeddedArialTypeface());
    EXPECT_FLOAT_EQ (lf.menuFont.getHeightInPoints(), 13.5f);

    // Same glyphs as drawing the text in the menu font directly at the item's text position.
    const auto drawn = item (200, 24, true, false, "Home");
    juce::Image reference (juce::Image::ARGB, 200, 24, true);
    {
        juce::Graphics g (reference);
        g.setColour (juce::Colour (0xffcdcdcd));
        g.setFont (lf.menuFont);
        const auto maxFontHeight = 22.0f / 1.3f;
        const auto left = 1 + 5 + juce::roundToInt (maxFontHeight);
        g.drawFittedText ("Home", { left, 1, 200 - 1 - 5 - left - 5 - 1 - 3, 22 }, juce::Justification::centredLeft, 1);
    }
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ (drawn.getPixelAt (x, y), reference.getPixelAt (x, y)) << x << "," << y;

    const auto longText = item (80, 24, true, false, "A text much wider than the popup can show");
    const auto ink = test::paintedBounds (longText);
    EXPECT_LE (ink.getRight(), 80 - 1 - 4 - 3);
    EXPECT_LT (ink.getHeight(), 18) << "a single line";
}

TEST_F (PopupLook, SeparatorIsAThinLineInsetFromTheEnds)
{
    const auto image = item (100, 10, true, false, {}, true);

    EXPECT_TRUE (test::isNear (image.getPixelAt (50, 4), juce::Colour (0x80cdcdcd), 2)) << image.getPixelAt (50, 4).toString();
    EXPECT_EQ (image.getPixelAt (50, 3).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (50, 5).getAlpha(), 0);
    EXPECT_EQ (test::paintedBounds (image), juce::Rectangle<int> (5, 4, 90, 1));
}

TEST_F (PopupLook, SubmenuArrowIsStrokedAtTheRightInTheTextColour)
{
    const auto image = item (120, 24, true, false, {}, false, true);
    const auto ink = test::paintedBounds (image);
    EXPECT_GT (ink.getX(), 100);
    EXPECT_LE (ink.getRight(), 120 - 1 - 5 + 1);
    EXPECT_TRUE (test::isNearRgb (test::mostOpaque (image, image.getBounds()), juce::Colour (0xffcdcdcd), 4));
}
