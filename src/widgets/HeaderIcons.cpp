#include "widgets/HeaderIcons.h"

#include <initializer_list>

namespace HeaderIcons
{

namespace
{
juce::Path polygon (std::initializer_list<juce::Point<float>> points)
{
    juce::Path path;
    auto first = true;

    for (const auto& p : points)
    {
        if (first)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
        first = false;
    }

    path.closeSubPath();
    return path;
}
} // namespace

juce::Path arrowBack()
{
    return polygon ({ { 20.0f, 11.0f }, { 7.83f, 11.0f }, { 13.42f, 5.41f }, { 12.0f, 4.0f }, { 4.0f, 12.0f }, { 12.0f, 20.0f }, { 13.41f, 18.59f }, { 7.83f, 13.0f }, { 20.0f, 13.0f } });
}

juce::Path arrowForward()
{
    return polygon ({ { 12.0f, 4.0f }, { 10.59f, 5.41f }, { 16.17f, 11.0f }, { 4.0f, 11.0f }, { 4.0f, 13.0f }, { 16.17f, 13.0f }, { 10.59f, 18.59f }, { 12.0f, 20.0f }, { 20.0f, 12.0f } });
}

juce::Path power()
{
    juce::Path path;
    path.addRectangle (11.0f, 3.0f, 2.0f, 10.0f);

    // Ring about (12, 12), open at the top about 40 degrees either side of vertical.
    const auto gap = juce::degreesToRadians (40.0f);
    const auto full = juce::MathConstants<float>::twoPi;
    path.addCentredArc (12.0f, 12.0f, 9.0f, 9.0f, 0.0f, gap, full - gap, true);
    path.addCentredArc (12.0f, 12.0f, 7.0f, 7.0f, 0.0f, full - gap, gap, false);
    path.closeSubPath();
    return path;
}

juce::Path menu()
{
    juce::Path path;
    for (const auto top : { -720.0f, -520.0f, -320.0f })
        path.addRectangle (120.0f, top, 720.0f, 80.0f);
    return path;
}

} // namespace HeaderIcons
