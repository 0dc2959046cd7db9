#pragma once

#include "widgets/HoverHint.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace my
{

// A toggle button (every click flips its state) with a hover flag, a hint key and an optional
// link to a boolean parameter.
class ButtonBase : public th::HoverHint<juce::TextButton>
{
public:
    ButtonBase();

    // Links the button to the parameter with that ID (clicks become undoable changes in the tree's
    // undo manager); an unknown ID leaves it unlinked.
    void attach (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    bool isHovered = false;
    std::unique_ptr<juce::ButtonParameterAttachment> attachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonBase)
};

} // namespace my
