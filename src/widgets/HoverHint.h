#pragma once

#include "widgets/HintModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace th
{

// Anything that shows a hint while the mouse is over it. The editor hands the model to every one
// among its children, however deep it sits.
struct HintSource
{
    HintModel* hints = nullptr;
};

// A control whose component ID is the key of its hover hint. It takes over the base's own mouse
// enter and exit, which none of our controls use: they draw their hover state themselves.
template <typename ComponentType>
class HoverHint : public ComponentType, public HintSource
{
public:
    using ComponentType::ComponentType;

    void mouseEnter (const juce::MouseEvent&) override
    {
        if (hints != nullptr)
            hints->currentKey = this->getComponentID();
    }

    void mouseExit (const juce::MouseEvent&) override
    {
        if (hints != nullptr)
            hints->currentKey = {};
    }
};

} // namespace th
