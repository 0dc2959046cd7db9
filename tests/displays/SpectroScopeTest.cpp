#include "analysis/SpectrumAnalyser.h"
#include "displays/SpectroScope.h"
#include "plugin/ThisPluginAudioProcessor.h"
#include "support/TestHelpers.h"
#include "widgets/Palette.h"
#include "widgets/WidgetTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{

constexpr int width = 360;
constexpr int height = 144; // 2 px per dB down to -72
constexpr int blockSize = 512;

// Where the spectrum's translucent blue shows, over the grid or over nothing.
bool isSpectrum (juce::Colour c) { return c.getAlpha() > 0 && c.getBlue() > c.getRed() + 40; }

// The real processor with an open editor feeding its analyser, and a display set up as the scope
// section sets it up.
struct SpectrumChain
{
    explicit SpectrumChain (double sampleRate)
        : rate (sampleRate)
    {
        scope.setFftOrder (13);
        scope.setMinDb (-72.0f);
        scope.decay = 0.7f;
        scope.showHorizontalGrid = false;
        scope.showDbLabels = false;
        scope.showFrequencyLabels = false;
        scope.showSpectrumLine = false;
        scope.showPeakLine = false;
        scope.setBounds (0, 0, width, height);

        processor->prepareToPlay (sampleRate, blockSize);
        processor->setEditorOpen (true);
        scope.setSampleRate (processor->getPreparedSampleRate());
    }

    // Enough of a signal for two whole analysis blocks of its own.
    void play (const std::vector<float>& signal) { test::runThrough (*processor, signal, blockSize); }
    void playSine (double frequency) { play (test::sine (frequency, rate, 3 * 8192)); }
    void playSilence() { play (std::vector<float> (3 * 8192, 0.0f)); }

    double rate;
    std::unique_ptr<ThisPluginAudioProcessor> processor = std::make_unique<ThisPluginAudioProcessor>();
    my::SpectroScope scope { &processor->getSpectrumAnalyser() };
};

// The topmost spectrum pixel, or (-1, -1) when none is visible.
juce::Point<int> topOfSpectrum (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (isSpectrum (image.getPixelAt (x, y)))
                return { x, y };
    return { -1, -1 };
}

int spectrumPixels (const juce::Image& image) { return test::countPixels (image, image.getBounds(), isSpectrum); }

const double oneKhzFraction = std::log10 (1000.0 / 20.0) / std::log10 (1100.0);

} // namespace

TEST (SpectroScope, SilenceShowsOnlyTheGrid)
{
    SpectrumChain chain (44100.0);
    chain.playSilence();
    const auto image = test::render (chain.scope);

    EXPECT_EQ (spectrumPixels (image), 0);
    // The 1 kHz line is a major line, the border a minor one.
    EXPECT_TRUE (test::isNearRgb (test::mostOpaque (image, { (int) (oneKhzFraction * (width - 2)), 20, 3, 1 }), palette::grey50));
    EXPECT_TRUE (test::isNearRgb (image.getPixelAt (width / 3 + 5, 1), palette::grey37));
}

TEST (SpectroScope, FullScaleSinePeaksAtZeroDbOnTheOneKilohertzLine)
{
    for (const auto rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        SpectrumChain chain (rate);
        chain.playSine (1000.0);
        const auto peak = topOfSpectrum (test::render (chain.scope));

        EXPECT_NEAR (peak.x, 1.0 + oneKhzFraction * (width - 2), 2.0);
        EXPECT_LE (peak.y, 3); // 0 dB is the top of the plot, 2 px per dB

        // The column itself reads about full scale.
        const auto column = (int) (oneKhzFraction * width);
        EXPECT_NEAR (20.0 * std::log10 (chain.scope.smoothed[(size_t) column] / 4096.0), 0.0, 1.0);
    }
}

TEST (SpectroScope, ReleasesByTheDecayFactorPerRepaint)
{
    SpectrumChain chain (44100.0);
    chain.playSine (1000.0);
    const auto column = (size_t) (oneKhzFraction * width);
    const auto firstTop = topOfSpectrum (test::render (chain.scope)).y;

    chain.playSilence();
    for (int repaint = 1; repaint <= 3; ++repaint)
    {
        const auto before = chain.scope.smoothed[column];
        const auto top = topOfSpectrum (test::render (chain.scope)).y;
        EXPECT_FLOAT_EQ (chain.scope.smoothed[column], 0.7f * before);

        // 20 log10 0.7 = -3.1 dB per repaint, 2 px per dB.
        EXPECT_NEAR (top - firstTop, repaint * -20.0 * std::log10 (0.7) * (height - 2) / 72.0, 2.0) << repaint;
    }

    // From about 0 dB to below the -72 dB floor in 24 repaints all told.
    for (int repaint = 4; repaint < 24; ++repaint)
        test::render (chain.scope);
    EXPECT_EQ (spectrumPixels (test::render (chain.scope)), 0);
}

