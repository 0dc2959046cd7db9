#include "displays/SpectroScope.h"

#include "analysis/SpectrumAnalyser.h"
#include "widgets/Fonts.h"
#include "widgets/Palette.h"

#include <algorithm>
#include <cmath>

namespace my
{

namespace
{
constexpr std::array<float, SpectroScope::numLines> lineFrequencies {
    30.0f, 40.0f, 50.0f, 60.0f, 70.0f, 80.0f, 90.0f,
    100.0f,
    200.0f, 300.0f, 400.0f, 500.0f, 600.0f, 700.0f, 800.0f, 900.0f,
    1000.0f,
    2000.0f, 3000.0f, 4000.0f, 5000.0f, 6000.0f, 7000.0f, 8000.0f, 9000.0f,
    10000.0f,
    20000.0f
};

constexpr int32_t line100Hz = 7, line1kHz = 16, line10kHz = 25;
constexpr float silentDb = -200.0f;
constexpr int32_t numDbLabels = 29;
} // namespace

SpectroScope::SpectroScope (SpectrumAnalyser* analyser)
    : spectrumAnalyser (analyser),
      font (fontArial().withHeight (11.0f)),
      magnitudes (1, SpectrumAnalyser::maxFftSize),
      smoothed ((size_t) minHistory, 0.0f),
      peaks ((size_t) minHistory, 0.0f)
{
    colours.set (0, palette::grey14);
    colours.set (1, palette::grey50);
    colours.set (2, palette::grey50);
    colours.set (3, palette::grey37);
    colours.set (4, palette::red);
    colours.set (5, palette::blue.withAlpha ((juce::uint8) 0x80));
    colours.set (6, palette::blue);
    colours.set (7, palette::grey50);

    for (int32_t line = 0; line < numLines; ++line)
        lineKinds[(size_t) line] = (line == line100Hz || line == line1kHz || line == line10kHz) ? 2 : 1;

    reset();
}

float SpectroScope::lineFrequency (int32_t line) noexcept
{
    return lineFrequencies[(size_t) juce::jlimit (0, numLines - 1, line)];
}

float SpectroScope::lineFraction (int32_t line) noexcept
{
    return std::log10 (lineFrequency (line) / 20.0f) / std::log10 (1100.0f);
}

void SpectroScope::setFftOrder (int32_t order)
{
    // The analyser has transforms for these orders only; a display out of step with it would
    // misread every bin.
    if (order < SpectrumAnalyser::minOrder || order > SpectrumAnalyser::maxOrder)
        return;

    if (order != fftOrder)
    {
        fftOrder = order;
        fftSize = 1 << order;
        numBins = fftSize / 2;
        reset();
    }

    if (spectrumAnalyser != nullptr)
        spectrumAnalyser->setOrder (order);
}

void SpectroScope::reset()
{
    magnitudes.clear();
    std::fill (smoothed.begin(), smoothed.end(), 0.0f);
    std::fill (peaks.begin(), peaks.end(), 0.0f);
}

void SpectroScope::setSampleRate (double newSampleRate) noexcept
{
    if (newSampleRate > 0.0)
    {
        sampleRate = (float) newSampleRate;
        nyquist = sampleRate / 2.0f;
    }
}

void SpectroScope::setMinDb (float newMinDb) noexcept
{
    minDb = newMinDb;
    gridValid = false;
}

void SpectroScope::resized()
{
    gridValid = false;
}

void SpectroScope::updateGridStep (int height) noexcept
{
    const auto span = std::abs (minDb);
    if (height <= 0 || ! (span > 0.0f))
        return;

    // The smallest multiple of 6 dB whose lines are at least 16 px apart.
    const auto step = 16.0f / ((float) height * 6.0f / span) + 1.0f;
    gridStep = step < 1000.0f ? (int32_t) step : 1000;
}

void SpectroScope::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto w = (float) width;

    if (spectrumAnalyser != nullptr)
        spectrumAnalyser->copySpectrum (magnitudes.getWritePointer (0), magnitudes.getNumSamples());

    border = showBorder ? 1.0f : 0.0f;
    innerWidth = w - 2.0f * border;
    innerHeight = (float) height - 2.0f * border;

    if (showBackground)
    {
        g.setColour (colours.get (0));
        g.fillRect (getLocalBounds());
    }

    // Worked out before the grid, so that lines and labels agree from the first paint on.
    updateGridStep (height);

    if (showHorizontalGrid || showVerticalGrid)
    {
        if (! gridValid || ! juce::exactlyEqual (gridMinDb, minDb) || gridBuiltStep != gridStep)
            rebuildGrid();

        if (showBorder)
        {
            g.setColour (colours.get (3));
            g.strokePath (borderPath, juce::PathStrokeType (1.0f));
        }

        if (showHorizontalGrid)
        {
            g.setColour (colours.get (1));
            g.strokePath (horizontalGridPath, juce::PathStrokeType (1.0f));
        }

        if (showVerticalGrid)
        {
            g.setColour (colours.get (3));
            g.strokePath (minorGridPath, juce::PathStrokeType (1.0f));
            g.setColour (colours.get (2));
            g.strokePath (majorGridPath, juce::PathStrokeType (1.0f));
        }
    }

    g.setColour (colours.get (7));
    g.setFont (font);

    if (showFrequencyLabels)
    {
        const std::array<std::pair<int32_t, const char*>, 3> labels { { { line100Hz, "100" }, { line1kHz, "1k" }, { line10kHz, "10k" } } };
        for (const auto& [line, text] : labels)
            g.drawText (text, (int) (innerWidth * lineFraction (line) + border + 3.0f), 0, 30, 15,
                        juce::Justification::centredLeft, true);
    }

