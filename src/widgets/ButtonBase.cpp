#include "widgets/ButtonBase.h"

namespace my
{

ButtonBase::ButtonBase()
{
    setClickingTogglesState (true);
}

void ButtonBase::attach (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId)
{
    attachment.reset();

    if (auto* parameter = tree.getParameter (parameterId))
        attachment = std::make_unique<juce::ButtonParameterAttachment> (*parameter, *this, tree.undoManager);
}

void ButtonBase::mouseEnter (const juce::MouseEvent& e)
{
    isHovered = true;
    HoverHint::mouseEnter (e);
}

void ButtonBase::mouseExit (const juce::MouseEvent& e)
{
    isHovered = false;
    HoverHint::mouseExit (e);
}

} // namespace my
