#pragma once

#include "widgets/ColourTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qrv
{

// Dark popup for the header menu. Keys: 0 background, 1 highlighted item, 2 outer frame,
// 3 item text and submenu arrow, 4 separator.
class MenuComboBoxLf : public juce::LookAndFeel_V4
{
public:
    MenuComboBoxLf();

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;

    ColourTable colours;
    juce::Font menuFont;
    static constexpr float disabledTextAlpha = 0.4f;
};

} // namespace qrv
