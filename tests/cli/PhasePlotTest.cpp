#include "CliFixtures.h"
#include "PhasePlot.h"

#include <gtest/gtest.h>

// The picture: the requested size, written as PNG; the phase curve (the scope's blue) crosses the
// middle height, half a turn, at the frequency of a single stage; a bypassed chain draws no curve.
TEST (PhasePlot, DrawsThePhaseCurveWhereItBelongs)
{
    const test::ScratchFolder scratch;
    const auto png = scratch.file ("phase.png");
    const auto run = test::veerline ({ "plot", "--stage", "1", "--freq", "1k", "--rate", "48k", "--size", "1000x500", png.getFullPathName() });
    ASSERT_EQ (run.status, 0) << run.err;

    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1000);
    EXPECT_EQ (image.getHeight(), 500);

    const auto isBlue = [] (juce::Colour c) { return c.getBlue() > 200 && c.getRed() < 140; };
    // Plot area as laid out by PhasePlot: x from 70, 860 wide; y from 46, 404 high; 20 Hz to 22 kHz.
    const auto x = 70 + (int) std::lround (860.0 * std::log (1000.0 / 20.0) / std::log (22000.0 / 20.0));
    int blueRow = -1;
    for (int y = 46; y < 450; ++y)
        if (isBlue (image.getPixelAt (x, y)))
            blueRow = y;
    EXPECT_NEAR (blueRow, 46 + 202, 8);

    const auto bypassed = test::veerline ({ "plot", "--stage", "1", "--bypass", scratch.file ("off.png").getFullPathName() });
    ASSERT_EQ (bypassed.status, 0) << bypassed.err;
    const auto off = juce::ImageFileFormat::loadFrom (scratch.file ("off.png"));
    int bluePixels = 0;
    for (int y = 46; y < 450; ++y)
        for (int px = 70; px < 930; px += 3)
            bluePixels += isBlue (off.getPixelAt (px, y)) ? 1 : 0;
    EXPECT_EQ (bluePixels, 0);
}
