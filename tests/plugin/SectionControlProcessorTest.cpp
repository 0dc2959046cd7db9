#include "plugin/ThisPluginAudioProcessor.h"
#include "support/ClickMeter.h"
#include "support/ReferenceChain.h"
#include "support/SettledProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace
{

using test::setParameter;

// The first block after the first prepare fades in; the fixture lets every ramp settle.
using Chain = test::SettledProcessor;

TEST (AllPassChain, CoefficientValuesAt44k1)
{
    struct Case
    {
        float slope;
        float b0;
        float b1;
    };
    for (const auto& c : { Case { 0.0f, 0.6985f, -1.6813f }, Case { 1.0f, 0.9953f, -1.9751f } })
    {
        Chain chain (44100.0, { { "freq", 1000.0f }, { "slope", c.slope } });
        const auto record = chain.processor->getScopeCoefficients();
        ASSERT_NE (record, nullptr);
        const auto* k = record->getRawCoefficients();
        EXPECT_NEAR (k[0], c.b0, 1e-4f);
        EXPECT_NEAR (k[1], c.b1, 1e-4f);
        EXPECT_EQ (k[2], 1.0f);
        EXPECT_EQ (k[3], k[1]);
        EXPECT_EQ (k[4], k[0]);
    }
}

TEST (AllPassChain, QFollowsTheSlopeCurve)
{
    const std::pair<float, float> cases[] = { { 0.0f, 0.4f }, { 0.25f, 0.631f }, { 0.5f, 3.016f }, { 0.75f, 11.21f }, { 1.0f, 30.0f } };
    for (const auto& [slope, q] : cases)
        EXPECT_NEAR (th::SectionControlProcessor::qForSlope (slope), q, 0.005f) << slope;
}

TEST (AllPassChain, InactiveIsBitExactBypass)
{
    Chain chain (48000.0, { { "active", 0.0f }, { "stage", 40.3f }, { "output", 7.0f }, { "slope", 0.6f } });

    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> in (3000);
    for (auto& x : in) x = dist (rng);

    EXPECT_EQ (chain.run (in, 333), in);
}

// The section reads whichever tree it is given now, not the one it first read.
TEST (AllPassChain, FollowsAChangeOfParameterTree)
{
    ThisPluginAudioProcessor loud, quiet;
    for (auto* p : { &loud, &quiet })
        setParameter (*p, "stage", 0.0f);
    setParameter (loud, "output", 6.0f);
    setParameter (quiet, "output", -6.0f);

    th::SectionControlProcessor section;
    section.prepare ({ 48000.0, 512, 2 });

    const auto levelWith = [&section] (ThisPluginAudioProcessor& p) {
        section.valueTreeState_ = &p.getValueTreeState();
        juce::AudioBuffer<float> buffer (2, 4096);
        for (int block = 0; block < 4; ++block) // past the 10 ms gain ramp
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, buffer.getNumSamples());
            section.process (buffer);
        }
        return buffer.getSample (1, 4095);
    };

    EXPECT_NEAR (levelWith (loud), 0.5f * juce::Decibels::decibelsToGain (6.0f), 1e-6f);
    EXPECT_NEAR (levelWith (quiet), 0.5f * juce::Decibels::decibelsToGain (-6.0f), 1e-6f);
}

TEST (AllPassChain, StageZeroAtUnityGainIsIdentity)
{
    Chain chain (44100.0, { { "stage", 0.0f }, { "freq", 300.0f } });
    const auto in = test::sine (997.0, 44100.0, 4096, 0.8f);
    EXPECT_EQ (chain.run (in), in);
}

