#include "widgets/EmbeddedArialLookAndFeel.h"
#include "widgets/Fonts.h"
#include "widgets/Label.h"

#include "WidgetTestHelpers.h"

#include <gtest/gtest.h>

TEST (Label, DrawsLeftAlignedCentredGreyTextInTheSharedFont)
{
    qrv::Label label;
    label.setSize (80, 24);
    label.setText ("-12.3", juce::dontSendNotification);

    EXPECT_EQ (label.getFont().getTypefacePtr(), getEmbeddedArialTypeface());
    EXPECT_FLOAT_EQ (label.getFont().getHeightInPoints(), 13.5f);

    const auto image = test::render (label);
    EXPECT_TRUE (test::isNearRgb (test::mostOpaque (image, image.getBounds()), juce::Colour (0xffcdcdcd), 4))
        << test::mostOpaque (image, image.getBounds()).toString();

    const auto ink = test::paintedBounds (image);
    EXPECT_LT (ink.getX(), 8) << "left-aligned";
    EXPECT_LT (ink.getRight(), 50);
    EXPECT_NEAR (ink.getCentreY(), 12, 2) << "vertically centred";
}

TEST (Label, LongTextIsCutWithAnEllipsisNotSqueezed)
{
    qrv::Label narrow;
    narrow.setSize (40, 20);
    narrow.setText ("Display the output peak level", juce::dontSendNotification);
    const auto image = test::render (narrow);

    qrv::Label reference;
    reference.setSize (40, 20);
    reference.setText ("Disp", juce::dontSendNotification);
    const auto start = test::render (reference);

    // The first letters are drawn at full width, exactly as they would be alone.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ (image.getPixelAt (x, y), start.getPixelAt (x, y)) << x << "," << y;

    EXPECT_LE (test::paintedBounds (image).getRight(), 40);
}

TEST (Label, SetFontPointHeightKeepsTheTypefaceAndClampsTheSize)
{
    qrv::Label label;
    label.setFontPointHeight (10.5f);
    EXPECT_FLOAT_EQ (label.getFont().getHeightInPoints(), 10.5f);
    EXPECT_EQ (label.getFont().getTypefacePtr(), getEmbeddedArialTypeface());

    label.setFontPointHeight (0.0f);
    EXPECT_FLOAT_EQ (label.getFont().getHeightInPoints(), 0.1f);
}

TEST (LabelStd, DrawsWhiteTextInArialElevenPixels)
{
    const my::ScopedEmbeddedArialLookAndFeel embeddedArial;
    my::LabelStd label;
    label.setSize (60, 16);
    label.setText ("0.00", juce::dontSendNotification);

    EXPECT_EQ (label.getFont().getTypefaceName(), "Arial");
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 11.0f);
    EXPECT_EQ (label.getFont().getTypefacePtr(), getEmbeddedArialTypeface());
    EXPECT_EQ (label.getJustificationType(), juce::Justification (juce::Justification::centredLeft));

    const auto image = test::render (label);
    EXPECT_TRUE (test::isNearRgb (test::mostOpaque (image, image.getBounds()), juce::Colours::white, 4));
}
