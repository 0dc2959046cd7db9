#include "widgets/MenuComboBoxLf.h"

#include "widgets/Fonts.h"
#include "widgets/Palette.h"

namespace qrv
{

MenuComboBoxLf::MenuComboBoxLf()
    : menuFont (fontArialPoint13_5())
{
    colours.set (0, palette::grey23);
    colours.set (1, palette::grey46);
    colours.set (2, palette::greyCD.withAlpha (0.5f));
    colours.set (3, palette::greyCD);
    colours.set (4, palette::greyCD.withAlpha (0.5f));
}

void MenuComboBoxLf::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (colours.get (0));

    g.setColour (colours.get (2));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height)), 1.0f);

    g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (0.6f));
    g.drawRect (0, 0, width, height);
}

void MenuComboBoxLf::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                        bool isSeparator, bool isActive, bool isHighlighted, bool /*isTicked*/,
                                        bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                                        const juce::Drawable* icon, const juce::Colour* /*textColour*/)
{
    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        r.removeFromTop (juce::roundToInt (static_cast<float> (r.getHeight()) * 0.5f - 0.5f));
        g.setColour (colours.get (4));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    auto r = area.reduced (1);

    if (isHighlighted && isActive)
    {
        g.setColour (colours.get (1));
        g.fillRect (r);
    }

    // A disabled item is dimmed, so that an item that cannot be chosen looks so.
    g.setColour (isActive ? colours.get (3) : colours.get (3).withMultipliedAlpha (disabledTextAlpha));

    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);

    auto font = getPopupMenuFont();
    const auto maxFontHeight = static_cast<float> (r.getHeight()) / 1.3f;
    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);

    g.setFont (menuFont);

    const auto iconArea = r.removeFromLeft (juce::roundToInt (maxFontHeight)).toFloat();

    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        r.removeFromLeft (juce::roundToInt (maxFontHeight * 0.5f));
    }

    if (hasSubMenu)
    {
        const auto arrowH = 0.6f * font.getAscent();
        const auto x = static_cast<float> (r.removeFromRight (static_cast<int> (arrowH)).getX());
        const auto y = static_cast<float> (r.getCentreY());

        juce::Path arrow;
        arrow.startNewSubPath (x, y - arrowH * 0.5f);
        arrow.lineTo (x + arrowH * 0.6f, y);
        arrow.lineTo (x, y + arrowH * 0.5f);
        g.strokePath (arrow, juce::PathStrokeType (2.0f));
    }

    r.removeFromRight (3);
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        shortcutFont.setHeight (shortcutFont.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

} // namespace qrv