TEST (AllPassChain, OneStageHasFlatMagnitudeAndMinusPiAtFreq)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        Chain chain (rate, { { "stage", 1.0f }, { "freq", 1000.0f }, { "slope", 0.5f } });
        for (const double f : { 50.0, 400.0, 1000.0, 2500.0, 12000.0 })
        {
            const auto in = test::sine (f, rate, (int) rate, 0.5f);
            const auto out = chain.run (in);
            const int start = (int) rate / 2, length = (int) rate / 2;
            const auto a = test::toneAt (in, f, rate, start, length);
            const auto b = test::toneAt (out, f, rate, start, length);
            EXPECT_NEAR (std::abs (b) / std::abs (a), 1.0, 1e-3) << rate << " " << f;
            if (juce::exactlyEqual (f, 1000.0))
            {
                EXPECT_NEAR (std::abs (test::wrapToPi (std::arg (b / a))), juce::MathConstants<double>::pi, 0.01) << rate;
            }
        }
    }
}

TEST (AllPassChain, FractionalStageIsTheMeanOfItsNeighbours)
{
    const auto in = test::sine (700.0, 44100.0, 8192, 0.5f);
    Chain two (44100.0, { { "stage", 2.0f } }), three (44100.0, { { "stage", 3.0f } }), half (44100.0, { { "stage", 2.5f } });
    const auto o2 = two.run (in), o3 = three.run (in), o25 = half.run (in);

    double maxDiff = 0.0, maxNeighbourDiff = 0.0;
    for (size_t i = 0; i < in.size(); ++i)
    {
        maxDiff = std::max (maxDiff, (double) std::abs (o25[i] - 0.5f * (o2[i] + o3[i])));
        maxNeighbourDiff = std::max (maxNeighbourDiff, (double) std::abs (o2[i] - o3[i]));
    }
    EXPECT_LT (maxDiff, 1e-6);
    EXPECT_GT (maxNeighbourDiff, 0.1); // the neighbours really differ, so the mean is not flat
}

TEST (AllPassChain, OutputGainReachesItsTargetOverTenMilliseconds)
{
    for (const auto& [dB, gain] : { std::pair { 12.0f, 3.981f }, std::pair { -12.0f, 0.2512f } })
    {
        Chain chain (44100.0, { { "stage", 0.0f } });
        setParameter (*chain.processor, "output", dB);
        const auto out = chain.run (std::vector<float> (1024, 0.25f));
        EXPECT_NEAR (out[0], 0.25f * (1.0f + (gain - 1.0f) / 441.0f), 1e-5f);
        EXPECT_NE (out[439], out[440]);
        EXPECT_NEAR (out[440], 0.25f * gain, 1e-4f);
        EXPECT_EQ (out[441], out[1023]);
    }
}

TEST (AllPassChain, FirstBlockAfterFirstPrepareFadesIn)
{
    ThisPluginAudioProcessor p;
    setParameter (p, "stage", 0.0f);
    p.prepareToPlay (44100.0, 512);
    const auto out = test::runThrough (p, std::vector<float> (1024, 1.0f), 512);
    EXPECT_NEAR (out[0], 1.0f / 441.0f, 1e-6f);
    EXPECT_NEAR (out[220], 221.0f / 441.0f, 1e-4f);
    EXPECT_FLOAT_EQ (out[440], 1.0f);
    EXPECT_FLOAT_EQ (out[1000], 1.0f);
}