TEST (SpectroScope, SwitchedOffDrawsNoSpectrumAndForgetsIt)
{
    SpectrumChain chain (44100.0);
    chain.playSine (1000.0);
    ASSERT_GT (spectrumPixels (test::render (chain.scope)), 0);

    chain.scope.showSpectrum = false;
    const auto off = test::render (chain.scope);
    EXPECT_EQ (spectrumPixels (off), 0);
    EXPECT_TRUE (test::isNearRgb (off.getPixelAt (width / 3 + 5, 1), palette::grey37));

    // Back on with the output silent: a remembered peak would still show, released only once.
    chain.playSilence();
    chain.scope.showSpectrum = true;
    EXPECT_EQ (spectrumPixels (test::render (chain.scope)), 0);
}

TEST (SpectroScope, DbLabelsAndLinesFollowTheHeightAndFloor)
{
    struct Case
    {
        int h;
        float floor;
        int step;
    };
    for (const auto c : { Case { 120, -72.0f, 2 }, Case { 600, -180.0f, 1 } })
    {
        SCOPED_TRACE (c.h);
        my::SpectrumAnalyser analyser;
        my::SpectroScope scope (&analyser);
        scope.setMinDb (c.floor);
        scope.colours.set (7, palette::white); // labels
        scope.colours.set (1, palette::green); // horizontal lines
        scope.setBounds (0, 0, width, c.h);
        const auto image = test::render (scope);
        EXPECT_EQ (scope.gridStep, c.step);

        const auto inner = (float) c.h - 2.0f;
        const auto span = -c.floor;
        for (int k = 1; k <= 29; ++k)
        {
            SCOPED_TRACE (k);
            // The middle rows of the label's box, where its glyphs are and no neighbour's reach.
            const auto labelTop = (int) (inner * 6.0f * (float) k / span + 1.0f - 7.0f);
            if (labelTop + 15 <= c.h)
            {
                const auto white = test::countPixels (image, { 0, labelTop + 5, 23, 5 },
                                                      [] (juce::Colour p) { return p.getAlpha() > 100 && test::isNearRgb (p, palette::white, 40); });
                EXPECT_EQ (white > 0, k % c.step == 0);
            }

            // A horizontal line every step × 6 dB, none between.
            const auto y = inner * 6.0f * (float) k / span + 1.0f;
            if (y < inner - 1.0f)
            {
                EXPECT_EQ (test::isNearRgb (test::mostOpaque (image, { 192, (int) y - 1, 1, 3 }), palette::green, 10), k % c.step == 0);
            }
        }
    }
}

TEST (SpectroScope, FrequencyLabelsSitRightOfTheirLines)
{
    my::SpectrumAnalyser analyser;
    my::SpectroScope scope (&analyser);
    scope.colours.set (7, palette::white);
    scope.setBounds (0, 0, width, height);
    const auto image = test::render (scope);

    const auto whiteIn = [&] (juce::Rectangle<int> area) { return test::countPixels (image, area, [] (juce::Colour p) { return p.getAlpha() > 100 && test::isNearRgb (p, palette::white, 40); }); };

    for (const auto f : { 100.0, 1000.0, 10000.0 })
    {
        const auto x = (int) ((width - 2) * std::log10 (f / 20.0) / std::log10 (1100.0) + 1.0 + 3.0);
        EXPECT_GT (whiteIn ({ x, 0, 30, 15 }), 0) << f;
        EXPECT_EQ (whiteIn ({ x - 12, 0, 9, 15 }), 0) << f;
    }

    scope.showFrequencyLabels = false;
    scope.showDbLabels = false;
    const auto bare = test::render (scope);
    EXPECT_EQ (test::countPixels (bare, bare.getBounds(), [] (juce::Colour p) { return test::isNearRgb (p, palette::white, 40) && p.getAlpha() > 100; }), 0);
}

TEST (SpectroScope, WideComponentsKeepAColumnForEveryPixel)
{
    SpectrumChain chain (44100.0);
    chain.scope.setBounds (0, 0, 2600, height);
    chain.playSine (1000.0);
    const auto peak = topOfSpectrum (test::render (chain.scope));

    EXPECT_GE (chain.scope.smoothed.size(), (size_t) 2600);
    EXPECT_NEAR (peak.x, 1.0 + oneKhzFraction * 2598, 3.0);
    EXPECT_LE (peak.y, 3);
}

TEST (SpectroScope, OrderChangeReachesTheAnalyserAndClearsTheHistory)
{
    SpectrumChain chain (44100.0);
    EXPECT_EQ (chain.processor->getSpectrumAnalyser().getOrder(), 13);
    EXPECT_EQ (chain.scope.numBins, 4096);

    chain.playSine (1000.0);
    test::render (chain.scope);
    chain.scope.setFftOrder (12);
    EXPECT_EQ (chain.processor->getSpectrumAnalyser().getOrder(), 12);
    EXPECT_EQ (chain.scope.fftSize, 4096);
    for (const auto value : chain.scope.smoothed)
        ASSERT_FLOAT_EQ (value, 0.0f);

    chain.scope.setFftOrder (20); // no such transform: both keep their order
    EXPECT_EQ (chain.scope.fftOrder, 12);
    EXPECT_EQ (chain.processor->getSpectrumAnalyser().getOrder(), 12);
}
