#include "widgets/HintModel.h"
#include "plugin/ThisPluginAudioProcessor.h"
#include "support/TestHelpers.h"
#include "widgets/DialE.h"
#include "widgets/Palette.h"

#include "WidgetTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
enum class Which { stage,
                   freq,
                   slope,
                   output };

struct DialFixture : ::testing::Test
{
    ThisPluginAudioProcessor processor;
    std::unique_ptr<qrv::DialE> owned = std::make_unique<qrv::DialE>();
    qrv::DialE& dial = *owned;

    // A fresh dial bound as the control section binds it.
    qrv::DialE& bound (Which which)
    {
        fresh.push_back (std::make_unique<qrv::DialE>());
        bindTo (*fresh.back(), which);
        return *fresh.back();
    }

    void bindTo (qrv::DialE& d, Which which)
    {
        const auto& specs = processor.getParameterSpecs();
        auto& tree = processor.getValueTreeState();
        switch (which)
        {
            case Which::stage: d.bind (tree, specs.stage, "stage", 0.0f, 2, 0); break;
            case Which::freq: d.bind (tree, specs.freq, "freq", 0.0f, 1, 1); break;
            case Which::slope: d.bind (tree, specs.slope, "slope", 0.0f, 1, 0); break;
            case Which::output: d.bind (tree, specs.output, "output", 0.5f, 1, 0); break;
        }
    }

    void bind (Which which) { bindTo (dial, which); }

    std::vector<std::unique_ptr<qrv::DialE>> fresh;

    // Pixel on the centre line of the ring at an angle measured clockwise from twelve o'clock.
    static juce::Colour ringPixel (const qrv::DialE& d, const juce::Image& image, float degrees)
    {
        const auto centre = d.getRingCentre();
        const auto a = juce::degreesToRadians (degrees);
        return test::pixel (image, centre.x + d.knobRadius * std::sin (a), centre.y - d.knobRadius * std::cos (a));
    }

    static bool isLitArc (juce::Colour c) { return test::isNear (c, palette::blue, 40); }
    static bool isBareRing (juce::Colour c) { return test::isNear (c, palette::grey55, 40); }
};
} // namespace

TEST_F (DialFixture, ValueArcCoversTheTravelFromItsOrigin)
{
    struct Case
    {
        Which which;
        float value;
        std::vector<float> lit, bare; // degrees from twelve o'clock, clockwise, 210 to 510
    };
    const Case cases[] {
        { Which::stage, 0.0f, {}, { 225, 300, 360, 420, 495 } },
        { Which::stage, 64.0f, { 225, 300, 360, 420, 495 }, {} },
        { Which::stage, 32.0f, { 225, 300, 340 }, { 380, 420, 495 } },
        { Which::freq, 20.0f, {}, { 225, 300, 360, 420, 495 } },
        { Which::freq, 20000.0f, { 225, 300, 360, 420, 495 }, {} },
        { Which::freq, 632.46f, { 225, 300, 340 }, { 380, 420, 495 } },
        { Which::output, 0.0f, {}, { 225, 300, 345, 375, 420, 495 } },
        { Which::output, 6.0f, { 375, 415 }, { 225, 300, 345, 455, 495 } },
        { Which::output, -6.0f, { 305, 345 }, { 225, 265, 375, 420, 495 } },
    };

    for (const auto& c : cases)
    {
        auto& d = bound (c.which);
        d.setValue (c.value, juce::dontSendNotification);
        const auto image = test::render (d);

        for (const auto degrees : c.lit)
            EXPECT_TRUE (isLitArc (ringPixel (d, image, degrees)))
                << d.getComponentID() << " = " << c.value << " at " << degrees << ": " << ringPixel (d, image, degrees).toString();
        for (const auto degrees : c.bare)
            EXPECT_TRUE (isBareRing (ringPixel (d, image, degrees)))
                << d.getComponentID() << " = " << c.value << " at " << degrees << ": " << ringPixel (d, image, degrees).toString();
    }
}

TEST_F (DialFixture, LogDialPutsTheGeometricMeanAtTheMiddleOfTheTravel)
{
    bind (Which::freq);
    dial.setValue (632.46, juce::dontSendNotification);
    EXPECT_NEAR (dial.getValueProportion(), 0.5f, 1e-4f);
    dial.setValue (20000.0, juce::dontSendNotification);
    EXPECT_NEAR (dial.getValueProportion(), 1.0f, 1e-5f);
}

TEST_F (DialFixture, ValueTextCarriesTheNumberFormatAndUnit)
{
    struct Case
    {
        Which which;
        double value;
        const char* text;
    };
    const Case cases[] {
        { Which::freq, 1000.0, "1.00k Hz" },
        { Which::freq, 632.46, "632 Hz" },
        { Which::freq, 20000.0, "20.0k Hz" },
        { Which::stage, 32.0, "32.0" },
        { Which::stage, 0.0, "0.00" },
        { Which::output, -6.0, "-6.00 dB" },
    };

    for (const auto& c : cases)
    {
        auto& d = bound (c.which);
        d.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (d.getValueText(), juce::String (c.text));
    }
}