TEST (AllPassChain, FrequencyJumpMakesARecordEvery16SamplesOfTheRamp)
{
    Chain chain (44100.0, { { "freq", 1000.0f } });
    auto& p = *chain.processor;
    const auto before = p.getScopeCoefficients();
    setParameter (p, "freq", 5000.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;

    const auto madeBefore = p.getSectionControlProcessor().getNumRecordsMade();
    p.processBlock (buffer, midi);
    // 28 updates at 0, 16, ..., 432 during the 441-sample ramp, then one from the new target.
    EXPECT_EQ (p.getSectionControlProcessor().getNumRecordsMade() - madeBefore, 29u);

    const auto after = p.getScopeCoefficients();
    ASSERT_NE (after, nullptr);
    EXPECT_NE (after.get(), before.get());
    const auto expected = juce::dsp::IIR::ArrayCoefficients<float>::makeAllPass (44100.0, test::getParameter (p, "freq"), 0.4f);
    EXPECT_EQ (after->getRawCoefficients()[0], expected[0]);
    EXPECT_EQ (after->getRawCoefficients()[1], expected[1]);
}

// A ramp that ends in a later block than the one that set its target must still land on the
// target's record, not on its last 16-sample step (984 Hz for 1000 Hz at 96 kHz in 512-blocks).
TEST (AllPassChain, RampsEndingInALaterBlockLandOnTheTarget)
{
    for (const auto& [rate, blockSize] : { std::pair { 96000.0, 512 }, std::pair { 44100.0, 256 }, std::pair { 48000.0, 100 } })
    {
        ThisPluginAudioProcessor p;
        setParameter (p, "freq", 1000.0f);
        setParameter (p, "slope", 0.5f);
        p.prepareToPlay (rate, blockSize);
        test::runThrough (p, std::vector<float> ((size_t) rate / 10, 0.0f), blockSize);

        const auto record = p.getScopeCoefficients();
        ASSERT_NE (record, nullptr);
        const auto expected = juce::dsp::IIR::ArrayCoefficients<float>::makeAllPass (
            rate, test::getParameter (p, "freq"), th::SectionControlProcessor::qForSlope (test::getParameter (p, "slope")));
        EXPECT_EQ (record->getRawCoefficients()[0], expected[0]) << rate << " " << blockSize;
        EXPECT_EQ (record->getRawCoefficients()[1], expected[1]) << rate << " " << blockSize;
    }
}

TEST (AllPassChain, APrepareAtANewRateRedesignsTheStages)
{
    ThisPluginAudioProcessor p;
    p.prepareToPlay (44100.0, 512);
    test::runThrough (p, std::vector<float> (4410, 0.0f), 512);
    p.prepareToPlay (96000.0, 512);
    test::runThrough (p, std::vector<float> (512, 0.0f), 512);

    const auto expected = juce::dsp::IIR::ArrayCoefficients<float>::makeAllPass (96000.0, test::getParameter (p, "freq"), 0.4f);
    EXPECT_EQ (p.getScopeCoefficients()->getRawCoefficients()[0], expected[0]);
}

// Off for seconds of silence after an impulse, then on: the chain ran on while it was off, so it comes
// back exactly as one that was never switched off, with nothing of the impulse left.
TEST (AllPassChain, SwitchingOnAgainBringsBackNothingStale)
{
    const std::initializer_list<std::pair<const char*, float>> params { { "stage", 64.0f }, { "slope", 1.0f } };
    Chain continuous (44100.0, params), switched (44100.0, params);
    std::vector<float> impulse (512, 0.0f);
    impulse[3] = 1.0f;
    EXPECT_EQ (switched.run (impulse), continuous.run (impulse));

    setParameter (*switched.processor, "active", 0.0f);
    const std::vector<float> silence (4 * 44100, 0.0f);
    const auto duringOff = switched.run (silence);
    const auto tail = continuous.run (silence);
    EXPECT_TRUE (std::all_of (duringOff.begin() + 882, duringOff.end(), [] (float x) { return x == 0.0f; }));
    EXPECT_GT (*std::max_element (tail.begin(), tail.end()), 1e-3f); // there was a tail to come back

    setParameter (*switched.processor, "active", 1.0f);
    const auto back = switched.run (std::vector<float> (44100, 0.0f));
    EXPECT_TRUE (std::all_of (back.begin(), back.end(), [] (float x) { return x == 0.0f; }));

    continuous.run (std::vector<float> (44100, 0.0f));
    const auto tone = test::sine (123.0, 44100.0, 8192, 0.9f);
    EXPECT_EQ (switched.run (tone), continuous.run (tone));
}

// What users do every minute: the power button and the host's bypass, in every order, at every rate,
// block size and place of the switch in the host's blocks. A 100 Hz tone through a setting far from the
// dry sound; after every switch nothing above 2 kHz comes within 60 dB of the tone, and once a switch
// off has faded out the output is the input itself.
TEST (Switching, NeverClicksAndOffIsTheInputItself)
{
    struct Event
    {
        bool hostBypass; // else the power button
        bool on;         // the power on, or the host's bypass engaged
    };
    const std::vector<std::vector<Event>> cases {
        { { false, false }, { false, true } },
        { { true, true }, { true, false } },
        { { false, false }, { true, true }, { false, true }, { true, false } },
        { { true, true }, { false, false }, { true, false }, { false, true } },
    };
    constexpr float amplitude = 0.5f;
    double worst = -300.0;

    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const int blockSize : { 1, 64, 512, 4096 })
            for (const int offset : blockSize > 1 ? std::vector<int> { 0, blockSize / 2, blockSize - 1 } : std::vector<int> { 0 })
                for (const auto& events : cases)
                {
                    ThisPluginAudioProcessor p;
                    setParameter (p, "stage", 64.0f);
                    setParameter (p, "freq", 200.0f);
                    setParameter (p, "slope", 0.5f);
                    p.prepareToPlay (rate, blockSize);

                    const auto spacing = (size_t) (0.1 * rate), lead = (size_t) (0.15 * rate);
                    const auto in = test::sine (100.0, rate, (int) (lead + spacing * events.size() + spacing / 2), amplitude);
                    std::vector<float> out (in.size());
                    std::vector<size_t> changes;
                    bool active = true, bypassed = false;

                    juce::AudioBuffer<float> buffer (2, blockSize);
                    juce::MidiBuffer midi;
                    for (size_t start = 0; start < in.size();)
                    {
                        // A host applies what happened since the last block before the next one.
                        while (changes.size() < events.size() && lead + spacing * changes.size() <= start)
                        {
                            const auto& e = events[changes.size()];
                            (e.hostBypass ? bypassed : active) = e.on;
                            setParameter (p, "active", active ? 1.0f : 0.0f);
                            changes.push_back (start);
                        }
                        const auto n = std::min (in.size() - start, (size_t) (start == 0 && offset > 0 ? offset : blockSize));
                        buffer.setSize (2, (int) n, false, false, true);
                        for (int c = 0; c < 2; ++c)
                            buffer.copyFrom (c, 0, in.data() + start, (int) n);
                        if (bypassed)
                            p.processBlockBypassed (buffer, midi);
                        else
                            p.processBlock (buffer, midi);
                        std::copy (buffer.getReadPointer (1), buffer.getReadPointer (1) + n, out.begin() + (long) start);
                        start += n;
                    }

                    const test::ClickMeter meter (out, rate);
                    active = true;
                    bypassed = false;
                    for (size_t k = 0; k < changes.size(); ++k)
                    {
                        const auto where = "rate " + std::to_string (rate) + " block " + std::to_string (blockSize) + " offset "
                            + std::to_string (offset) + " switch " + std::to_string (k);
                        const auto click = meter.clickDb (changes[k], amplitude);
                        worst = std::max (worst, click);
                        EXPECT_LT (click, -60.0) << where;

                        (events[k].hostBypass ? bypassed : active) = events[k].on;
                        if (active && ! bypassed)
                            continue;
                        const auto from = changes[k] + (size_t) std::lround (th::SwitchFade::seconds * rate);
                        const auto to = k + 1 < changes.size() ? changes[k + 1] : out.size();
                        EXPECT_TRUE (std::equal (out.begin() + (long) from, out.begin() + (long) to, in.begin() + (long) from)) << where;
                    }
                }

    std::printf ("Loudest switch above 2 kHz: %.1f dB re the tone\n", worst);
}

