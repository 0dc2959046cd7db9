#pragma once

#include "widgets/HoverHint.h"
#include "widgets/ColourTable.h"
#include "widgets/MenuComboBoxLf.h"

namespace qrv
{

// A combo box drawn as an icon button with three bars; its popup list serves as a menu.
// Keys: 0 face, 1 icon.
class MenuComboBox : public th::HoverHint<juce::ComboBox>
{
public:
    MenuComboBox();
    ~MenuComboBox() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;

    MenuComboBoxLf lookAndFeel;
    ColourTable colours;
    juce::Path icon;
    bool isHovered = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuComboBox)
};

} // namespace qrv
