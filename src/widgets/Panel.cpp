#include "widgets/Panel.h"

#include "widgets/Palette.h"

#include <array>

namespace my
{

namespace
{
// Square corners per style, in the order top-right, bottom-right, bottom-left, top-left.
std::array<bool, 4> squareCorners (int style)
{
    switch (style)
    {
        case 1: return { true, true, true, true };
        case 2: return { false, true, true, false };
        case 3: return { false, false, true, true };
        case 4: return { true, false, false, true };
        case 5: return { true, true, false, false };
        case 7: return { false, true, true, true };
        case 8: return { true, false, true, true };
        case 9: return { true, true, false, true };
        case 10: return { true, true, true, false };
        default: return { false, false, false, false };
    }
}
} // namespace

Panel::Panel()
{
    colours.set (0, juce::Colour (0xff000000));
    colours.set (1, juce::Colour (0xff000000));
}

void Panel::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto b = borderThickness;
    const auto r = cornerSize;

    juce::Path outer;
    outer.addRoundedRectangle (0.0f, 0.0f, w, h, r, r, true, true, true, true);
    g.setColour (colours.get (1));
    g.fillPath (outer);

    const std::array<juce::Rectangle<float>, 4> outerQuadrants {
        juce::Rectangle<float> (w / 2, 0.0f, w / 2, h / 2),
        juce::Rectangle<float> (w / 2, h / 2, w / 2, h / 2),
        juce::Rectangle<float> (0.0f, h / 2, w / 2, h / 2),
        juce::Rectangle<float> (0.0f, 0.0f, w / 2, h / 2)
    };

    const auto wi = w - 2 * b;
    const auto hi = h - 2 * b;

    juce::Path inner;
    inner.addRoundedRectangle (b, b, wi, hi, r, r, true, true, true, true);
    g.setColour (colours.get (0));
    g.fillPath (inner);

    // Upper and lower halves overlap by two pixels so no seam shows across the middle.
    const std::array<juce::Rectangle<float>, 4> innerQuadrants {
        juce::Rectangle<float> (w / 2, b, wi / 2, hi / 2 + 1),
        juce::Rectangle<float> (w / 2, h / 2 - 1, wi / 2, hi / 2 + 1),
        juce::Rectangle<float> (b, h / 2 - 1, wi / 2, hi / 2 + 1),
        juce::Rectangle<float> (b, b, wi / 2, hi / 2 + 1)
    };

    // Each set of squared quadrants is filled as one shape, so that quadrants meeting inside a
    // pixel (a 1-pixel divider) add up to full coverage instead of blending twice.
    const auto square = squareCorners (cornerStyle);
    juce::RectangleList<float> outerSquares, innerSquares;

    for (size_t i = 0; i < square.size(); ++i)
    {
        if (square[i])
        {
            outerSquares.add (outerQuadrants[i]);
            innerSquares.add (innerQuadrants[i]);
        }
    }

    g.setColour (colours.get (1));
    g.fillRectList (outerSquares);
    g.setColour (colours.get (0));
    g.fillRectList (innerSquares);
}

} // namespace my

namespace qrv
{

PanelBorder::PanelBorder()
{
    colours.set (1, palette::grey23);
    colours.set (0, palette::grey23);
}

} // namespace qrv
