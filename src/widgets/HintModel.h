#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace th
{

// Hover hints: which control the mouse is over, and the text to show for it. Controls write
// their component ID into currentKey on mouse enter and clear it on exit; the footer reads it
// when it paints.
struct HintModel
{
    HintModel();

    // The hint for the control under the mouse, or the status line when the mouse is over none.
    juce::String getText() const;

    juce::String currentKey;
    juce::String status; // what a longer job is doing, or what it found
    std::map<juce::String, juce::String> texts;
};

} // namespace th
