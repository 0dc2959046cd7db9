#pragma once

#include "widgets/HeaderButtonBase.h"

namespace qrv
{

class ButtonBack : public HeaderButtonMomentaryBase
{
public:
    ButtonBack();
};

class ButtonForward : public HeaderButtonMomentaryBase
{
public:
    ButtonForward();
};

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
