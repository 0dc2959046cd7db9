#include "analysis/WaveformCapture.h"
#include "displays/WaveScope.h"
#include "widgets/HintModel.h"
#include "widgets/Palette.h"
#include "widgets/WidgetTestHelpers.h"

#include <gtest/gtest.h>

namespace
{

constexpr int width = 360;
constexpr int height = 120;

bool isBlue (juce::Colour c) { return test::isNear (c, palette::blue, 8); }

// A capture that has seen a whole second of a constant level, and a scope on it.
struct WaveScopeTest : ::testing::Test
{
    void feed (float level, int numSamples = 48000)
    {
        juce::AudioBuffer<float> block (2, 480);
        for (int done = 0; done < numSamples; done += block.getNumSamples())
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (block.getWritePointer (c), level, block.getNumSamples());
            capture.process (block);
        }
    }

    // Rows of column x drawn in the fill colour.
    std::vector<int> blueRows (const juce::Image& image, int x) const
    {
        std::vector<int> rows;
        for (int y = 0; y < image.getHeight(); ++y)
            if (isBlue (image.getPixelAt (x, y)))
                rows.push_back (y);
        return rows;
    }

    my::WaveformCapture capture;
    th::WaveScope scope { &capture };

    WaveScopeTest() { scope.setBounds (0, 0, width, height); }
};

} // namespace

TEST_F (WaveScopeTest, SilenceShowsOnlyTheGuideLines)
{
    feed (0.0f);
    const auto image = test::render (scope);

    EXPECT_EQ (test::countPixels (image, image.getBounds(), isBlue), 0);
    EXPECT_TRUE (test::isNear (image.getPixelAt (100, 30), palette::grey14));
    // Full scale at H/12 and 11H/12, zero at H/2: 1 px lines centred on those rows.
    EXPECT_TRUE (test::isNear (image.getPixelAt (100, height / 12), palette::grey14.interpolatedWith (palette::grey37, 0.5f), 3));
    EXPECT_TRUE (test::isNear (image.getPixelAt (100, 11 * height / 12), palette::grey14.interpolatedWith (palette::grey37, 0.5f), 3));
    EXPECT_TRUE (test::isNear (image.getPixelAt (100, height / 2), palette::grey14.interpolatedWith (palette::grey50, 0.5f), 3));
    EXPECT_TRUE (test::isNear (image.getPixelAt (0, 30), palette::grey37)); // border
}

TEST_F (WaveScopeTest, ConstantHalfLevelFillsFromItsRowToTheMiddle)
{
    feed (0.5f);
    const auto image = test::render (scope);

    // +0.5 of ±1.2 sits at 7H/24 = 35; the minimum of every point is 0, on the middle line.
    for (const auto x : { 10, width / 2, width - 10 })
    {
        SCOPED_TRACE (x);
        const auto rows = blueRows (image, x);
        ASSERT_FALSE (rows.empty());
        EXPECT_EQ (rows.front(), 7 * height / 24);
        EXPECT_EQ (rows.back(), height / 2 - 1);
        EXPECT_EQ ((int) rows.size(), height / 2 - 7 * height / 24);
    }
}

TEST_F (WaveScopeTest, LevelsAboveTheRangeAreClippedAtTheTop)
{
    feed (1.5f);
    const auto rows = blueRows (test::render (scope), width / 2);
    ASSERT_FALSE (rows.empty());
    EXPECT_EQ (rows.front(), 0);
    EXPECT_EQ (rows.back(), height / 2 - 1);
}

TEST_F (WaveScopeTest, OptionsSwitchTheirPartsOff)
{
    feed (0.5f);
    const auto level = 7 * height / 24;

    scope.showWaveform = false;
    auto image = test::render (scope);
    EXPECT_EQ (test::countPixels (image, image.getBounds(), isBlue), 0);
    EXPECT_TRUE (test::isNear (image.getPixelAt (100, 30), palette::grey14));

    scope.showBackground = false;
    scope.showBorder = false;
    scope.showGrid = false;
    EXPECT_TRUE (test::paintedBounds (test::render (scope)).isEmpty());

    // Outlines only: the level's row is drawn, the area under it is not.
    scope.showWaveform = true;
    scope.fillWaveform = false;
    image = test::render (scope);
    EXPECT_GT (image.getPixelAt (width / 2, level).getAlpha(), 100);
    EXPECT_TRUE (test::isNearRgb (image.getPixelAt (width / 2, level), palette::blue, 8));
    EXPECT_EQ (image.getPixelAt (width / 2, level + 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (width / 2, height / 2 + 10).getAlpha(), 0);
}

TEST_F (WaveScopeTest, NewestPointIsAtTheRightEdge)
{
    feed (0.0f);
    feed (0.5f, 4800); // the last tenth of a second

    const auto image = test::render (scope);
    EXPECT_TRUE (blueRows (image, width / 2).empty());
    EXPECT_FALSE (blueRows (image, width - 10).empty());
}

TEST (DisplayHover, WaveScopeReportsItsId)
{
    th::HintModel hints;
    my::WaveformCapture capture;
    th::WaveScope scope (&capture);
    scope.setComponentID ("waveScope");
    scope.hints = &hints;
    const auto event = test::mouseEventAt (scope, { 1.0f, 1.0f }, {}, { 1.0f, 1.0f });

    scope.mouseEnter (event);
    EXPECT_EQ (hints.getText(), "Display the waveform.");
    scope.mouseExit (event);
    EXPECT_TRUE (hints.currentKey.isEmpty());
}
