#include "editor/ThisPluginAudioProcessorEditor.h"
#include "support/TestHelpers.h"
#include "widgets/WidgetTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using R = juce::Rectangle<int>;

struct EditorTest : ::testing::Test
{
    EditorTest()
    {
        // A fresh settings file for every test.
        juce::File (my::SettingsStore ("Quorvel", "qrv Veerline").getFilePath()).getParentDirectory().deleteRecursively();
    }

    my::SettingsStore settings { "Quorvel", "qrv Veerline" };
    ThisPluginAudioProcessor processor;
};

void hover (juce::Component& c)
{
    c.mouseEnter (test::mouseEventAt (c, { 1.0f, 1.0f }, {}, { 1.0f, 1.0f }));
}

void leave (juce::Component& c)
{
    c.mouseExit (test::mouseEventAt (c, { 1.0f, 1.0f }, {}, { 1.0f, 1.0f }));
}

TEST_F (EditorTest, LayoutAtDesignSize)
{
    ThisPluginAudioProcessorEditor editor (processor);
    EXPECT_EQ (editor.getWidth(), 400);
    EXPECT_EQ (editor.getHeight(), 343);

    auto& w = editor.wrapper;
    EXPECT_EQ (w.getBounds(), R (0, 0, 400, 343));
    const std::pair<juce::Component*, R> cases[] = {
        { &w.header, R (0, 0, 400, 30) },
        { &w.scope, R (0, 30, 366, 200) },
        { &w.levelMeter, R (366, 30, 34, 200) },
        { &w.control, R (0, 230, 400, 90) },
        { &w.footer, R (0, 320, 400, 27) },
        { &w.header.headerBar, R (0, 0, 400, 30) },
        { &w.header.headerBar.powerButton, R (5, 6, 20, 20) },
        { &w.header.headerBar.titleLabel, R (26, 1, 150, 30) },
        { &w.header.headerBar.undoRedo, R (275, 6, 41, 20) },
        { &w.header.headerBar.undoRedo.back, R (0, 0, 20, 20) },
        { &w.header.headerBar.undoRedo.forward, R (21, 0, 20, 20) },
        { &w.header.headerBar.menu, R (326, 6, 20, 20) },
        { &w.header.headerBar.logo, R (356, 10, 37, 9) },
        { &w.scope.waveScope, R (6, 6, 360, 126) },
        { &w.scope.phaseScope, R (6, 138, 360, 56) },
        { &w.scope.spectroScope, R (6, 138, 360, 56) },
        { &w.levelMeter.meters[0], R (6, 20, 10, 174) },
        { &w.levelMeter.meters[1], R (18, 20, 10, 174) },
        { &w.levelMeter.peakLabel, R (0, 0, 34, 20) },
        { &w.control.dials[0], R (73, 12, 50, 68) },
        { &w.control.dials[1], R (144, 18, 50, 62) },
        { &w.control.dials[2], R (206, 18, 50, 62) },
        { &w.control.dials[3], R (277, 18, 50, 62) },
        { &w.control.dividers[0], R (133, 6, 1, 78) },
        { &w.control.dividers[1], R (266, 6, 1, 78) },
        { &w.footer.hintBox, R (2, 2, 396, 19) },
    };
    for (const auto& [component, bounds] : cases)
        EXPECT_EQ (component->getBounds(), bounds) << component->getComponentID() << " " << typeid (*component).name();

    const juce::String ids[] = { "stage", "freq", "slope", "output" };
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (w.control.dials[i].getComponentID(), ids[i]);
}

TEST_F (EditorTest, OpensAtTheStoredScaleAndKeepsTheAspectRatio)
{
    settings.initialise();
    settings.set ("uiScale", 1.5);
    {
        ThisPluginAudioProcessorEditor editor (processor);
        EXPECT_EQ (editor.getWidth(), 600);
        EXPECT_EQ (editor.getHeight(), 514);
        EXPECT_TRUE (editor.isResizable());

        editor.setSize (500, 428);
        EXPECT_FLOAT_EQ (editor.uiScale, 1.25f);
        EXPECT_EQ (editor.wrapper.getBounds(), R (0, 0, 400, 343));
        editor.timerCallback();
        EXPECT_EQ (editor.wrapper.getTransform(), juce::AffineTransform::scale (1.25f));
        EXPECT_EQ (editor.wrapper.getBoundsInParent(), R (0, 0, 500, 429));

        auto* constrainer = editor.getConstrainer();
        ASSERT_NE (constrainer, nullptr);
        EXPECT_NEAR (constrainer->getFixedAspectRatio(), 400.0 / 343.0, 1e-12);
        editor.setBoundsConstrained (R (0, 0, 60, 50));
        EXPECT_GE (editor.getWidth(), 200);
        EXPECT_GE (editor.getHeight(), 171);
    }

    // Closing stored the last scale; the next editor opens with it.
    settings.set ("uiScale", 1.25);
    ThisPluginAudioProcessorEditor reopened (processor);
    EXPECT_EQ (reopened.getWidth(), 500);
    EXPECT_EQ (reopened.getHeight(), 428);
}

