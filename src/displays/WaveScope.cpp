#include "displays/WaveScope.h"

#include "analysis/WaveformCapture.h"
#include "widgets/Palette.h"

namespace th
{

WaveScope::WaveScope (my::WaveformCapture* capture)
    : waveformCapture (capture)
{
    colours.set (0, palette::grey14);
    colours.set (1, palette::grey50);
    colours.set (2, palette::grey37);
    colours.set (3, palette::blue);
    colours.set (4, palette::blue);

    // Sized once, so a paint before the first snapshot draws silence and a copy never allocates.
    buffer.setSize (2, my::WaveformCapture::ringSize);
    buffer.clear();
}

void WaveScope::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // While the audio thread refreshes the snapshot the previous copy is drawn again.
    if (waveformCapture != nullptr)
        waveformCapture->copySnapshot (buffer);

    juce::Path maxPath, minPath;
    buildPaths (maxPath, minPath, 1.2f, {}, w, h, fillWaveform);

    if (showBackground)
    {
        g.setColour (colours.get (0));
        g.fillRect (getLocalBounds());
    }

    if (showBorder)
    {
        g.setColour (colours.get (2));
        g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, w, h), 1.0f);
    }

    if (showGrid)
    {
        g.setColour (colours.get (2));
        g.drawLine (0.0f, h / 12.0f, w, h / 12.0f, 1.0f);
        g.drawLine (0.0f, 11.0f * h / 12.0f, w, 11.0f * h / 12.0f, 1.0f);
        g.setColour (colours.get (1));
        g.drawLine (0.0f, h / 2.0f, w, h / 2.0f, 1.0f);
    }

    if (showWaveform)
    {
        if (fillWaveform)
        {
            g.setColour (colours.get (4));
            g.fillPath (maxPath);
            g.fillPath (minPath);
        }
        else
        {
            const juce::PathStrokeType stroke (1.25f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
            g.setColour (colours.get (3));
            g.strokePath (maxPath, stroke);
            g.strokePath (minPath, stroke);
        }
    }
}

void WaveScope::buildPaths (juce::Path& maxPath, juce::Path& minPath, float range, juce::Point<float> origin,
                            float width, float height, bool close) const
{
    if (waveformCapture == nullptr)
        return;

    const auto numPoints = my::WaveformCapture::numPoints;
    constexpr auto ringSize = my::WaveformCapture::ringSize;
    const auto wrap = [] (int index) { return index >= ringSize ? index - ringSize : index; };
    const auto y = [range, height, origin] (float v) { return (range - v) / range * (height / 2.0f) + origin.y; };

    // Three points past the newest is the oldest one the audio thread is not about to overwrite.
    const auto start = wrap (waveformCapture->getWriteIndex() + 3);
    const auto* maxima = buffer.getReadPointer (0);
    const auto* minima = buffer.getReadPointer (1);

    maxPath.startNewSubPath (origin.x, y (maxima[start]));
    minPath.startNewSubPath (origin.x, y (minima[start]));

    for (int i = 1; i < numPoints; ++i)
    {
        const auto k = wrap (start + i);
        const auto x = width / (float) numPoints * (float) i + origin.x;
        maxPath.lineTo (x, y (maxima[k]));
        minPath.lineTo (x, y (minima[k]));
    }

    if (close)
    {
        for (auto* path : { &maxPath, &minPath })
        {
            path->lineTo (origin.x + width, origin.y + height / 2.0f);
            path->lineTo (origin.x, origin.y + height / 2.0f);
            path->closeSubPath();
        }
    }
}

} // namespace th
