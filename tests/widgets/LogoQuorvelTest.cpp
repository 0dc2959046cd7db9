#include "widgets/LogoQuorvel.h"

#include "WidgetTestHelpers.h"

#include <gtest/gtest.h>

namespace
{
juce::Image drawLogo (int width, int height, juce::Colour background = juce::Colour (0xff232323),
                      juce::Colour foreground = juce::Colour (0xffcdcdcd))
{
    qrv::LogoQuorvel logo;
    logo.backgroundColour = background;
    logo.foregroundColour = foreground;
    logo.setSize (width, height);
    return test::render (logo);
}
} // namespace

TEST (LogoQuorvel, FitsTheHeaderAreaInItsTwoColoursOnly)
{
    const auto image = drawLogo (37, 9);
    const auto ink = test::paintedBounds (image);

    EXPECT_FALSE (ink.isEmpty());
    EXPECT_TRUE (image.getBounds().contains (ink));
    EXPECT_GE (ink.getWidth(), 30) << "uses most of the width";
    EXPECT_GE (ink.getHeight(), 8);

    // The transparent surround stays clear; the mark uses foreground with background cut-outs.
    EXPECT_GT (test::countPixels (image, image.getBounds(), [] (juce::Colour c) { return c == juce::Colour (0xffcdcdcd); }), 40);
    EXPECT_GT (test::countPixels (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() == 255 && c.getRed() < 0x40; }), 0);
    EXPECT_GT (test::countPixels (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() == 0; }), 60);
}

TEST (LogoQuorvel, ScalesWithHeightOnlyAndRepaintsInNewColours)
{
    const auto small = drawLogo (37, 9);
    const auto wider = drawLogo (80, 9);
    const auto doubled = drawLogo (80, 18);

    EXPECT_EQ (test::paintedBounds (wider), test::paintedBounds (small));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 37; ++x)
            ASSERT_EQ (wider.getPixelAt (x, y), small.getPixelAt (x, y));

    const auto a = test::paintedBounds (small);
    const auto b = test::paintedBounds (doubled);
    EXPECT_NEAR (b.getWidth(), 2 * a.getWidth(), 2);
    EXPECT_NEAR (b.getHeight(), 2 * a.getHeight(), 2);

    const auto recoloured = drawLogo (37, 9, juce::Colour (0xff000080), juce::Colour (0xffff8000));
    EXPECT_EQ (test::countPixels (recoloured, recoloured.getBounds(), [] (juce::Colour c) { return c == juce::Colour (0xffcdcdcd); }), 0);
    EXPECT_GT (test::countPixels (recoloured, recoloured.getBounds(), [] (juce::Colour c) { return c == juce::Colour (0xffff8000); }), 40);
}
