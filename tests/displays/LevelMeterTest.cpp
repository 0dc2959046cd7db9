#include "analysis/LevelMeterProcessor.h"
#include "displays/LevelMeter.h"
#include "displays/LevelMeterPeakLabel.h"
#include "widgets/HintModel.h"
#include "widgets/Palette.h"
#include "widgets/WidgetTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

constexpr int meterHeight = 132; // 2 px per dB from -60 to +6; 0 dB at row 12
constexpr double rate = 44100.0;

// An engine fed a channel of a known signal for half a second, long enough for the RMS to settle.
struct Engine
{
    explicit Engine (int channel = 0) : engine (channel) { engine.prepare (rate); }

    void feedDc (float levelDb, int numSamples = 22050)
    {
        feed ([a = std::pow (10.0f, levelDb / 20.0f)] (int) { return a; }, numSamples);
    }

    void feedSine (float levelDb, int numSamples = 22050)
    {
        const auto a = std::pow (10.0f, levelDb / 20.0f);
        feed ([a] (int i) { return a * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / rate); }, numSamples);
    }

    template <typename Signal>
    void feed (Signal signal, int numSamples)
    {
        juce::AudioBuffer<float> block (2, 441);
        for (int done = 0; done < numSamples; done += block.getNumSamples())
        {
            for (int i = 0; i < block.getNumSamples(); ++i)
                for (int c = 0; c < 2; ++c)
                    block.setSample (c, i, signal (position + i));
            position += block.getNumSamples();
            engine.process (block);
        }
    }

    my::LevelMeterProcessor engine;
    int position = 0;
};

struct MeterTest : ::testing::Test
{
    MeterTest()
    {
        meter.minDb = -60.0f;
        meter.maxDb = 6.0f;
        meter.setBounds (0, 0, 10, meterHeight);
    }

    juce::Image poll()
    {
        meter.timerCallback();
        return test::render (meter);
    }

    // Rows of the middle column in a colour, top first.
    static std::vector<int> rowsIn (const juce::Image& image, juce::Colour colour)
    {
        std::vector<int> rows;
        for (int y = 0; y < image.getHeight(); ++y)
            if (test::isNear (image.getPixelAt (5, y), colour, 3))
                rows.push_back (y);
        return rows;
    }

    Engine source;
    qrv::LevelMeter meter { &source.engine };
};

} // namespace

TEST_F (MeterTest, BarHeightFollowsTheLevelOnTheDisplayRange)
{
    struct Case
    {
        float db;
        int barHeight;
        juce::Colour colour;
    };
    for (const auto c : { Case { -60.0f, 0, palette::blue }, Case { -27.0f, meterHeight / 2, palette::blue },
                          Case { 6.0f, meterHeight, palette::red } })
    {
        SCOPED_TRACE (c.db);
        Engine engine;
        engine.feedDc (c.db);
        qrv::LevelMeter m (&engine.engine);
        m.minDb = -60.0f;
        m.maxDb = 6.0f;
        m.setBounds (0, 0, 10, meterHeight);
        m.timerCallback();
        const auto image = test::render (m);

        // A constant level puts peak, RMS and hold at the same height: one solid bar.
        auto rows = rowsIn (image, c.colour);
        EXPECT_EQ ((int) rows.size() + (c.barHeight == meterHeight ? 1 : 0), c.barHeight); // the 0 dB line covers one row
        if (! rows.empty())
        {
            EXPECT_EQ (rows.back(), meterHeight - 1);
        }
        EXPECT_TRUE (test::isNear (image.getPixelAt (5, 12), palette::grey50));
    }
}

