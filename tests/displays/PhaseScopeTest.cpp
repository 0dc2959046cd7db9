#include "displays/PhaseScope.h"
#include "widgets/HintModel.h"
#include "plugin/ThisPluginAudioProcessor.h"
#include "support/SettledProcessor.h"
#include "support/TestHelpers.h"
#include "widgets/Palette.h"
#include "widgets/WidgetTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>

namespace
{

constexpr int width = 360;
constexpr int height = 56;
constexpr int blockSize = 1024;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// The real processor at a rate and setting, in blocks longer than the 10 ms ramps, so the last record
// is made at the target itself.
test::SettledProcessor settled (double rate, float stage, float freq = 1000.0f, float slope = 0.0f)
{
    return test::SettledProcessor (rate, { { "stage", stage }, { "freq", freq }, { "slope", slope } }, blockSize, 4 * blockSize);
}

// What the scope section hands over every tick.
void feed (const test::SettledProcessor& chain, th::PhaseScope& scope)
{
    scope.setSampleRate (chain.processor->getPreparedSampleRate());
    scope.setCoefficients (chain.processor->getScopeCoefficients(), test::getParameter (*chain.processor, "stage"));
}

// Mean row of the curve's opaque pixels in each column; negative where the column is empty.
std::vector<double> curveRows (const juce::Image& image)
{
    std::vector<double> rows ((size_t) image.getWidth(), -1.0);
    for (int x = 0; x < image.getWidth(); ++x)
    {
        double sum = 0.0, weight = 0.0;
        for (int y = 0; y < image.getHeight(); ++y)
        {
            const auto a = image.getPixelAt (x, y).getFloatAlpha();
            sum += a * (float) y;
            weight += a;
        }
        if (weight > 0.5)
            rows[(size_t) x] = sum / weight;
    }
    return rows;
}

// Rises of more than half a turn between neighbouring points of a fine sweep over the axis:
// where the wrapped phase jumps.
int countWraps (const th::PhaseScope& scope, float lastFraction)
{
    constexpr int points = 20000;
    int wraps = 0;
    float previous = 0.0f;
    for (int i = 0; i <= points; ++i)
    {
        const auto f = 20.0f * std::pow (1100.0f, lastFraction * (float) i / (float) points);
        const auto phase = scope.calculatePhase (f);
        if (i > 0 && phase - previous > juce::MathConstants<float>::pi)
            ++wraps;
        previous = phase;
    }
    return wraps;
}

} // namespace

TEST (PhaseScope, DrawsNothingWithoutARecord)
{
    th::PhaseScope scope;
    scope.setBounds (0, 0, width, height);

    EXPECT_TRUE (test::paintedBounds (test::render (scope)).isEmpty());
    EXPECT_FLOAT_EQ (scope.calculatePhase (1000.0f), 0.0f);
}

TEST (PhaseScope, NarrowWidthsDrawNoMoreThanTheirColumns)
{
    const auto chain = settled (44100.0, 1.0f);

    struct Case
    {
        int w;
        bool visible;
    };
    for (const auto c : { Case { 0, false }, Case { 1, false }, Case { 2, true } })
    {
        SCOPED_TRACE (c.w);
        th::PhaseScope scope;
        feed (chain, scope);
        scope.setBounds (0, 0, c.w, height);

        // One column is a lone point, which a butt-ended stroke does not show.
        const auto painted = test::paintedBounds (test::render (scope));
        EXPECT_EQ (! painted.isEmpty(), c.visible);
    }
}

TEST (PhaseScope, PassThroughDrawsTheBottomRow)
{
    // Stage 0 of the real chain, and a record that passes everything unchanged at stage 1.
    const auto chain = settled (44100.0, 0.0f);
    th::PhaseScope fromChain;
    feed (chain, fromChain);

    th::PhaseScope fromIdentity;
    fromIdentity.setCoefficients (new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f), 1.0f);

    for (auto* scope : { &fromChain, &fromIdentity })
    {
        scope->setBounds (0, 0, width, height);
        const auto image = test::render (*scope);
        const auto painted = test::paintedBounds (image);

        // A 2 px stroke centred on row H − 1, clipped at the bottom edge.
        EXPECT_EQ (painted, juce::Rectangle<int> (0, height - 2, width - 1, 2));
        EXPECT_TRUE (test::isNear (image.getPixelAt (width / 2, height - 1), palette::blue));
    }
}

TEST (PhaseScope, InactiveCurveIsGrey)
{
    const auto chain = settled (44100.0, 1.0f);
    th::PhaseScope scope;
    feed (chain, scope);
    scope.setBounds (0, 0, width, height);

    EXPECT_TRUE (test::isNear (test::mostOpaque (test::render (scope), scope.getLocalBounds()), palette::blue));

    scope.isActive = false;
    EXPECT_TRUE (test::isNear (test::mostOpaque (test::render (scope), scope.getLocalBounds()), juce::Colour (0xff787878)));
}

// One stage turns by −π at its frequency; that must land on the 1 kHz position whatever the rate.
TEST (PhaseScope, OneStageCrossesTheMiddleAtItsFrequency)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto chain = settled (rate, 1.0f, 1000.0f, 0.7f); // steep enough to place the crossing to a pixel
        th::PhaseScope scope;
        feed (chain, scope);
        scope.setBounds (0, 0, width, height);

        EXPECT_NEAR (scope.calculatePhase (1000.0f), juce::MathConstants<float>::pi, 0.01f);

        // The curve falls from the top; find the pixel column where it passes the middle row
        // (pixel centres are half a pixel right of and below their indices).
        const auto rows = curveRows (test::render (scope));
        int crossing = -1;
        for (int x = 1; x < width && crossing < 0; ++x)
            if (rows[(size_t) x - 1] >= 0.0 && rows[(size_t) x - 1] + 0.5 < height / 2.0 && rows[(size_t) x] + 0.5 >= height / 2.0)
                crossing = x;

        const auto expected = std::log10 (1000.0 / 20.0) / std::log10 (1100.0) * width - 0.5;
        EXPECT_NEAR (crossing, expected, 1.0);
        EXPECT_LT (rows[10], 12.0);         // near the top at the low end
        EXPECT_GT (rows[width - 10], 44.0); // near the bottom at the high end
    }
}

