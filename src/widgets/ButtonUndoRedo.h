#pragma once

#include "widgets/HeaderButtonBase.h"

namespace qrv
{

// The undo and redo buttons side by side as one control, one pixel apart.
class ButtonUndoRedo : public juce::Component
{
public:
    ButtonUndoRedo();

    void resized() override;
    void setHints (th::HintModel* model);

    ButtonBack back;
    ButtonForward forward;
};

} // namespace qrv