TEST (AllPassChain, NonFiniteInputDoesNotPoisonLaterBlocks)
{
    Chain chain (44100.0);
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        std::vector<float> in (512, 0.1f);
        in[100] = bad;
        chain.run (in);
        const auto out = chain.run (test::sine (440.0, 44100.0, 1024, 0.5f));
        for (const auto x : out)
            ASSERT_TRUE (std::isfinite (x));
        EXPECT_GT (*std::max_element (out.begin(), out.end()), 0.1f);
    }
}

TEST (AllPassChain, LowSampleRatesStayStableAtTheTopOfTheRange)
{
    for (const double rate : { 8000.0, 22050.0, 32000.0, 40000.0 })
    {
        Chain chain (rate, { { "freq", 20000.0f }, { "slope", 1.0f }, { "stage", 64.0f } });
        const auto out = chain.run (test::sine (rate * 0.45, rate, (int) rate * 2, 0.5f));
        float peak = 0.0f;
        for (const auto x : out)
        {
            ASSERT_TRUE (std::isfinite (x)) << rate;
            peak = std::max (peak, std::abs (x));
        }
        EXPECT_LT (peak, 4.0f) << rate;
    }
}

// The product's chain against the plain form, bit for bit, under random automation. Switched off, the
// chain runs on and the change-over fades to the input and back.
TEST (AllPassChain, MatchesTheReferenceFormBitForBit)
{
    std::mt19937 rng (1234);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int blockSize : { 1, 37, 512, 4096 })
        {
            ThisPluginAudioProcessor p;
            test::ReferenceChain reference;
            th::SwitchFade fade;
            p.prepareToPlay (rate, blockSize);
            reference.prepare (rate);
            fade.prepare (rate);

            const int numBlocks = std::max (8, 24000 / blockSize);
            juce::AudioBuffer<float> buffer (2, blockSize), expected (2, blockSize), dry (2, blockSize);
            juce::MidiBuffer midi;
            // The host-side values after normalisation, which is what the product's chain reads.
            test::ChainParameters params;
            params.freq = test::getParameter (p, "freq");
            params.stage = test::getParameter (p, "stage");

            for (int b = 0; b < numBlocks; ++b)
            {
                if (unit (rng) < 0.3f)
                {
                    params.freq = 20.0f * std::pow (1000.0f, unit (rng));
                    params.slope = unit (rng);
                    params.stage = unit (rng) < 0.2f ? 64.0f : 64.0f * unit (rng);
                    params.output = -12.0f + 24.0f * unit (rng);
                    params.active = unit (rng) < 0.1f ? 0.0f : 1.0f;
                    setParameter (p, "freq", params.freq);
                    setParameter (p, "slope", params.slope);
                    setParameter (p, "stage", params.stage);
                    setParameter (p, "output", params.output);
                    setParameter (p, "active", params.active);
                    // What the host's parameters hold after normalisation is what both must use.
                    params.freq = test::getParameter (p, "freq");
                    params.slope = test::getParameter (p, "slope");
                    params.stage = test::getParameter (p, "stage");
                    params.output = test::getParameter (p, "output");
                }

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (c, i, unit (rng) * 2.0f - 1.0f);
                if (b == numBlocks / 2)
                    buffer.setSample (1, blockSize / 2, std::numeric_limits<float>::quiet_NaN());
                expected.makeCopyOf (buffer);
                dry.makeCopyOf (buffer);

                p.processBlock (buffer, midi);
                auto running = params;
                running.active = 1.0f;
                reference.process (expected, running);
                fade.setTarget (! juce::exactlyEqual (params.active, 0.0f));
                fade.apply (dry.getReadPointer (0), dry.getReadPointer (1), expected.getWritePointer (0), expected.getWritePointer (1), blockSize);

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const auto got = buffer.getSample (c, i), want = expected.getSample (c, i);
                        if (std::isnan (want))
                            ASSERT_TRUE (std::isnan (got));
                        else
                            ASSERT_EQ (test::bitsOf (got), test::bitsOf (want))
                                << "rate " << rate << " block " << blockSize << " #" << b << " ch " << c << " i " << i;
                    }
            }
        }
}

} // namespace