// The curve is the phase of the output as heard: with a fractional stage value the chain fades
// between two stage counts, and the scope must show the phase of that mix.
TEST (PhaseScope, FractionalStageMatchesThePhaseOfTheAudio)
{
    constexpr double rate = 44100.0;
    constexpr int length = 8820; // whole periods of every test frequency

    // Away from "freq" itself, where two and three stages cancel and the mix has no phase.
    for (const auto f : { 300.0, 1300.0, 2500.0 })
    {
        SCOPED_TRACE (f);
        auto chain = settled (rate, 2.5f, 1000.0f, 0.5f);
        const auto input = test::sine (f, rate, 44100);
        const auto output = test::runThrough (*chain.processor, input, blockSize);
        const auto start = (int) input.size() - length;
        const auto response = test::toneAt (output, f, rate, start, length) / test::toneAt (input, f, rate, start, length);
        ASSERT_GT (std::abs (response), 0.2);
        const auto heard = std::arg (response);

        th::PhaseScope scope;
        feed (chain, scope);
        EXPECT_NEAR (test::wrapToPi (scope.calculatePhase ((float) f) - heard), 0.0, 0.01);

        // And not the phase of two or three whole stages.
        for (const auto whole : { 2.0f, 3.0f })
        {
            scope.stage = whole;
            EXPECT_GT (std::abs (test::wrapToPi (scope.calculatePhase ((float) f) - heard)), 0.05);
        }
    }
}

TEST (PhaseScope, SixtyFourStagesTurnSixtyFourTimesAsFar)
{
    const auto chain = settled (44100.0, 64.0f, 1000.0f, 0.3f);
    th::PhaseScope chainScope, oneStage;
    feed (chain, chainScope);
    oneStage.setSampleRate (chain.rate);
    oneStage.setCoefficients (chain.processor->getScopeCoefficients(), 1.0f);
    ASSERT_FLOAT_EQ (chainScope.stage, 64.0f);

    for (const auto f : { 50.0f, 700.0f, 1000.0f, 1500.0f, 12000.0f })
        EXPECT_NEAR (test::wrapToPi (chainScope.calculatePhase (f) - 64.0 * oneStage.calculatePhase (f)), 0.0, 0.02) << f;

    // One stage falls through one turn (no jump); 64 of them make one falling ramp per turn.
    const auto turns = [&] (float f) { return 64.0 * (twoPi - oneStage.calculatePhase (f)) / twoPi; };
    const auto lastFraction = (float) (width - 1) / (float) width;
    const auto expectedWraps = (int) std::floor (turns (20.0f * std::pow (1100.0f, lastFraction))) - (int) std::floor (turns (20.0f));
    EXPECT_EQ (countWraps (oneStage, lastFraction), 0);
    EXPECT_EQ (countWraps (chainScope, lastFraction), expectedWraps);
    EXPECT_GT (expectedWraps, 20);

    // On screen: many columns where the curve runs from the bottom quarter to the top quarter.
    chainScope.setBounds (0, 0, width, height);
    const auto image = test::render (chainScope);
    int jumpColumns = 0;
    for (int x = 0; x < width; ++x)
    {
        const auto top = test::countPixels (image, { x, 0, 1, height / 4 }, [] (juce::Colour c) { return c.getAlpha() > 128; });
        const auto bottom = test::countPixels (image, { x, height * 3 / 4, 1, height / 4 }, [] (juce::Colour c) { return c.getAlpha() > 128; });
        if (top > 0 && bottom > 0)
            ++jumpColumns;
    }
    EXPECT_GE (jumpColumns, 10);

    oneStage.setBounds (0, 0, width, height);
    const auto single = test::render (oneStage);
    for (int x = 0; x < width; ++x)
    {
        const auto top = test::countPixels (single, { x, 0, 1, height / 4 }, [] (juce::Colour c) { return c.getAlpha() > 128; });
        const auto bottom = test::countPixels (single, { x, height * 3 / 4, 1, height / 4 }, [] (juce::Colour c) { return c.getAlpha() > 128; });
        ASSERT_FALSE (top > 0 && bottom > 0) << x;
    }
}

TEST (PhaseScope, StageZeroIsFlatWhateverTheRecord)
{
    const auto chain = settled (48000.0, 0.0f, 1000.0f, 1.0f);
    th::PhaseScope scope;
    feed (chain, scope);
    for (const auto f : { 20.0f, 1000.0f, 21000.0f })
        EXPECT_NEAR (scope.calculatePhase (f), 0.0f, 1.0e-5f);
}

TEST (DisplayHover, PhaseScopeReportsItsId)
{
    th::HintModel hints;
    th::PhaseScope scope;
    scope.setComponentID ("phaseScope");
    const auto event = test::mouseEventAt (scope, { 1.0f, 1.0f }, {}, { 1.0f, 1.0f });

    scope.mouseEnter (event); // no model yet: nothing to write to
    scope.hints = &hints;
    scope.mouseEnter (event);
    EXPECT_EQ (hints.getText(), "Display the phase response and spectrum.");
    scope.mouseExit (event);
    EXPECT_TRUE (hints.currentKey.isEmpty());
}
