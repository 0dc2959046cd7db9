#include "analysis/WaveformCapture.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

using Signal = std::function<float (int)>;

void feed (my::WaveformCapture& capture, const Signal& left, const Signal& right, int numSamples, int blockSize = 512, int start = 0)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int pos = 0; pos < numSamples; pos += blockSize)
    {
        const auto n = std::min (blockSize, numSamples - pos);
        buffer.setSize (2, n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            buffer.setSample (0, i, left (start + pos + i));
            buffer.setSample (1, i, right (start + pos + i));
        }
        capture.process (buffer);
    }
}

Signal constant (float value)
{
    return [value] (int) { return value; };
}

TEST (WaveformCapture, StartsEmptyAtTheDefaultRate)
{
    const my::WaveformCapture capture;
    EXPECT_EQ (capture.getWriteIndex(), 0);
    EXPECT_EQ (capture.getSampleCounter(), 0);
    EXPECT_EQ (capture.getSamplesPerPoint(), 88);
    EXPECT_FALSE (capture.isCopyingSnapshot());
    for (int p = 0; p < my::WaveformCapture::ringSize; ++p)
    {
        EXPECT_EQ (capture.getSnapshotMax (p), 0.0f);
        EXPECT_EQ (capture.getSnapshotMin (p), 0.0f);
    }
}

TEST (WaveformCapture, SamplesPerPointFollowTheRate)
{
    const std::pair<int, int> cases[] { { 44100, 88 }, { 48000, 96 }, { 96000, 192 }, { 22050, 44 } };
    for (const auto& [rate, perPoint] : cases)
    {
        my::WaveformCapture capture;
        capture.setSampleRate (rate);
        EXPECT_EQ (capture.getSamplesPerPoint(), perPoint) << rate;
    }
}

TEST (WaveformCapture, A512SampleBlockCompletesFivePointsAndCarriesTheRest)
{
    my::WaveformCapture capture;
    feed (capture, constant (0.1f), constant (0.1f), 512);
    EXPECT_EQ (capture.getWriteIndex(), 5);
    EXPECT_EQ (capture.getSampleCounter(), 72);

    // The 72 carried samples and 16 more make the sixth point.
    feed (capture, constant (0.1f), constant (0.1f), 16);
    EXPECT_EQ (capture.getWriteIndex(), 6);
    EXPECT_EQ (capture.getSampleCounter(), 0);
}

struct PointCase
{
    const char* name;
    Signal left, right;
    float expectedMax, expectedMin;
};

// Each point is the min/max of the mono mix and always spans the zero line.
TEST (WaveformCapture, PointsHoldTheMinAndMaxOfTheMonoMix)
{
    // 44 samples per period: a point of 88 samples holds two whole periods.
    const Signal halfSine = [] (int i) { return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * i / 44.0); };
    const PointCase cases[] {
        { "sine 0.5", halfSine, halfSine, 0.5f, -0.5f },
        { "constant +0.3", constant (0.3f), constant (0.3f), 0.3f, 0.0f },
        { "constant -0.3", constant (-0.3f), constant (-0.3f), 0.0f, -0.3f },
        { "silence", constant (0.0f), constant (0.0f), 0.0f, 0.0f },
        { "left only", constant (0.6f), constant (0.0f), 0.3f, 0.0f },
        { "opposite channels", constant (0.4f), constant (-0.4f), 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        my::WaveformCapture capture;
        feed (capture, c.left, c.right, 3 * 88);
        ASSERT_EQ (capture.getWriteIndex(), 3) << c.name;
        for (int p = 0; p < 3; ++p)
        {
            EXPECT_NEAR (capture.getSnapshotMax (p), c.expectedMax, 1.0e-5f) << c.name << " point " << p;
            EXPECT_NEAR (capture.getSnapshotMin (p), c.expectedMin, 1.0e-5f) << c.name << " point " << p;
        }
        EXPECT_EQ (capture.getSnapshotMax (3), 0.0f) << c.name;
    }
}

TEST (WaveformCapture, RingWrapsAfter504Points)
{
    my::WaveformCapture capture;
    const Signal ramp = [] (int i) { return (float) (i / 88 + 1) / 1000.0f; };

    feed (capture, ramp, ramp, 503 * 88);
    EXPECT_EQ (capture.getWriteIndex(), 503);
    EXPECT_NEAR (capture.getSnapshotMax (502), 0.503f, 1.0e-6f);

    feed (capture, ramp, ramp, 2 * 88, 512, 503 * 88);
    EXPECT_EQ (capture.getWriteIndex(), 1);
    EXPECT_NEAR (capture.getSnapshotMax (503), 0.504f, 1.0e-6f);
    EXPECT_NEAR (capture.getSnapshotMax (0), 0.505f, 1.0e-6f);
    EXPECT_NEAR (capture.getSnapshotMax (1), 0.002f, 1.0e-6f);
}

