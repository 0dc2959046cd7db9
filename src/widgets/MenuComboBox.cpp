#include "widgets/MenuComboBox.h"

#include "widgets/HeaderIcons.h"
#include "widgets/Palette.h"

namespace qrv
{

MenuComboBox::MenuComboBox()
    : HoverHint (juce::String())
{
    setLookAndFeel (&lookAndFeel);
    icon = HeaderIcons::menu();
    colours.set (0, palette::grey23);
    colours.set (1, palette::greyA0);
}

MenuComboBox::~MenuComboBox()
{
    setLookAndFeel (nullptr);
}

void MenuComboBox::mouseEnter (const juce::MouseEvent& e)
{
    isHovered = true;
    HoverHint::mouseEnter (e);
    repaint();
}

void MenuComboBox::mouseExit (const juce::MouseEvent& e)
{
    isHovered = false;
    HoverHint::mouseExit (e);
    repaint();
}

void MenuComboBox::paint (juce::Graphics& g)
{
    juce::Path face;
    face.addRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
    g.setColour (colours.get (0));
    g.fillPath (face);

    if (isHovered)
    {
        g.setColour (palette::white.withAlpha (0.1f));
        g.fillPath (face);
    }

    // Fitted once for good; later paints apply the identity.
    icon.applyTransform (icon.getTransformToScaleToFit (juce::Rectangle<float> (4.0f, 4.0f, 12.0f, 12.0f), true,
                                                        juce::Justification::centred));
    g.setColour (colours.get (1));
    g.fillPath (icon);
}

} // namespace qrv