    if (showDbLabels && showVerticalGrid)
        drawDbLabels (g);

    drawSpectrum (g);
}

void SpectroScope::rebuildGrid()
{
    borderPath.clear();
    horizontalGridPath.clear();
    majorGridPath.clear();
    minorGridPath.clear();

    borderPath.addRectangle (border, border, innerWidth + border, innerHeight + border);

    const auto span = std::abs (minDb);
    const auto unit = 6.0f * (float) gridStep;
    if (span > 0.0f && gridStep > 0)
    {
        const auto numLinesDb = (int) ((span - 0.1f) / unit);
        for (int i = 1; i <= numLinesDb; ++i)
        {
            const auto y = (float) i * unit * innerHeight / span + border;
            horizontalGridPath.startNewSubPath (border + 25.0f, y);
            horizontalGridPath.lineTo (innerWidth + border, y);
        }
    }

    for (int32_t line = 0; line < numLines; ++line)
    {
        const auto kind = lineKinds[(size_t) line];
        auto* path = kind == 1 ? &minorGridPath : kind == 2 ? &majorGridPath
                                                            : nullptr;
        if (path == nullptr)
            continue;

        const auto x = innerWidth * lineFraction (line) + border;
        path->startNewSubPath (x, border);
        path->lineTo (x, innerHeight + border);
    }

    gridMinDb = minDb;
    gridBuiltStep = gridStep;
    gridValid = true;
}

void SpectroScope::drawDbLabels (juce::Graphics& g)
{
    // Seven or more units apart would leave a lone label or none; then none is drawn.
    if (gridStep < 1 || gridStep > 6)
        return;

    const auto span = std::abs (minDb);
    if (! (span > 0.0f))
        return;

    for (int32_t k = 1; k <= numDbLabels; ++k)
    {
        if (k % gridStep != 0)
            continue;

        const auto y = (int) (innerHeight * 6.0f * (float) k / span + border - 7.0f);
        g.drawText ("-" + juce::String (6 * k), 0, y, 23, 15, juce::Justification::centredRight, true);
    }
}

void SpectroScope::drawSpectrum (juce::Graphics& g)
{
    if (! showSpectrum)
    {
        reset();
        return;
    }

    const auto width = getWidth();
    numPoints = width;
    if (width <= 0 || numBins <= 0)
        return;

    if ((size_t) width > smoothed.size())
    {
        smoothed.resize ((size_t) width, 0.0f);
        peaks.resize ((size_t) width, 0.0f);
    }

    const auto w = (float) width;
    const auto decades = std::log10 (maxHz / minHz);
    const auto binWidth = nyquist / (float) numBins;
    const auto* bins = magnitudes.getReadPointer (0);

    // Nothing above Nyquist is ever in the spectrum; the upper half of the transform mirrors.
    const auto lastBin = juce::jmin (numBins, magnitudes.getNumSamples()) - 1;

    const auto toDb = [this] (float v) { return v > 0.0f ? 20.0f * std::log10 (v / (float) numBins) : silentDb; };
    const auto toY = [this] (float db) { return (1.0f - (db - minDb) / (0.0f - minDb)) * innerHeight + border; };

    juce::Path smoothedPath, peakPath;
    bool started = false;

    for (int i = 0; i < width; ++i)
    {
        const auto fLo = minHz * std::pow (10.0f, (float) i * decades / w);
        const auto fHi = minHz * std::pow (10.0f, (float) (i + 1) * decades / w);
        const auto kLo = (int) (fLo / binWidth + 1.0f);
        const auto kHi = juce::jmin ((int) (fHi / binWidth), lastBin);
        auto& s = smoothed[(size_t) i];
        auto& p = peaks[(size_t) i];

        // Narrower than a bin: no point here, the curve runs straight across.
        const bool hasPoint = i == 0 ? kLo - 1 <= lastBin : kHi >= kLo;
        if (hasPoint)
        {
            auto m = 0.0f;
            if (i == 0)
                m = bins[kLo - 1];
            else
                for (int k = kLo; k <= kHi; ++k)
                    m = juce::jmax (m, bins[k]);

            p = juce::jmax (p, m);
            s = m > decay * s ? m : decay * s;

            const auto x = width > 1 ? (float) i / (float) (numPoints - 1) * innerWidth + border : border;
            const juce::Point<float> smoothedPoint (x, toY (toDb (s)));
            const juce::Point<float> peakPoint (x, toY (toDb (p)));

            if (! started)
            {
                smoothedPath.startNewSubPath (smoothedPoint);
                peakPath.startNewSubPath (peakPoint);
                started = true;
            }
            else
            {
                smoothedPath.lineTo (smoothedPoint);
                peakPath.lineTo (peakPoint);
            }
        }

        p = juce::jmax (p, s);
    }

    if (showPeakLine)
    {
        g.setColour (colours.get (6));
        g.strokePath (peakPath, juce::PathStrokeType (1.0f));
    }
    else
    {
        std::fill (peaks.begin(), peaks.end(), 0.0f);
    }

    if (showSpectrumLine)
    {
        g.setColour (colours.get (4));
        g.strokePath (smoothedPath, juce::PathStrokeType (1.1f));
    }

    if (fillSpectrum && started)
    {
        auto area = smoothedPath;
        area.lineTo (w, (float) getHeight());
        area.lineTo (0.0f, (float) getHeight());
        area.closeSubPath();
        g.setColour (colours.get (5));
        g.fillPath (area);
    }
}

} // namespace my
