#include "widgets/Palette.h"
#include "widgets/Panel.h"

#include "WidgetTestHelpers.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour borderColour (0xff20c040);
const juce::Colour fillColour (0xff4060e0);
} // namespace

TEST (Panel, CornerStylesSquareExactlyTheirCorners)
{
    // Square corners in the order top-left, top-right, bottom-right, bottom-left.
    struct Case
    {
        int style;
        bool tl, tr, br, bl;
    };
    const Case cases[] {
        { 1, true, true, true, true },
        { 2, false, false, true, true },
        { 3, true, false, false, true },
        { 4, true, true, false, false },
        { 5, false, true, true, false },
        { 6, false, false, false, false },
        { 7, true, false, true, true },
        { 8, true, true, false, true },
        { 9, true, true, true, false },
        { 10, false, true, true, true },
        { 0, false, false, false, false },
        { 11, false, false, false, false },
    };

    for (const auto& c : cases)
    {
        my::Panel panel;
        panel.colours.set (1, borderColour);
        panel.colours.set (0, fillColour);
        panel.borderThickness = 2.0f;
        panel.cornerStyle = c.style;
        panel.setSize (40, 30);
        const auto image = test::render (panel);

        const std::pair<juce::Point<int>, bool> corners[] {
            { { 0, 0 }, c.tl }, { { 39, 0 }, c.tr }, { { 39, 29 }, c.br }, { { 0, 29 }, c.bl }
        };

        for (const auto& [at, square] : corners)
        {
            const auto seen = image.getPixelAt (at.x, at.y);
            if (square)
                EXPECT_EQ (seen, borderColour) << "style " << c.style << " corner " << at.toString();
            else
                EXPECT_EQ (seen.getAlpha(), 0) << "style " << c.style << " corner " << at.toString();
        }

        // The fill meets the ring two pixels in, whatever the corners; no seam across the middle.
        EXPECT_EQ (image.getPixelAt (20, 1), borderColour) << "style " << c.style;
        EXPECT_EQ (image.getPixelAt (20, 2), fillColour) << "style " << c.style;
        EXPECT_EQ (image.getPixelAt (1, 15), borderColour) << "style " << c.style;
        for (int y = 2; y < 28; ++y)
            ASSERT_EQ (image.getPixelAt (30, y), fillColour) << "style " << c.style << " y " << y;
    }
}

TEST (Panel, RoundedRingFollowsTheCornerRadius)
{
    my::Panel panel;
    panel.colours.set (1, borderColour);
    panel.colours.set (0, fillColour);
    panel.borderThickness = 2.0f;
    panel.cornerStyle = 6;
    panel.setSize (40, 30);
    const auto image = test::render (panel);

    // Radius 4: the ring runs diagonally through the corner region rather than into the corner.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (0, 15), borderColour);
    EXPECT_EQ (image.getPixelAt (2, 15), fillColour);
    EXPECT_TRUE (test::isNear (image.getPixelAt (2, 2), borderColour, 60)) << image.getPixelAt (2, 2).toString();
    EXPECT_EQ (image.getPixelAt (4, 4), fillColour);
}

TEST (Panel, DefaultsPaintSolidBlackAndAMissingFillKeyPaintsRed)
{
    my::Panel panel;
    panel.setSize (12, 9);
    auto image = test::render (panel);
    EXPECT_EQ (test::countPixels (image, image.getBounds(), [] (juce::Colour c) { return c != juce::Colours::black; }), 0);

    panel.colours.remove (0);
    image = test::render (panel);
    EXPECT_EQ (image.getPixelAt (6, 4), juce::Colour (0xffff0000));
}

TEST (PanelBorder, IsASolidOnePixelDividerInTheSeparatorGrey)
{
    qrv::PanelBorder divider;
    divider.setSize (1, 78);
    const auto image = test::render (divider);

    EXPECT_EQ (test::countPixels (image, image.getBounds(), [] (juce::Colour c) { return c == juce::Colour (0xff232323); }), 78);
}