TEST (WaveformCapture, LoweredRateCompletesTheOverfullPointAtTheNextSample)
{
    my::WaveformCapture capture;
    feed (capture, constant (0.2f), constant (0.2f), 80);
    ASSERT_EQ (capture.getSampleCounter(), 80);

    capture.setSampleRate (22050);
    EXPECT_EQ (capture.getWriteIndex(), 0);
    EXPECT_EQ (capture.getSampleCounter(), 80);

    feed (capture, constant (0.2f), constant (0.2f), 1);
    EXPECT_EQ (capture.getWriteIndex(), 1);
    EXPECT_EQ (capture.getSampleCounter(), 0);
    EXPECT_NEAR (capture.getSnapshotMax (0), 0.2f, 1.0e-6f);
}

TEST (WaveformCapture, CopySnapshotGivesTheRingAsPublished)
{
    my::WaveformCapture capture;
    feed (
        capture, [] (int i) { return (float) (i % 88) / 100.0f; }, constant (-0.1f), 10 * 88);

    juce::AudioBuffer<float> copy (2, my::WaveformCapture::ringSize);
    copy.clear();
    ASSERT_TRUE (capture.copySnapshot (copy));
    for (int p = 0; p < my::WaveformCapture::ringSize; ++p)
    {
        EXPECT_EQ (copy.getSample (0, p), capture.getSnapshotMax (p)) << p;
        EXPECT_EQ (copy.getSample (1, p), capture.getSnapshotMin (p)) << p;
    }
    EXPECT_NEAR (copy.getSample (0, 4), 0.385f, 1.0e-6f);
    EXPECT_NEAR (copy.getSample (1, 4), -0.05f, 1.0e-6f);

    juce::AudioBuffer<float> tooSmall (2, 100);
    EXPECT_FALSE (capture.copySnapshot (tooSmall));
}

// The snapshot is refreshed only where a block wrote points; after every block it must still equal
// the whole ring, rebuilt here from the capture's rules. Block lengths range from no completed point
// to more points than the ring holds, across a rate change.
TEST (WaveformCapture, SnapshotEqualsTheRingAfterEveryBlock)
{
    my::WaveformCapture capture;
    std::vector<float> ringMax ((size_t) my::WaveformCapture::ringSize, 0.0f), ringMin = ringMax;
    int index = 0, counter = 0, position = 0;
    float pointMax = 0.0f, pointMin = 0.0f;
    const Signal left = [] (int i) { return 0.9f * (float) std::sin (0.0123 * i) * (float) std::cos (0.00071 * i); };
    const Signal right = [] (int i) { return 0.3f * (float) std::sin (0.21 * i); };

    struct Step
    {
        int numSamples, sampleRate;
    };
    for (const auto& step : { Step { 50, 44100 }, Step { 512, 44100 }, Step { 50000, 44100 }, Step { 87, 44100 }, Step { 1, 44100 },
                              Step { 700, 96000 }, Step { 2000, 96000 }, Step { 120000, 22050 }, Step { 64, 22050 } })
    {
        capture.setSampleRate (step.sampleRate);
        feed (capture, left, right, step.numSamples, step.numSamples, position);

        const auto samplesPerPoint = step.sampleRate / my::WaveformCapture::numPoints;
        for (int i = 0; i < step.numSamples; ++i, ++position)
        {
            const auto m = (left (position) + right (position)) * 0.5f;
            pointMax = std::max (pointMax, m);
            pointMin = std::min (pointMin, m);
            if (++counter >= samplesPerPoint)
            {
                ringMax[(size_t) index] = pointMax;
                ringMin[(size_t) index] = pointMin;
                index = (index + 1) % my::WaveformCapture::ringSize;
                counter = 0;
                pointMax = pointMin = 0.0f;
            }
        }

        ASSERT_EQ (capture.getWriteIndex(), index) << position;
        for (int p = 0; p < my::WaveformCapture::ringSize; ++p)
        {
            ASSERT_EQ (capture.getSnapshotMax (p), ringMax[(size_t) p]) << position << " " << p;
            ASSERT_EQ (capture.getSnapshotMin (p), ringMin[(size_t) p]) << position << " " << p;
        }
    }
}

// A one-channel block is its own mix; a block without channels changes nothing.
TEST (WaveformCapture, BlocksWithFewerThanTwoChannels)
{
    my::WaveformCapture capture;
    juce::AudioBuffer<float> mono (1, 88);
    for (int i = 0; i < 88; ++i)
        mono.setSample (0, i, -0.25f);
    capture.process (mono);
    EXPECT_EQ (capture.getWriteIndex(), 1);
    EXPECT_NEAR (capture.getSnapshotMin (0), -0.25f, 1.0e-6f);

    juce::AudioBuffer<float> none (0, 88);
    capture.process (none);
    EXPECT_EQ (capture.getWriteIndex(), 1);
    EXPECT_EQ (capture.getSampleCounter(), 0);
}

} // namespace