TEST_F (MeterTest, PeakBarShowsAboveTheRmsBar)
{
    source.feedSine (-20.0f);
    const auto image = poll();

    // Peak -20 dB at row 52 (the hold line's 2 px), RMS -23 dB at row 58; the peak bar between.
    const auto dark = rowsIn (image, palette::blueDark);
    ASSERT_FALSE (dark.empty());
    EXPECT_NEAR (dark.front(), 54, 1);
    EXPECT_NEAR (dark.back(), 57, 1);
    EXPECT_NEAR (rowsIn (image, palette::blue).front(), 52, 1);
    EXPECT_TRUE (test::isNear (image.getPixelAt (5, 100), palette::blue));
    EXPECT_TRUE (test::isNear (image.getPixelAt (5, 30), palette::grey37));
}

TEST_F (MeterTest, HeldPeakAboveZeroTurnsTheMeterRed)
{
    struct Case
    {
        float db;
        bool red;
    };
    for (const auto c : { Case { 0.0f, false }, Case { 0.01f, true } })
    {
        SCOPED_TRACE (c.db);
        Engine engine;
        engine.feedDc (c.db);
        qrv::LevelMeter m (&engine.engine);
        m.minDb = -60.0f;
        m.maxDb = 6.0f;
        m.setBounds (0, 0, 10, meterHeight);
        m.timerCallback();
        ASSERT_NEAR (m.peakHoldDb, c.db, 0.001f);

        const auto image = test::render (m);
        EXPECT_TRUE (test::isNear (image.getPixelAt (5, 100), c.red ? palette::red : palette::blue));
        EXPECT_TRUE (test::isNear (image.getPixelAt (5, 13), c.red ? palette::red : palette::blue)); // the hold line
    }
}

TEST_F (MeterTest, HoldLineBelowTheRangeIsClippedAway)
{
    // A short burst: the hold keeps it for a second while fast peak and RMS have fallen away.
    source.feedDc (-54.0f, 441);
    source.feedDc (-200.0f, 8820);
    auto image = poll();
    EXPECT_EQ (rowsIn (image, palette::blue), (std::vector<int> { 120, 121 }));

    Engine low;
    low.feedDc (-66.0f, 441);
    low.feedDc (-200.0f, 8820);
    qrv::LevelMeter m (&low.engine);
    m.minDb = -60.0f;
    m.maxDb = 6.0f;
    m.setBounds (0, 0, 10, meterHeight);
    m.timerCallback();
    ASSERT_NEAR (m.peakHoldDb, -66.0f, 0.01f);
    image = test::render (m);
    EXPECT_TRUE (rowsIn (image, palette::blue).empty());
    EXPECT_TRUE (rowsIn (image, palette::blueDark).empty());
}

TEST_F (MeterTest, SwitchedOffShowsBackgroundAndZeroLineOnly)
{
    source.feedDc (3.0f);
    meter.showBars = false;
    const auto image = poll();

    EXPECT_EQ (rowsIn (image, palette::grey37).size(), (size_t) meterHeight - 1);
    EXPECT_EQ (rowsIn (image, palette::grey50), (std::vector<int> { 12 }));
}

TEST (LevelMeterGui, DefaultThemeAndRangeWithoutZeroLine)
{
    Engine engine;
    engine.feedDc (-36.0f);
    my::LevelMeterGui meter (&engine.engine);
    meter.setBounds (0, 0, 10, 72);
    meter.timerCallback();
    const auto image = test::render (meter);

    // -72 to 0 dB at 1 px per dB: everything from row 36 down is the orange RMS bar.
    EXPECT_TRUE (test::isNear (image.getPixelAt (5, 20), juce::Colour (0xff555555)));
    EXPECT_TRUE (test::isNear (image.getPixelAt (5, 50), juce::Colour (0xffffa500)));
    EXPECT_TRUE (test::isNear (image.getPixelAt (5, 0), juce::Colour (0xff555555)));
}

