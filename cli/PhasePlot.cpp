#include "PhasePlot.h"

#include "displays/PhaseScope.h"
#include "dsp/ChainResponse.h"
#include "widgets/Fonts.h"
#include "widgets/Palette.h"

#include <cmath>

namespace cli
{

namespace
{
// The scope's own frequency span.
constexpr double minHz = 20.0;
constexpr double maxHz = 22000.0;

// 1, 2, 5, 10, 20, 50 … the smallest at or above `value`.
double niceCeiling (double value)
{
    if (! (value > 0.0))
        return 1.0;
    const auto decade = std::pow (10.0, std::floor (std::log10 (value)));
    for (const auto m : { 1.0, 2.0, 5.0, 10.0 })
        if (m * decade >= value * 0.999)
            return m * decade;
    return 10.0 * decade;
}

juce::String hzText (double f)
{
    return f >= 1000.0 ? juce::String (f / 1000.0) + "k" : juce::String ((int) f);
}
} // namespace

juce::Image PhasePlot::draw (FileRenderer& renderer, double sampleRate, int width, int height)
{
    // A few samples through the audio path leave the record it designed for these settings.
    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    renderer.render (silence, sampleRate);
    const auto record = renderer.getProcessor().getScopeCoefficients();
    const auto stage = renderer.getValue (th::ParameterIds::stage);
    const bool active = renderer.getValue (th::ParameterIds::active) > 0.5f;

    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (palette::grey14);

    const auto font = fontArial().withHeight (15.0f);
    const auto titleFont = fontArial().withHeight (18.0f);
    const juce::Rectangle<int> area (70, 46, width - 140, height - 46 - 50);

    const auto xFor = [&] (double f) {
        return (float) area.getX() + (float) area.getWidth() * (float) (std::log (f / minHz) / std::log (maxHz / minHz));
    };

    // Grid as in the spectrum display behind the scope: minor lines at 2…9 × each decade, major at 100, 1k, 10k.
    for (double decade = 10.0; decade <= 10000.0; decade *= 10.0)
        for (int m = 1; m <= 9; ++m)
        {
            const auto f = decade * m;
            if (f < minHz || f > maxHz)
                continue;
            g.setColour (m == 1 ? palette::grey50 : palette::grey37);
            g.drawVerticalLine ((int) xFor (f), (float) area.getY(), (float) area.getBottom());
        }
    g.setColour (palette::grey37);
    for (int i = 0; i <= 4; ++i)
        g.drawHorizontalLine (area.getY() + (int) std::lround ((area.getHeight() - 1) * i / 4.0), (float) area.getX(), (float) area.getRight());
    g.setColour (palette::grey50);
    g.drawRect (area.expanded (1));

    // Axes and labels.
    g.setFont (font);
    g.setColour (palette::greyA0);
    for (const auto f : { 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
        g.drawText (hzText (f), (int) xFor (f) - 30, area.getBottom() + 6, 60, 16, juce::Justification::centred);
    g.drawText ("frequency (Hz)", area.getX(), area.getBottom() + 26, area.getWidth(), 18, juce::Justification::centred);

    g.setColour (palette::blue);
    for (int i = 0; i <= 4; ++i)
        g.drawText (juce::String (i * 90) + juce::String (juce::CharPointer_UTF8 ("\xc2\xb0")),
                    area.getX() - 60, area.getBottom() - (int) std::lround ((area.getHeight() - 1) * i / 4.0) - 8, 52, 16,
                    juce::Justification::centredRight);

    g.setColour (palette::greyA0);
    g.setFont (titleFont);
    const auto title = "qrv Veerline  " + renderer.describe() + "  at " + juce::String (sampleRate / 1000.0, 1) + " kHz";
    g.drawText (title, area.getX(), 10, area.getWidth(), 24, juce::Justification::centredLeft);

    if (record == nullptr || ! active)
    {
        g.drawText ("bypassed: the chain passes the audio unchanged", area, juce::Justification::centred);
        return image;
    }

    // Group delay (orange, right axis), under the phase curve.
    const auto nyquist = juce::jmin (maxHz, sampleRate * 0.5);
    std::vector<std::pair<double, double>> delays;
    double maxDelay = 0.0;
    for (int i = 0; i < area.getWidth(); ++i)
    {
        const auto f = minHz * std::pow (maxHz / minHz, (double) i / area.getWidth());
        if (f >= nyquist * 0.999)
            break;
        const auto ms = 1000.0 * th::ChainResponse::groupDelay (*record, stage, f, sampleRate);
        delays.emplace_back (f, ms);
        maxDelay = juce::jmax (maxDelay, ms);
    }
    const auto delayTop = niceCeiling (maxDelay);

    juce::Path delayPath;
    for (size_t i = 0; i < delays.size(); ++i)
    {
        const auto [f, ms] = delays[i];
        const auto y = (float) area.getBottom() - 1.0f - (float) (juce::jlimit (0.0, delayTop, ms) / delayTop) * (float) (area.getHeight() - 1);
        if (i == 0)
            delayPath.startNewSubPath (xFor (f), y);
        else
            delayPath.lineTo (xFor (f), y);
    }
    g.setColour (palette::orange);
    g.strokePath (delayPath, juce::PathStrokeType (2.0f));

    g.setFont (font);
    for (int i = 0; i <= 4; ++i)
        g.drawText ((delayTop < 4.0 ? juce::String (delayTop * i / 4.0, 2) : delayTop < 400.0 ? juce::String (delayTop * i / 4.0, 1)
                                                                                              : juce::String (juce::roundToInt (delayTop * i / 4.0)))
                        + " ms",
                    area.getRight() + 6, area.getBottom() - (int) std::lround ((area.getHeight() - 1) * i / 4.0) - 8, 64, 16,
                    juce::Justification::centredLeft);

    // The phase curve, drawn by the plug-in's own scope component at this size.
    th::PhaseScope scope;
    scope.setSampleRate (sampleRate);
    scope.setCoefficients (record, stage);
    scope.setBounds (area);
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (area);
        g.setOrigin (area.getPosition());
        scope.paint (g);
    }

    g.setFont (font);
    g.setColour (palette::blue);
    g.drawText ("phase (wrapped)", area.getX() + 8, area.getY() + 6, 200, 16, juce::Justification::centredLeft);
    g.setColour (palette::orange);
    g.drawText ("group delay", area.getRight() - 208, area.getY() + 6, 200, 16, juce::Justification::centredRight);
    return image;
}

} // namespace cli
