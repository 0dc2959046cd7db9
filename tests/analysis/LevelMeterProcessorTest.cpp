#include "analysis/LevelMeterProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <random>

#include <limits>

namespace
{

constexpr float halfScaleDb = -6.0206f;

void feed (my::LevelMeterProcessor& meter, const std::vector<float>& left, const std::vector<float>& right = {})
{
    juce::AudioBuffer<float> buffer (2, (int) left.size());
    buffer.clear();
    buffer.copyFrom (0, 0, left.data(), (int) left.size());
    if (! right.empty())
        buffer.copyFrom (1, 0, right.data(), (int) right.size());
    meter.process (buffer);
}

void feedConstant (my::LevelMeterProcessor& meter, float value, int numSamples)
{
    feed (meter, std::vector<float> ((size_t) numSamples, value));
}

struct DbCase
{
    float sample;
    float expectedDb;
};

TEST (MeterScale, MagnitudeDbMeasuresBothHalfWavesAndSilence)
{
    const auto inf = std::numeric_limits<float>::infinity();
    const DbCase cases[] {
        { 0.5f, halfScaleDb },
        { -0.5f, halfScaleDb },
        { 1.0f, 0.0f },
        { -1.0f, 0.0f },
        { 1.5f, 3.5218f },
        { 1.0e-6f, -100.0f },
        { 0.0f, -100.0f },
        { -0.0f, -100.0f },
        { std::numeric_limits<float>::quiet_NaN(), -100.0f },
        { inf, -100.0f },
        { -inf, -100.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (my::MeterScale::magnitudeDb (c.sample), c.expectedDb, 1.0e-3f) << c.sample;
}

TEST (LevelMeter, StartsAtTheFloor)
{
    const my::LevelMeterProcessor meter (1);
    EXPECT_EQ (meter.getChannelIndex(), 1);
    EXPECT_EQ (meter.getPeakFastDb(), -72.0f);
    EXPECT_EQ (meter.getPeakHoldDb(), -72.0f);
    EXPECT_EQ (meter.getRmsDb(), -72.0f);
}

// Both half-waves raise the peaks alike; the RMS rises from either.
TEST (LevelMeter, PeaksFollowTheMagnitudeAtOnce)
{
    for (const auto value : { 0.5f, -0.5f, 1.5f, -1.5f })
    {
        my::LevelMeterProcessor meter (0);
        meter.prepare (44100.0);
        feedConstant (meter, value, 1);
        const auto expected = 20.0f * std::log10 (std::abs (value));
        EXPECT_NEAR (meter.getPeakFastDb(), expected, 1.0e-3f) << value;
        EXPECT_NEAR (meter.getPeakHoldDb(), expected, 1.0e-3f) << value;

        feedConstant (meter, value, 511);
        EXPECT_GT (meter.getRmsDb(), -40.0f) << value;
        EXPECT_LT (meter.getRmsDb(), expected) << value;
    }
}

struct HoldCase
{
    double sampleRate;
    int fastHold, heldHold;
    float rmsHold;
};

// Steady 0.5, then silence one sample at a time: each level holds for its hold length, then falls
// at 50 dB per second down to -72.
TEST (LevelMeter, HoldThenFallAtFiftyDbPerSecond)
{
    const HoldCase cases[] { { 44100.0, 441, 44100, 441.0f }, { 96000.0, 441, 96000, 960.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        my::LevelMeterProcessor meter (0);
        meter.prepare (c.sampleRate);
        EXPECT_EQ (meter.getHoldPeak().getHoldSamples(), c.heldHold);
        EXPECT_EQ (meter.getRms().getHoldLength(), c.rmsHold);

        feedConstant (meter, 0.5f, 20000);
        ASSERT_NEAR (meter.getPeakFastDb(), halfScaleDb, 1.0e-3f);
        ASSERT_NEAR (meter.getPeakHoldDb(), halfScaleDb, 1.0e-3f);
        ASSERT_NEAR (meter.getRmsDb(), halfScaleDb, 1.0e-3f);
        const auto steady = meter.getRmsDb();

        int fastDrop = -1, heldDrop = -1, windowDrop = -1, rmsDrop = -1;
        const auto fallPerTenth = 5.0f;
        float fastAfterTenth = 0.0f, heldAfterTenth = 0.0f;
        const auto tenth = (int) (c.sampleRate / 10.0);

        for (int i = 0; i < c.heldHold + tenth + 1; ++i)
        {
            feedConstant (meter, 0.0f, 1);
            if (fastDrop < 0 && meter.getPeakFastDb() < halfScaleDb - 1.0e-4f) fastDrop = i;
            if (heldDrop < 0 && meter.getPeakHoldDb() < halfScaleDb - 1.0e-4f) heldDrop = i;
            if (windowDrop < 0 && meter.getRms().getCurrentDb() < steady) windowDrop = i;
            if (rmsDrop < 0 && meter.getRmsDb() < steady) rmsDrop = i;
            if (i == c.fastHold + tenth - 1) fastAfterTenth = meter.getPeakFastDb();
            if (i == c.heldHold + tenth - 1) heldAfterTenth = meter.getPeakHoldDb();
        }

        EXPECT_EQ (fastDrop, c.fastHold);
        EXPECT_EQ (heldDrop, c.heldHold);
        ASSERT_GE (windowDrop, 0);
        EXPECT_EQ ((float) (rmsDrop - windowDrop), c.rmsHold);
        EXPECT_NEAR (fastAfterTenth, halfScaleDb - fallPerTenth, 0.02f);
        EXPECT_NEAR (heldAfterTenth, halfScaleDb - fallPerTenth, 0.02f);

        feedConstant (meter, 0.0f, (int) (2 * c.sampleRate));
        EXPECT_EQ (meter.getPeakFastDb(), -72.0f);
        EXPECT_EQ (meter.getPeakHoldDb(), -72.0f);
        EXPECT_EQ (meter.getRmsDb(), -72.0f);
    }
}

// The 60 × 220 sample window starts zeroed, so the RMS reaches the sine's -3 dB only once it is full.
TEST (LevelMeter, RmsOfAFullScaleSineAfterTheWholeWindow)
{
    my::LevelMeterProcessor meter (0);
    meter.prepare (44100.0);
    const auto signal = test::sine (1000.0, 44100.0, 13200);

    feed (meter, { signal.begin(), signal.begin() + 6600 });
    EXPECT_LT (meter.getRmsDb(), -5.5f);

    feed (meter, { signal.begin() + 6600, signal.end() });
    EXPECT_NEAR (meter.getRmsDb(), -3.01f, 0.05f);
    EXPECT_NEAR (meter.getPeakFastDb(), 0.0f, 0.01f);
}

TEST (LevelMeter, EachEngineMeasuresOnlyItsChannel)
{
    const auto tone = test::sine (440.0, 44100.0, 2048, 0.8f);
    const std::vector<float> silence (tone.size(), 0.0f);

    for (const auto loudChannel : { 0, 1 })
    {
        my::LevelMeterProcessor loud (loudChannel), quiet (1 - loudChannel);
        for (auto* m : { &loud, &quiet })
        {
            m->prepare (44100.0);
            if (loudChannel == 0)
                feed (*m, tone, silence);
            else
                feed (*m, silence, tone);
        }

        EXPECT_NEAR (loud.getPeakFastDb(), 20.0f * std::log10 (0.8f), 0.01f) << loudChannel;
        EXPECT_GT (loud.getRmsDb(), -72.0f) << loudChannel;
        EXPECT_EQ (quiet.getPeakFastDb(), -72.0f) << loudChannel;
        EXPECT_EQ (quiet.getPeakHoldDb(), -72.0f) << loudChannel;
        EXPECT_EQ (quiet.getRmsDb(), -72.0f) << loudChannel;
    }
}

// A block without the engine's channel is silence for it, and nothing outside the block is read.
TEST (LevelMeter, MissingChannelMeasuresAsSilence)
{
    my::LevelMeterProcessor left (0), right (1);
    juce::AudioBuffer<float> mono (1, 256);
    for (int i = 0; i < 256; ++i)
        mono.setSample (0, i, 0.5f);

    for (auto* m : { &left, &right })
    {
        m->prepare (44100.0);
        m->process (mono);
    }

    EXPECT_NEAR (left.getPeakFastDb(), halfScaleDb, 1.0e-3f);
    EXPECT_EQ (right.getPeakFastDb(), -72.0f);
    EXPECT_EQ (right.getRmsDb(), -72.0f);

    juce::AudioBuffer<float> none (0, 256);
    left.process (none);
    EXPECT_NEAR (left.getPeakHoldDb(), halfScaleDb, 1.0e-3f);
}

// Non-finite samples read as silence everywhere; an infinite RMS would otherwise never fall again.
TEST (LevelMeter, NonFiniteSamplesDoNotStickTheLevels)
{
    my::LevelMeterProcessor meter (0);
    meter.prepare (44100.0);
    std::vector<float> block (512, 0.5f);
    block[100] = std::numeric_limits<float>::infinity();
    block[200] = std::numeric_limits<float>::quiet_NaN();
    block[300] = -std::numeric_limits<float>::infinity();
    feed (meter, block);

    EXPECT_NEAR (meter.getPeakFastDb(), halfScaleDb, 1.0e-3f);
    EXPECT_NEAR (meter.getPeakHoldDb(), halfScaleDb, 1.0e-3f);
    EXPECT_TRUE (std::isfinite (meter.getRmsDb()));

    feedConstant (meter, 0.0f, 3 * 44100);
    EXPECT_EQ (meter.getPeakFastDb(), -72.0f);
    EXPECT_EQ (meter.getPeakHoldDb(), -72.0f);
    EXPECT_EQ (meter.getRmsDb(), -72.0f);
}

// The engine spares the logarithm of samples too quiet to move a peak level within the block; its
// levels must still be exactly those of the followers fed every sample's level one by one. The
// signal dwells where that matters: envelopes falling at, just above and just below the meters'
// 50 dB per second, levels at the floor, bursts, and non-finite samples.
TEST (LevelMeter, BlocksGiveExactlyTheSampleBySampleLevels)
{
    for (const auto sampleRate : { 44100.0, 96000.0 })
    {
        std::vector<float> signal;
        const auto fade = [&] (float startAmplitude, double dbPerSecond, int numSamples, double hz) {
            for (int i = 0; i < numSamples; ++i)
            {
                const auto envelope = startAmplitude * std::pow (10.0, -dbPerSecond * i / sampleRate / 20.0);
                signal.push_back ((float) (envelope * std::sin (juce::MathConstants<double>::twoPi * hz * i / sampleRate)));
            }
        };
        const auto hold = (int) sampleRate;
        fade (0.9f, 0.0, 2000, 997.0);
        fade (0.9f, 0.0, hold, 60.0);
        fade (0.9f, 50.0, 2 * hold, 3000.0);
        fade (0.5f, 49.9, hold, 5000.0);
        fade (0.5f, 50.1, hold, 4000.0);
        fade (2.5e-4f, 0.0, 20000, 11000.0);
        fade (1.4f, 0.0, 30, 1000.0);
        signal.push_back (std::numeric_limits<float>::quiet_NaN());
        signal.push_back (std::numeric_limits<float>::infinity());
        fade (0.01f, -20.0, hold / 2, 300.0);
        // Noise keeps samples close under the peak levels, where the rough measure must not decide wrongly.
        std::mt19937 rng (3);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        for (int i = 0; i < hold; ++i)
            signal.push_back (noise (rng));

        for (const auto blockSize : { 1, 64, 512, 4096, 8191 })
        {
            my::LevelMeterProcessor meter (0);
            meter.prepare (sampleRate);
            my::PeakFollower fast;
            my::PeakHoldFollower held;
            my::RmsFollower rms;
            fast.prepare (sampleRate);
            held.prepare (sampleRate);
            rms.prepare (sampleRate);

            juce::AudioBuffer<float> buffer (1, blockSize);
            for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
            {
                const auto n = (int) std::min<size_t> ((size_t) blockSize, signal.size() - start);
                buffer.setSize (1, n, false, false, true);
                buffer.copyFrom (0, 0, signal.data() + start, n);
                meter.process (buffer);

                for (int i = 0; i < n; ++i)
                {
                    const auto x = signal[start + (size_t) i];
                    const auto level = my::MeterScale::magnitudeDb (x);
                    held.processLevel (level);
                    fast.processLevel (level);
                    rms.processSample (x);
                }

                ASSERT_EQ (meter.getPeakFastDb(), fast.getLevelDb()) << sampleRate << " " << blockSize << " " << start;
                ASSERT_EQ (meter.getPeakHoldDb(), held.getLevelDb()) << sampleRate << " " << blockSize << " " << start;
                ASSERT_EQ (meter.getRmsDb(), rms.getLevelDb()) << sampleRate << " " << blockSize << " " << start;
            }
        }
    }
}

// The rough measure that spares the logarithm stays within its stated error everywhere a sample can
// be, and puts silent and broken samples where they cannot be mistaken for a level.
TEST (LevelMeter, RoughMeasureStaysWithinItsError)
{
    float largestError = 0.0f;
    for (auto x = 1.0e-5f; x < 64.0f; x = std::nextafter (x, 100.0f) * (1.0f + 1.0e-5f))
        for (const auto sample : { x, -x })
            largestError = std::max (largestError, std::abs (my::MeterScale::roughMagnitudeDb (sample) - my::MeterScale::magnitudeDb (sample)));
    EXPECT_LT (largestError, my::MeterScale::roughErrorDb);

    for (const auto silent : { 0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), 1.0e-30f })
        EXPECT_LT (my::MeterScale::roughMagnitudeDb (silent), my::MeterScale::silenceDb) << silent;
    for (const auto broken : { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
        EXPECT_GT (my::MeterScale::roughMagnitudeDb (broken), 100.0f) << broken;
}

// Right after a refresh the window holds exactly the last 13,200 samples; its level matches the RMS of
// those summed in double precision to within a ten-thousandth of a dB.
TEST (LevelMeter, RmsWindowMatchesTheExactMeanSquare)
{
    my::RmsFollower rms;
    rms.prepare (48000.0);
    std::mt19937 rng (9);
    std::uniform_real_distribution<float> noise (-0.7f, 0.7f);
    std::vector<float> signal (219 + 220 * 70);
    for (auto& x : signal)
        x = noise (rng);
    rms.processSamples (signal.data(), (int) signal.size());

    const auto window = (size_t) (my::RmsFollower::squareLength * my::RmsFollower::meanLength);
    double sum = 0.0;
    for (auto i = signal.size() - window; i < signal.size(); ++i)
        sum += (double) signal[i] * (double) signal[i];
    EXPECT_NEAR (rms.getCurrentDb(), 10.0 * std::log10 (sum / (double) window), 1.0e-4);
}

// prepare restarts the ballistics but the published levels stay until the next sample.
TEST (LevelMeter, PrepareKeepsThePublishedLevelsUntilTheNextSample)
{
    my::LevelMeterProcessor meter (0);
    meter.prepare (44100.0);
    feedConstant (meter, 0.5f, 512);

    meter.prepare (48000.0);
    EXPECT_NEAR (meter.getPeakFastDb(), halfScaleDb, 1.0e-3f);
    EXPECT_EQ (meter.getFastPeak().getLevelDb(), -72.0f);
    EXPECT_EQ (meter.getHoldPeak().getLevelDb(), -72.0f);
    EXPECT_EQ (meter.getRms().getLevelDb(), -72.0f);
    EXPECT_FLOAT_EQ (meter.getFastPeak().getDecayPerSample(), -50.0f / 48000.0f);
    EXPECT_EQ (meter.getHoldPeak().getHoldSamples(), 48000);

    feedConstant (meter, 0.0f, 1);
    EXPECT_EQ (meter.getPeakFastDb(), -72.0f);
    EXPECT_EQ (meter.getPeakHoldDb(), -72.0f);
}

} // namespace