namespace
{

struct ReadoutCase
{
    const char* name;
    float leftDb;
    float rightDb;
    bool showValue;
    const char* text;
    juce::Colour colour;
};

// The readout is the larger held peak of the two engines.
juce::String readout (const ReadoutCase& c, juce::Colour& colour, juce::Image& image)
{
    Engine left (0), right (1);
    left.feedDc (c.leftDb);
    right.feedDc (c.rightDb);

    qrv::LevelMeterPeakLabel peakLabel;
    peakLabel.levelMeterLeft = &left.engine;
    peakLabel.levelMeterRight = &right.engine;
    peakLabel.showValue = c.showValue;
    peakLabel.setBounds (0, 0, 34, 20);
    peakLabel.timerCallback();

    colour = peakLabel.label.findColour (juce::Label::textColourId);
    image = test::render (peakLabel);
    return peakLabel.label.getText();
}

} // namespace

TEST (LevelMeterPeakLabel, ShowsTheHeldPeakAsText)
{
    const auto grey = juce::Colour (0xff8c8c8c);
    const ReadoutCase cases[] = {
        { "silence", -200.0f, -200.0f, true, "-Inf", palette::blue },
        { "just above the floor", -71.94f, -200.0f, true, "-71.9", palette::blue },
        { "just below 0 dB", -0.003f, -200.0f, true, "0.00", palette::blue },
        { "above 0 dB", 0.5f, -200.0f, true, "0.50", palette::red },
        { "right channel louder", -12.0f, -3.46f, true, "-3.46", palette::blue },
        { "switched off", 0.5f, 0.5f, false, "-Inf", grey },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Colour colour;
        juce::Image image;
        EXPECT_EQ (readout (c, colour, image), c.text);
        EXPECT_EQ (colour, c.colour);
        EXPECT_TRUE (test::isNearRgb (test::mostOpaque (image, image.getBounds()), c.colour, 12));
    }
}

TEST (LevelMeterPeakLabel, APeakOnTheRightHoldsLikeOneOnTheLeft)
{
    for (const bool onRight : { false, true })
    {
        Engine left (0), right (1);
        auto& loud = onRight ? right : left;
        auto& quiet = onRight ? left : right;
        quiet.feedDc (-200.0f, 22050 + 8820);
        loud.feedDc (-3.0f, 22050);
        loud.feedDc (-200.0f, 8820); // 200 ms of silence: within the 1 s hold

        qrv::LevelMeterPeakLabel peakLabel;
        peakLabel.levelMeterLeft = &left.engine;
        peakLabel.levelMeterRight = &right.engine;
        peakLabel.setBounds (0, 0, 34, 20);
        peakLabel.timerCallback();
        EXPECT_EQ (peakLabel.label.getText(), "-3.00") << (onRight ? "right" : "left");
    }
}

TEST (LevelMeterPeakLabel, BaseThemeAndMissingRightEngine)
{
    Engine left;
    left.feedDc (-5.0f);

    my::LevelMeterPeakLabel peakLabel;
    peakLabel.levelMeterLeft = &left.engine;
    peakLabel.timerCallback();

    EXPECT_EQ (peakLabel.label.getText(), "-5.00");
    EXPECT_EQ (peakLabel.label.findColour (juce::Label::textColourId), juce::Colour (0xffcdcdcd));
    EXPECT_EQ (peakLabel.label.getJustificationType(), juce::Justification::centred);
}

TEST (DisplayHover, MetersAndReadoutReportTheirIds)
{
    th::HintModel hints;
    Engine engine;
    qrv::LevelMeter meter (&engine.engine);
    qrv::LevelMeterPeakLabel peakLabel;
    meter.setComponentID ("levelMeter");
    peakLabel.setComponentID ("peakLabel");

    const auto check = [&hints] (juce::Component& component, auto& display, const juce::String& text) {
        display.hints = &hints;
        const auto event = test::mouseEventAt (component, { 1.0f, 1.0f }, {}, { 1.0f, 1.0f });
        display.mouseEnter (event);
        EXPECT_EQ (hints.getText(), text);
        display.mouseExit (event);
        EXPECT_TRUE (hints.currentKey.isEmpty());
    };

    check (meter, meter, "Display the output level.");
    check (peakLabel, peakLabel, "Display the output peak level.");
}
