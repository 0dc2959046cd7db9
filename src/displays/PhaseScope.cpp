#include "displays/PhaseScope.h"

#include "dsp/ChainResponse.h"
#include "widgets/Palette.h"

#include <cmath>

namespace th
{

namespace
{
constexpr float minHz = 20.0f;
constexpr float maxHz = 22000.0f;
constexpr float maxStage = 64.0f;
} // namespace

PhaseScope::PhaseScope()
{
    colours.set (0, palette::grey14);
    colours.set (1, palette::grey50);
    colours.set (2, palette::grey37);
    colours.set (3, palette::blue);
    colours.set (4, palette::grey78);
    colours.set (5, palette::blue.withAlpha ((juce::uint8) 0x80));
}

void PhaseScope::setCoefficients (Coefficients::Ptr newCoefficients, float newStage)
{
    setCoefficients (std::move (newCoefficients));

    if (std::isfinite (newStage))
        stage = juce::jlimit (0.0f, maxStage, newStage);
}

void PhaseScope::setCoefficients (Coefficients::Ptr newCoefficients)
{
    if (coeffsForScope_ != newCoefficients)
        coeffsForScope_ = std::move (newCoefficients);
}

void PhaseScope::setSampleRate (double newSampleRate) noexcept
{
    if (newSampleRate > 0.0)
        sampleRate = (float) newSampleRate;
}

float PhaseScope::calculatePhase (float frequency) const
{
    const auto record = coeffsForScope_;
    if (record == nullptr)
    {
        juce::Logger::writeToLog ("Error: coeffsForScope_ is null in calculatePhase");
        return 0.0f;
    }

    // Above Nyquist the response only repeats itself; the chain passes nothing there anyway.
    const auto f = (double) juce::jlimit (0.0f, sampleRate * 0.5f, frequency);
    const auto response = ChainResponse::at (*record, stage, f, (double) sampleRate);

    auto phase = (float) std::arg (response);
    if (phase < 0.0f)
        phase += 2.0f * pi;

    // arg of a value just below zero on the real axis can round up to a full turn.
    return phase < 2.0f * pi ? phase : 0.0f;
}

void PhaseScope::paint (juce::Graphics& g)
{
    if (coeffsForScope_ == nullptr)
        return;

    const auto width = getWidth();
    const auto w = (float) width;
    const auto h = (float) getHeight();
    const auto logSpan = std::log (maxHz) - std::log (minHz);

    juce::Path path;
    for (int i = 0; i < width; ++i)
    {
        const auto f = std::exp (logSpan * (float) i / w + std::log (minHz));
        const auto phase = calculatePhase (f);
        const auto x = (std::log (f) - std::log (minHz)) * w / logSpan;
        const auto y = (h - 1.0f) + (1.0f - (h - 1.0f)) * phase / (2.0f * pi);

        if (i == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }

    g.setColour (colours.get (isActive ? 3 : 4));
    g.strokePath (path, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

} // namespace th
