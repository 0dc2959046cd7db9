#include "widgets/LogoQuorvel.h"

#include "widgets/Palette.h"

namespace qrv
{

LogoQuorvel::LogoQuorvel()
    : foregroundColour (palette::grey14)
{
}

void LogoQuorvel::paint (juce::Graphics& g)
{
    const auto u = static_cast<float> (getHeight()) / 1.3f;

    juce::Path mark;
    mark.addEllipse (0.05f * u, 0.05f * u, 1.2f * u, 1.2f * u);

    // The tail of the "Q", leaving the ring towards the lower right.
    mark.startNewSubPath (0.90f * u, 1.00f * u);
    mark.lineTo (1.05f * u, 0.85f * u);
    mark.lineTo (1.35f * u, 1.15f * u);
    mark.lineTo (1.20f * u, 1.30f * u);
    mark.closeSubPath();

    // Four bars leaning right, rising from left to right on a common baseline.
    constexpr float barLeft[] { 1.70f, 2.55f, 3.40f, 4.25f };
    constexpr float barHeight[] { 0.45f, 0.70f, 0.95f, 1.15f };
    constexpr float barWidth = 0.34f;
    constexpr float lean = 0.30f;
    constexpr float baseline = 1.25f;

    for (size_t i = 0; i < std::size (barLeft); ++i)
    {
        const auto x = barLeft[i];
        const auto top = baseline - barHeight[i];
        const auto shift = lean * barHeight[i] / barHeight[std::size (barHeight) - 1];
        mark.startNewSubPath (x * u, baseline * u);
        mark.lineTo ((x + barWidth) * u, baseline * u);
        mark.lineTo ((x + barWidth + shift) * u, top * u);
        mark.lineTo ((x + shift) * u, top * u);
        mark.closeSubPath();
    }

    g.setColour (foregroundColour);
    g.fillPath (mark);

    g.setColour (backgroundColour);
    g.fillEllipse (0.35f * u, 0.35f * u, 0.6f * u, 0.6f * u);
}

} // namespace qrv
