#include "widgets/ButtonUndoRedo.h"

#include "widgets/HeaderIcons.h"

namespace qrv
{

ButtonBack::ButtonBack()
{
    setIcon (HeaderIcons::arrowBack());
    setComponentID ("undo");
}

ButtonForward::ButtonForward()
{
    setIcon (HeaderIcons::arrowForward());
    setComponentID ("redo");
}

ButtonUndoRedo::ButtonUndoRedo()
{
    addAndMakeVisible (back);
    addAndMakeVisible (forward);
}

void ButtonUndoRedo::resized()
{
    const auto b = static_cast<int> (static_cast<float> (getWidth() - 1) * 0.5f);
    back.setBounds (0, 0, b, getHeight());
    forward.setBounds (b + 1, 0, b, getHeight());
}

void ButtonUndoRedo::setHints (th::HintModel* model)
{
    back.hints = model;
    forward.hints = model;
}

} // namespace qrv
