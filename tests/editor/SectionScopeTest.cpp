#include "plugin/SectionControlProcessor.h"
#include "editor/SectionScope.h"
#include "plugin/ThisPluginAudioProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace
{

constexpr int blockSize = 1024;

struct SectionScopeTest : ::testing::Test
{
    // The curve the scope draws: its record's coefficients and the stage it uses them with.
    std::vector<float> drawnCoefficients() const
    {
        const auto& c = scope.phaseScope.coeffsForScope_;
        return c == nullptr ? std::vector<float> {} : std::vector<float> (c->coefficients.begin(), c->coefficients.end());
    }

    // The record for the dials' values as the processor holds them (a host's normalised round trip
    // leaves 3000 Hz a hair off 3000).
    std::vector<float> designedForDials (double rate)
    {
        auto& tree = processor.getValueTreeState();
        const auto c = th::SectionControlProcessor::designRecord (tree.getRawParameterValue ("freq")->load(),
                                                                  tree.getRawParameterValue ("slope")->load(), rate);
        return { c->coefficients.begin(), c->coefficients.end() };
    }

    void processBlocks (int n)
    {
        test::runThrough (processor, std::vector<float> ((size_t) (n * blockSize), 0.0f), blockSize);
    }

    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            scope.timerCallback();
    }

    ThisPluginAudioProcessor processor;
    th::SectionScope scope { processor };
};

// Before any block (a host without audio, a standalone app before its device starts) the curve
// follows the dials at once, designed at the rate the displays use.
TEST_F (SectionScopeTest, WithoutAudioTheCurveFollowsTheDials)
{
    ASSERT_EQ (processor.getNumBlocksProcessed(), 0u);
    const auto atDefaults = designedForDials (44100.0);
    EXPECT_EQ (drawnCoefficients(), atDefaults);

    test::setParameter (processor, "freq", 3000.0f);
    test::setParameter (processor, "slope", 0.7f);
    test::setParameter (processor, "stage", 12.5f);
    ticks (1);
    EXPECT_EQ (drawnCoefficients(), designedForDials (44100.0));
    EXPECT_NE (drawnCoefficients(), atDefaults);
    EXPECT_EQ (scope.phaseScope.stage, 12.5f);
    EXPECT_GT (std::abs (scope.phaseScope.calculatePhase (3000.0f) - scope.phaseScope.calculatePhase (300.0f)), 0.1f);
}

// While blocks arrive, the record the audio path published is drawn, even when the dials have
// moved since; when blocks stop for a few ticks, the curve follows the dials again.
TEST_F (SectionScopeTest, RunningAudioKeepsThePublishedRecordUntilItStops)
{
    processor.prepareToPlay (48000.0, blockSize);
    processBlocks (4);
    ticks (1);
    ASSERT_NE (processor.getScopeCoefficients(), nullptr);
    EXPECT_EQ (scope.phaseScope.coeffsForScope_, processor.getScopeCoefficients());
    EXPECT_EQ (drawnCoefficients(), designedForDials (48000.0));

    test::setParameter (processor, "freq", 5000.0f);
    for (int i = 0; i < th::SectionScope::idleTicksBeforeOwnCurve + 2; ++i)
    {
        const auto published = processor.getScopeCoefficients();
        ticks (1);
        EXPECT_EQ (scope.phaseScope.coeffsForScope_, published) << "tick " << i;
        processBlocks (1);
    }
    const auto caughtUp = designedForDials (48000.0);
    EXPECT_EQ (drawnCoefficients(), caughtUp); // the audio has caught up with the dial

    // Processing stops (the first tick still sees the last blocks); the dial moves on.
    test::setParameter (processor, "freq", 200.0f);
    ticks (1 + th::SectionScope::idleTicksBeforeOwnCurve - 1);
    EXPECT_EQ (drawnCoefficients(), caughtUp);
    ticks (1);
    EXPECT_EQ (drawnCoefficients(), designedForDials (48000.0));
    EXPECT_NE (drawnCoefficients(), caughtUp);

    // Audio again: the published record is the source from the next tick.
    processBlocks (2);
    ticks (1);
    EXPECT_EQ (scope.phaseScope.coeffsForScope_, processor.getScopeCoefficients());
}

} // namespace