TEST_F (EditorTest, ClosingWritesTheScaleAndReopeningRestoresIt)
{
    {
        ThisPluginAudioProcessorEditor editor (processor);
        editor.setSize (600, 514);
    }
    EXPECT_DOUBLE_EQ ((double) settings.get ("uiScale"), 1.5);

    ThisPluginAudioProcessorEditor editor (processor);
    EXPECT_EQ (editor.getWidth(), 600);
}

TEST_F (EditorTest, UnusableStoredScalesFallBackOrAreLimited)
{
    const std::pair<juce::var, float> cases[] = {
        { juce::var ("notSet"), 1.0f },
        { juce::var(), 1.0f },
        { juce::var (0.0), 1.0f },
        { juce::var (-2.0), 1.0f },
        { juce::var (std::nan ("")), 1.0f },
        { juce::var (std::numeric_limits<double>::infinity()), 1.0f },
        { juce::var (0.8), 0.8f },
        { juce::var (2), 2.0f },
        { juce::var (100.0), 4.0f },
    };
    for (const auto& [stored, scale] : cases)
        EXPECT_FLOAT_EQ (ThisPluginAudioProcessorEditor::scaleFromStored (stored), scale) << stored.toString();

    settings.initialise();
    settings.set ("uiScale", 1000.0);
    ThisPluginAudioProcessorEditor editor (processor);
    EXPECT_EQ (editor.getWidth(), 1600);
    EXPECT_EQ (editor.getHeight(), 1372);
}

TEST_F (EditorTest, EditorOpenFlagCoversExactlyTheEditorsLife)
{
    EXPECT_FALSE (processor.isEditorOpen());
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (dynamic_cast<ThisPluginAudioProcessorEditor*> (editor.get()), nullptr);
        EXPECT_TRUE (processor.isEditorOpen());
        processor.editorBeingDeleted (editor.get());
    }
    EXPECT_FALSE (processor.isEditorOpen());
    EXPECT_TRUE (juce::File (settings.getFilePath()).existsAsFile());
}

TEST_F (EditorTest, PowerButtonOffGivesEveryDisplayItsInactiveLookWithinOneTick)
{
    ThisPluginAudioProcessorEditor editor (processor);
    auto& w = editor.wrapper;
    auto& undo = processor.getUndoManager();
    undo.clearUndoHistory();

    auto& power = w.header.headerBar.powerButton;
    power.setToggleState (false, juce::sendNotificationSync); // what a click does, synchronously
    processor.getValueTreeState().copyState();
    ASSERT_EQ (test::getParameter (processor, "active"), 0.0f);

    const auto tick = [&w] {
        w.control.timerCallback();
        w.scope.timerCallback();
        w.levelMeter.timerCallback();
    };
    tick();
    for (auto& dial : w.control.dials)
        EXPECT_FALSE (dial.isActive);
    EXPECT_FALSE (w.scope.phaseScope.isActive);
    EXPECT_FALSE (w.scope.waveScope.showWaveform);
    EXPECT_FALSE (w.scope.spectroScope.showSpectrum);
    EXPECT_FALSE (w.levelMeter.meters[0].showBars);
    EXPECT_FALSE (w.levelMeter.meters[1].showBars);
    EXPECT_FALSE (w.levelMeter.peakLabel.showValue);

    ASSERT_TRUE (undo.canUndo());
    w.header.headerBar.undoRedo.back.onClick();
    EXPECT_EQ (test::getParameter (processor, "active"), 1.0f);
    tick();
    for (auto& dial : w.control.dials)
        EXPECT_TRUE (dial.isActive);
    EXPECT_TRUE (w.scope.phaseScope.isActive);
    EXPECT_TRUE (w.levelMeter.peakLabel.showValue);
}