TEST_F (DialFixture, BindTakesTitleIdAndSizeFromTheParameter)
{
    dial.setTopLeftPosition (7, 9);
    bind (Which::stage);
    EXPECT_EQ (dial.getName(), "Stage");
    EXPECT_EQ (dial.getComponentID(), "stage");
    EXPECT_EQ (dial.getBounds(), juce::Rectangle<int> (7, 9, 50, 68));
    EXPECT_FLOAT_EQ (dial.knobRadius, 18.0f);
    EXPECT_DOUBLE_EQ (dial.getValue(), 32.0) << "the attachment shows the parameter";

    bind (Which::freq);
    EXPECT_EQ (dial.getBounds(), juce::Rectangle<int> (7, 9, 50, 62));
    EXPECT_TRUE (dial.useLog);
    EXPECT_EQ (dial.suffix, "Hz");

    auto description = processor.getParameterSpecs().slope;
    dial.bind (processor.getValueTreeState(), description, "slope", 0.0f, 0, 0);
    EXPECT_EQ (dial.getBounds(), juce::Rectangle<int> (7, 9, 50, 57));

    description.id = "missing";
    dial.bind (processor.getValueTreeState(), description, "slope", 0.0f, 7, 2);
    EXPECT_EQ (dial.attachment, nullptr);
    EXPECT_EQ (dial.getBounds(), juce::Rectangle<int> (7, 9, 50, 57)) << "unknown size variant keeps the size";
    EXPECT_FLOAT_EQ (dial.knobRadius, 12.0f);
}

TEST_F (DialFixture, SwitchedOffTheArcVanishesAndTextsAndPointerDim)
{
    bind (Which::stage);
    dial.setValue (64.0, juce::dontSendNotification); // full arc, pointer at five o'clock

    struct Look
    {
        bool active;
        juce::uint32 arc, title, value, pointer;
    };
    const Look looks[] {
        { true, 0xff5fb4ff, 0xffcdcdcd, 0xffafafaf, 0xffcdcdcd },
        { false, 0xff555555, 0xff8c8c8c, 0xff8c8c8c, 0xff8c8c8c },
    };

    for (const auto& look : looks)
    {
        dial.isActive = look.active;
        const auto image = test::render (dial);

        EXPECT_TRUE (test::isNear (ringPixel (dial, image, 300.0f), juce::Colour (look.arc), 30)) << look.active;
        EXPECT_TRUE (test::isNearRgb (test::mostOpaque (image, { 0, 0, 50, 12 }), juce::Colour (look.title), 6)) << look.active;
        EXPECT_TRUE (test::isNearRgb (test::mostOpaque (image, { 0, 56, 50, 12 }), juce::Colour (look.value), 6)) << look.active;

        // Half way along the pointer, at 510 degrees.
        const auto centre = dial.getRingCentre();
        const auto a = juce::degreesToRadians (510.0f);
        const auto p = test::pixel (image, centre.x + 7.0f * std::sin (a), centre.y - 7.0f * std::cos (a));
        EXPECT_TRUE (test::isNear (p, juce::Colour (look.pointer), 30)) << look.active << " " << p.toString();
    }
}

TEST_F (DialFixture, TurningTheBoundDialIsOneUndoableStep)
{
    bind (Which::freq);
    auto& undo = processor.getUndoManager();
    undo.clearUndoHistory();

    dial.setValue (5000.0, juce::sendNotificationSync);
    processor.getValueTreeState().copyState(); // the tree's own timer would write the change into the tree
    EXPECT_NEAR (test::getParameter (processor, "freq"), 5000.0f, 0.5f);

    ASSERT_TRUE (undo.canUndo());
    undo.undo();
    EXPECT_NEAR (test::getParameter (processor, "freq"), 1000.0f, 0.01f);
    EXPECT_NEAR (dial.getValue(), 1000.0, 0.01);
    EXPECT_FALSE (undo.canUndo());
}

TEST_F (DialFixture, ShiftAtTheStartOfADragMakesTheWholeGestureFine)
{
    struct Case
    {
        bool shiftAtPress;
        bool shiftWhileDragging;
        double change;
    };
    const Case cases[] {
        { false, false, 0.1 }, // 9 px of 90
        { true, true, 0.01 },  // 9 px of 900
        { true, false, 0.01 }, // releasing Shift mid-drag changes nothing
        { false, true, 0.1 },  // nor does pressing it
    };

    const auto saved = juce::ModifierKeys::currentModifiers;
    dial.setSize (50, 62);

    for (const auto& c : cases)
    {
        dial.setValue (0.5, juce::dontSendNotification);
        const juce::Point<float> start (25.0f, 30.0f);
        const auto mods = [] (bool shift) {
            return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | (shift ? juce::ModifierKeys::shiftModifier : 0));
        };

        juce::ModifierKeys::currentModifiers = mods (c.shiftAtPress);
        dial.mouseDown (test::mouseEventAt (dial, start, mods (c.shiftAtPress), start));
        juce::ModifierKeys::currentModifiers = mods (c.shiftWhileDragging);
        dial.mouseDrag (test::mouseEventAt (dial, start.translated (0.0f, -9.0f), mods (c.shiftWhileDragging), start));
        dial.mouseUp (test::mouseEventAt (dial, start.translated (0.0f, -9.0f), mods (c.shiftWhileDragging), start));

        EXPECT_NEAR (dial.getValue() - 0.5, c.change, 1e-6) << c.shiftAtPress << c.shiftWhileDragging;
    }

    juce::ModifierKeys::currentModifiers = saved;
}

TEST_F (DialFixture, HoverSetsAndClearsItsHintKeyOnlyWithAModel)
{
    bind (Which::slope);
    const auto e = test::mouseEventAt (dial, {}, {}, {});

    dial.mouseEnter (e); // no model: nothing to change, must not crash
    dial.mouseExit (e);

    th::HintModel hints;
    dial.hints = &hints;
    dial.mouseEnter (e);
    EXPECT_EQ (hints.getText(), "Set the slope of the phase response of the all-pass filters.");
    dial.mouseExit (e);
    EXPECT_EQ (hints.currentKey, "");
}
