#include "widgets/HintModel.h"
#include "plugin/ThisPluginAudioProcessor.h"
#include "support/TestHelpers.h"
#include "widgets/ButtonHeaderPower.h"
#include "widgets/ButtonUndoRedo.h"
#include "widgets/HeaderIcons.h"
#include "widgets/Palette.h"

#include "WidgetTestHelpers.h"

#include <gtest/gtest.h>

namespace
{
// A user's click: flips the toggle state and notifies listeners (the attachment) at once.
void click (juce::Button& button)
{
    button.setToggleState (! button.getToggleState(), juce::sendNotificationSync);
}

juce::Colour faceOf (const juce::Image& image) { return image.getPixelAt (2, 10); }
} // namespace

TEST (ButtonHeaderPower, FaceFollowsTheAttachedParameterThroughClicksAndUndo)
{
    ThisPluginAudioProcessor processor;
    qrv::ButtonHeaderPower power;
    power.setSize (20, 20);
    power.attach (processor.getValueTreeState(), "active");
    ASSERT_NE (power.attachment, nullptr);
    EXPECT_TRUE (power.getToggleState());
    EXPECT_EQ (faceOf (test::render (power)), juce::Colour (0xff5fb4ff));

    auto& undo = processor.getUndoManager();
    undo.clearUndoHistory();
    click (power);
    processor.getValueTreeState().copyState(); // the tree's own timer would write the change into the tree
    EXPECT_EQ (test::getParameter (processor, "active"), 0.0f);
    EXPECT_EQ (faceOf (test::render (power)), juce::Colour (0xff232323));

    ASSERT_TRUE (undo.canUndo());
    undo.undo();
    EXPECT_EQ (test::getParameter (processor, "active"), 1.0f);
    EXPECT_TRUE (power.getToggleState());
    EXPECT_EQ (faceOf (test::render (power)), juce::Colour (0xff5fb4ff));

    // The host switching it off shows at once too.
    test::setParameter (processor, "active", 0.0f);
    EXPECT_FALSE (power.getToggleState());
}

TEST (ButtonHeaderPower, UnknownParameterLeavesItTogglingLocally)
{
    ThisPluginAudioProcessor processor;
    qrv::ButtonHeaderPower power;
    power.setSize (20, 20);
    power.attach (processor.getValueTreeState(), "missing");
    EXPECT_EQ (power.attachment, nullptr);

    EXPECT_FALSE (power.getToggleState());
    click (power);
    EXPECT_TRUE (power.getToggleState());
    EXPECT_EQ (faceOf (test::render (power)), juce::Colour (0xff5fb4ff));
}

TEST (HeaderButtons, IconColoursPerStateAndButton)
{
    qrv::ButtonHeaderPower power;
    qrv::ButtonBack back;
    qrv::ButtonForward forward;

    struct Case
    {
        qrv::HeaderButtonBase* button;
        bool on;
        juce::uint32 face, icon;
    };
    const Case cases[] {
        { &power, true, 0xff5fb4ff, 0xff141414 },
        { &power, false, 0xff232323, 0x80a0a0a0 },
        { &back, true, 0xff232323, 0x80a0a0a0 },
        { &back, false, 0xff232323, 0x80a0a0a0 },
        { &forward, true, 0xff232323, 0x80a0a0a0 },
    };

    for (const auto& c : cases)
    {
        c.button->setSize (20, 20);
        c.button->setToggleState (c.on, juce::dontSendNotification);
        EXPECT_EQ (c.button->colours.get (c.on ? 0 : 2).getARGB(), c.face);
        EXPECT_EQ (c.button->colours.get (c.on ? 3 : 5).getARGB(), c.icon);

        const auto image = test::render (*c.button);
        const juce::Colour face (c.face);
        EXPECT_EQ (faceOf (image), face);

        // The strongest icon pixel lies on the way from the face to the icon colour (the thin
        // strokes are antialiased, so full coverage is not guaranteed).
        const auto fullIcon = face.overlaidWith (juce::Colour (c.icon));
        juce::Colour strongest = face;
        for (int y = 4; y < 16; ++y)
            for (int x = 4; x < 16; ++x)
                if (const auto p = image.getPixelAt (x, y);
                    std::abs (p.getRed() - face.getRed()) > std::abs (strongest.getRed() - face.getRed()))
                    strongest = p;

        const auto t = float (strongest.getRed() - face.getRed()) / float (fullIcon.getRed() - face.getRed());
        EXPECT_GT (t, 0.6f) << c.button->getComponentID() << " " << c.on;
        EXPECT_TRUE (test::isNear (strongest, face.interpolatedWith (fullIcon, t), 4))
            << c.button->getComponentID() << " " << c.on << " " << strongest.toString();
    }

    EXPECT_EQ (back.getComponentID(), "undo");
    EXPECT_EQ (forward.getComponentID(), "redo");
}