TEST_F (EditorTest, HoveringAControlPutsItsHintInTheFooter)
{
    ThisPluginAudioProcessorEditor editor (processor);
    auto& w = editor.wrapper;
    auto& hb = w.header.headerBar;

    const std::pair<juce::Component*, const char*> cases[] = {
        { &hb.powerButton, "Enable/disable this device." },
        { &hb.undoRedo.back, "Undo" },
        { &hb.undoRedo.forward, "Redo" },
        { &hb.menu, "Open the menu." },
        { &w.scope.waveScope, "Display the waveform." },
        { &w.scope.phaseScope, "Display the phase response and spectrum." },
        { &w.levelMeter.meters[0], "Display the output level." },
        { &w.levelMeter.meters[1], "Display the output level." },
        { &w.levelMeter.peakLabel, "Display the output peak level." },
        { &w.control.dials[0], "Set the number of stages of the all-pass filter chain." },
        { &w.control.dials[1], "Set the frequency of the all-pass filters." },
        { &w.control.dials[2], "Set the slope of the phase response of the all-pass filters." },
        { &w.control.dials[3], "Set the output volume." },
    };

    for (const auto& [control, text] : cases)
    {
        hover (*control);
        EXPECT_EQ (w.footer.hintBox.hints->getText(), text);

        // What the footer shows: the hint drawn in grey A0 from x = 7.
        const auto image = test::render (w.footer);
        EXPECT_GT (test::countPixels (image, R (7, 2, 200, 19), [] (juce::Colour c) { return test::isNearRgb (c, juce::Colour (0xffa0a0a0), 40) && c.getBrightness() > 0.3f; }), 10) << text;

        leave (*control);
        EXPECT_EQ (w.footer.hintBox.hints->getText(), "");
    }

    const auto empty = test::render (w.footer);
    EXPECT_EQ (test::countPixels (empty, R (0, 0, 400, 23), [] (juce::Colour c) { return c != juce::Colour (0xff232323); }), 0);
}

TEST_F (EditorTest, MenuOpensTheConfiguredPageAndResetsTheBox)
{
    auto& opener = th::HeaderMenu::urlOpener();
    const auto original = opener;
    juce::StringArray opened;
    opener = [&opened] (const juce::URL& url) { opened.add (url.toString (false)); };

    {
        ThisPluginAudioProcessorEditor editor (processor);
        auto& menu = editor.wrapper.header.headerBar.menu;
        for (const int id : { 2, 1, 2 })
        {
            menu.setSelectedId (id, juce::sendNotificationSync);
            EXPECT_EQ (menu.getSelectedId(), 0);
        }
    }
    opener = original;

    EXPECT_EQ (opened, juce::StringArray (VEERLINE_CONTACT_URL, VEERLINE_HOME_URL, VEERLINE_CONTACT_URL));
}

// The suggestion from the menu: its items follow what it does, and the footer shows its status
// whenever the mouse is over no control, or over the menu that started it.
TEST_F (EditorTest, MenuListensForHeadroomAndShowsItInTheFooter)
{
    ThisPluginAudioProcessorEditor editor (processor);
    auto& w = editor.wrapper;
    auto& menu = w.header.headerBar.menu;
    const auto& listener = processor.getHeadroomListener();
    const auto footer = [&] { return w.footer.hintBox.hints->getText(); };

    EXPECT_EQ (menu.getItemText (menu.indexOfItemId (th::HeaderMenu::suggest)), "Listen and Suggest Headroom");
    EXPECT_FALSE (menu.isItemEnabled (th::HeaderMenu::cancelSuggestion));

    menu.setSelectedId (th::HeaderMenu::suggest, juce::sendNotificationSync);
    editor.timerCallback();
    EXPECT_EQ (listener.getState(), th::HeadroomListener::State::listening);
    EXPECT_EQ (menu.getSelectedId(), 0);
    EXPECT_EQ (menu.getItemText (menu.indexOfItemId (th::HeaderMenu::suggest)), "Suggest From What Was Heard");
    EXPECT_TRUE (menu.isItemEnabled (th::HeaderMenu::cancelSuggestion));
    EXPECT_EQ (footer(), "Listening for headroom: waiting for audio");
    hover (menu);
    EXPECT_EQ (footer(), "Listening for headroom: waiting for audio");
    leave (menu);
    hover (w.control.dials[1]);
    EXPECT_EQ (footer(), "Set the frequency of the all-pass filters.");
    leave (w.control.dials[1]);

    menu.setSelectedId (th::HeaderMenu::cancelSuggestion, juce::sendNotificationSync);
    editor.timerCallback();
    EXPECT_EQ (listener.getState(), th::HeadroomListener::State::idle);
    EXPECT_EQ (footer(), "Cancelled; nothing changed.");
    EXPECT_FALSE (menu.isItemEnabled (th::HeaderMenu::cancelSuggestion));
}

