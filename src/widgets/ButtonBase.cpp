#include "widgets/ButtonBase.h"

#include "editor/HintModel.h"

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

void ButtonBase::mouseEnter (const juce::MouseEvent&)
{
    isHovered = true;
    if (hints != nullptr)
        hints->currentKey = getComponentID();
}

void ButtonBase::mouseExit (const juce::MouseEvent&)
{
    isHovered = false;
    if (hints != nullptr)
        hints->currentKey = {};
}

} // namespace my
