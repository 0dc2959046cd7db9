#include "widgets/HeaderButtonBase.h"

#include "widgets/Palette.h"

namespace qrv
{

HeaderButtonBase::HeaderButtonBase()
{
    colours.set (0, palette::grey23);
    colours.set (2, palette::grey23);
    colours.set (3, palette::greyA0);
    colours.set (5, palette::greyA0.withAlpha (0.5f));
}

void HeaderButtonBase::setIcon (const juce::Path& shape)
{
    icon = shape;
    iconBounds = { 4, 4, 12, 12 };
}

void HeaderButtonBase::mouseEnter (const juce::MouseEvent& e)
{
    ButtonBase::mouseEnter (e);
    repaint();
}

void HeaderButtonBase::mouseExit (const juce::MouseEvent& e)
{
    ButtonBase::mouseExit (e);
    repaint();
}

void HeaderButtonBase::paint (juce::Graphics& g)
{
    const auto on = getToggleState();
    const auto face = colours.get (on ? 0 : 2);
    const auto iconColour = colours.get (on ? 3 : 5);

    juce::Path facePath;
    facePath.addRoundedRectangle (getLocalBounds().toFloat(), static_cast<float> (cornerSize));
    g.setColour (face);
    g.fillPath (facePath);

    if (isHovered)
    {
        g.setColour (palette::white.withAlpha (0.1f));
        g.fillPath (facePath);
    }

    if (icon.isEmpty())
        return;

    // The stored shape is moved for good: the first paint fits it, later ones apply the identity.
    icon.applyTransform (icon.getTransformToScaleToFit (iconBounds.toFloat(), true, juce::Justification::centred));
    g.setColour (iconColour);
    g.fillPath (icon);
}

HeaderButtonMomentaryBase::HeaderButtonMomentaryBase()
{
    colours.set (3, palette::greyA0.withAlpha (0.5f));
}

} // namespace qrv