// "Align To" lists the other instances by their track's name or number, can be chosen only when there
// is one and no alignment runs, and shows the alignment in the footer; "Cancel Alignment" ends it.
TEST_F (EditorTest, MenuAlignsToAnotherInstanceAndShowsItInTheFooter)
{
    ThisPluginAudioProcessorEditor editor (processor);
    auto& menu = editor.wrapper.header.headerBar.menu;
    const auto footer = [&] { return editor.wrapper.footer.hintBox.hints->getText(); };
    const auto alignTo = [&]() -> const juce::PopupMenu::Item* {
        for (juce::PopupMenu::MenuItemIterator it (*menu.getRootMenu()); it.next();)
            if (it.getItem().text == "Align To")
                return &it.getItem();
        return nullptr;
    };

    menu.refresh();
    ASSERT_NE (alignTo(), nullptr);
    EXPECT_FALSE (alignTo()->isEnabled) << "no other instance";
    EXPECT_FALSE (menu.isItemEnabled (th::HeaderMenu::cancelAlignment));

    auto amp = std::make_unique<ThisPluginAudioProcessor>();
    ThisPluginAudioProcessor other;
    amp->updateTrackProperties ({ juce::String ("Bass Amp"), {} });
    menu.refresh();
    ASSERT_TRUE (alignTo()->isEnabled);
    juce::StringArray names;
    for (juce::PopupMenu::MenuItemIterator it (*alignTo()->subMenu); it.next();)
        names.add (it.getItem().text);
    EXPECT_EQ (names, juce::StringArray ("Bass Amp", "Veerline " + juce::String (other.getInstanceId())));

    menu.setSelectedId (th::HeaderMenu::firstPeer + amp->getInstanceId(), juce::sendNotificationSync);
    editor.timerCallback();
    EXPECT_EQ (processor.getAlignListener().getState(), th::AlignListener::State::listening);
    EXPECT_EQ (footer(), "Listening beside Bass Amp: waiting for audio on both tracks");
    EXPECT_FALSE (alignTo()->isEnabled);
    EXPECT_TRUE (menu.isItemEnabled (th::HeaderMenu::cancelAlignment));

    menu.setSelectedId (th::HeaderMenu::cancelAlignment, juce::sendNotificationSync);
    editor.timerCallback();
    EXPECT_EQ (processor.getAlignListener().getState(), th::AlignListener::State::idle);
    EXPECT_EQ (footer(), "Cancelled; nothing changed.");

    // Gone instances leave the list.
    amp.reset();
    menu.refresh();
    names.clear();
    for (juce::PopupMenu::MenuItemIterator it (*alignTo()->subMenu); it.next();)
        names.add (it.getItem().text);
    EXPECT_EQ (names, juce::StringArray ("Veerline " + juce::String (other.getInstanceId())));
}

TEST_F (EditorTest, RendersTheWholeEditorWithItsTitle)
{
    ThisPluginAudioProcessorEditor editor (processor);
    const auto image = test::render (editor);
    EXPECT_EQ (image.getPixelAt (200, 28), juce::Colour (0xff232323)); // header
    EXPECT_EQ (image.getPixelAt (2, 100), juce::Colour (0xff141414));  // scope section margin
    EXPECT_EQ (image.getPixelAt (2, 240), juce::Colour (0xff323232));  // control section
    // "VEERLINE" in 0xFFDCDCDC from x = 26 in the header.
    EXPECT_GT (test::countPixels (image, R (26, 0, 100, 30), [] (juce::Colour c) { return test::isNear (c, juce::Colour (0xffdcdcdc), 12); }), 20);
}

} // namespace
