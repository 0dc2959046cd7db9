#include "widgets/HintModel.h"

#include <gtest/gtest.h>

TEST (HintModel, LooksUpTheTextOfTheControlUnderTheMouse)
{
    struct Case
    {
        const char* key;
        const char* text;
    };
    const Case cases[] {
        { "active", "Enable/disable this device." },
        { "undo", "Undo" },
        { "redo", "Redo" },
        { "menu", "Open the menu." },
        { "waveScope", "Display the waveform." },
        { "phaseScope", "Display the phase response and spectrum." },
        { "peakLabel", "Display the output peak level." },
        { "levelMeter", "Display the output level." },
        { "stage", "Set the number of stages of the all-pass filter chain." },
        { "freq", "Set the frequency of the all-pass filters." },
        { "slope", "Set the slope of the phase response of the all-pass filters." },
        { "output", "Set the output volume." },
        { "", "" },     // the mouse is over no control
        { "logo", "" }, // a control without hint text
        { "Freq", "" }, // keys are exact
    };

    th::HintModel model;
    EXPECT_EQ (model.texts.size(), 12u);
    EXPECT_EQ (model.getText(), "");

    for (const auto& c : cases)
    {
        model.currentKey = c.key;
        EXPECT_EQ (model.getText(), juce::String (c.text)) << "key '" << c.key << "'";
    }

    EXPECT_EQ (model.texts.count ("logo"), 0u) << "a lookup must not add entries";
}