TEST (HeaderButtons, IconsFillTheirAreaAndStayPutOverRepeatedPaints)
{
    qrv::ButtonHeaderPower power;
    qrv::ButtonBack back;
    qrv::ButtonForward forward;

    for (auto* button : std::initializer_list<qrv::HeaderButtonBase*> { &power, &back, &forward })
    {
        button->setSize (20, 20);
        const auto first = test::render (*button);
        const auto bounds = button->icon.getBounds();
        EXPECT_NEAR (bounds.getX(), 4.0f, 0.6f) << button->getComponentID();
        EXPECT_NEAR (bounds.getY(), 4.0f, 0.6f);
        EXPECT_NEAR (bounds.getRight(), 16.0f, 0.6f);
        EXPECT_NEAR (bounds.getBottom(), 16.0f, 0.6f);

        for (int i = 0; i < 3; ++i)
            test::render (*button);

        const auto later = test::render (*button);
        EXPECT_EQ (button->icon.getBounds(), bounds);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ (later.getPixelAt (x, y), first.getPixelAt (x, y)) << x << "," << y;
    }
}

TEST (HeaderIcons, ShapesMatchTheirDesignBoxes)
{
    struct Case
    {
        juce::Path path;
        juce::Rectangle<float> box;
        juce::Point<float> inside, outside;
    };
    const Case cases[] {
        { HeaderIcons::arrowBack(), { 4, 4, 16, 16 }, { 10, 12 }, { 16, 8 } },
        { HeaderIcons::arrowForward(), { 4, 4, 16, 16 }, { 14, 12 }, { 8, 8 } },
        { HeaderIcons::power(), { 3, 3, 18, 18 }, { 12, 8 }, { 9, 12 } },
        { HeaderIcons::menu(), { 120, -720, 720, 480 }, { 480, -680 }, { 480, -580 } },
    };

    for (const auto& c : cases)
    {
        const auto b = c.path.getBounds();
        EXPECT_NEAR (b.getX(), c.box.getX(), 0.05f);
        EXPECT_NEAR (b.getY(), c.box.getY(), 0.05f);
        EXPECT_NEAR (b.getWidth(), c.box.getWidth(), 0.05f);
        EXPECT_NEAR (b.getHeight(), c.box.getHeight(), 0.05f);
        EXPECT_TRUE (c.path.contains (c.inside));
        EXPECT_FALSE (c.path.contains (c.outside));
    }

    // The power ring is open at the top either side of the bar.
    const auto power = HeaderIcons::power();
    EXPECT_FALSE (power.contains (9.3f, 4.5f));
    EXPECT_TRUE (power.contains (4.0f, 12.0f));
    EXPECT_TRUE (power.contains (12.0f, 20.0f));
}

TEST (HeaderButtons, HoverShowsAVeilAndSetsTheHintKey)
{
    qrv::ButtonUndoRedo pair;
    pair.setSize (41, 20);
    th::HintModel hints;
    pair.setHints (&hints);
    const auto e = test::mouseEventAt (pair.back, {}, {}, {});

    pair.back.mouseEnter (e);
    EXPECT_TRUE (pair.back.isHovered);
    EXPECT_EQ (hints.getText(), "Undo");
    EXPECT_TRUE (test::isNear (faceOf (test::render (pair.back)), juce::Colour (0xff232323).overlaidWith (juce::Colour (0x1affffff))));
    EXPECT_NE (faceOf (test::render (pair.back)), juce::Colour (0xff232323));

    // Straight from undo to redo: exit of one, then enter of the other.
    pair.back.mouseExit (e);
    pair.forward.mouseEnter (e);
    EXPECT_EQ (hints.currentKey, "redo");
    EXPECT_FALSE (pair.back.isHovered);
    EXPECT_EQ (faceOf (test::render (pair.back)), juce::Colour (0xff232323));

    pair.forward.mouseExit (e);
    EXPECT_EQ (hints.currentKey, "");
}

TEST (HeaderButtons, WithoutAHintModelHoverChangesOnlyTheFlag)
{
    qrv::ButtonHeaderPower power;
    power.setComponentID ("active");
    power.setSize (20, 20);
    const auto e = test::mouseEventAt (power, {}, {}, {});

    power.mouseEnter (e);
    EXPECT_TRUE (power.isHovered);
    EXPECT_EQ (power.hints, nullptr);
    power.mouseExit (e);
    EXPECT_FALSE (power.isHovered);
    EXPECT_FALSE (power.getToggleState());
}

TEST (ButtonUndoRedo, SplitsItsWidthIntoTwoButtonsOnePixelApart)
{
    struct Case
    {
        int width;
        juce::Rectangle<int> back, forward;
    };
    const Case cases[] {
        { 41, { 0, 0, 20, 20 }, { 21, 0, 20, 20 } },
        { 40, { 0, 0, 19, 20 }, { 20, 0, 19, 20 } },
    };

    for (const auto& c : cases)
    {
        qrv::ButtonUndoRedo pair;
        pair.setSize (c.width, 20);
        EXPECT_EQ (pair.back.getBounds(), c.back) << c.width;
        EXPECT_EQ (pair.forward.getBounds(), c.forward) << c.width;
        EXPECT_EQ (pair.getIndexOfChildComponent (&pair.back), 0);
        EXPECT_TRUE (pair.forward.isVisible());

        const auto image = test::render (pair);
        EXPECT_EQ (image.getPixelAt (c.back.getRight(), 10).getAlpha(), 0) << "the gap shows through";
        EXPECT_EQ (image.getPixelAt (c.forward.getX() + 1, 10), juce::Colour (0xff232323));
    }
}
